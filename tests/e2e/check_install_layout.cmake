# Installs the build into a scratch DESTDIR and checks the layout: the programs, the stub and the
# help file together in one folder, relative links in bin/ that reach them, and the desktop files.
if(NOT BUILD_DIR OR NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<source> -P check_install_layout.cmake")
endif()
string(RANDOM LENGTH 8 tag)
set(dest "${BUILD_DIR}/install-check-${tag}")
set(prefix /usr)
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${dest}
    ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
set(root "${dest}${prefix}")
set(app "${root}/lib/zentrope-exe-packager")
set(problems "")
foreach(file
    "${app}/zentrope-packager" "${app}/player.dat" "${app}/zpack"
    "${app}/Zentrope EXE Packager.chm"
    "${root}/share/applications/zentrope-packager.desktop"
    "${root}/share/mime/packages/zentrope-packager.xml"
    "${root}/share/metainfo/io.example.zentrope.Packager.metainfo.xml"
    "${root}/share/icons/hicolor/scalable/apps/zentrope-packager.svg"
    "${root}/share/man/man1/zpack.1" "${root}/share/man/man1/zentrope-packager.1")
  if(NOT EXISTS "${file}")
    list(APPEND problems "missing ${file}")
  endif()
endforeach()
foreach(size 16 22 24 32 48 64 128 256)
  set(icon "${root}/share/icons/hicolor/${size}x${size}/apps/zentrope-packager.png")
  if(NOT EXISTS "${icon}")
    list(APPEND problems "missing ${icon}")
  endif()
endforeach()
foreach(program zentrope-packager zpack)
  set(link "${root}/bin/${program}")
  if(NOT IS_SYMLINK "${link}")
    list(APPEND problems "${link} is not a link")
    continue()
  endif()
  file(READ_SYMLINK "${link}" target)
  if(IS_ABSOLUTE "${target}")
    list(APPEND problems "${link} points to the absolute ${target}")
  endif()
  file(REAL_PATH "${link}" real)
  file(REAL_PATH "${app}/${program}" want)
  if(NOT real STREQUAL want)
    list(APPEND problems "${link} leads to ${real}, not ${want}")
  endif()
endforeach()
# Nothing else is installed into bin/: player.dat is no command of its own.
file(GLOB bin_entries RELATIVE "${root}/bin" "${root}/bin/*")
list(SORT bin_entries)
if(NOT bin_entries STREQUAL "zentrope-packager;zpack")
  list(APPEND problems "bin/ holds ${bin_entries}")
endif()
# Started through its link, zpack finds player.dat in its real folder (the packager resolves its
# folder the same way), so the package begins with the installed stub.
if(EXISTS "${root}/bin/zpack")
  set(package "${dest}/through-link")
  execute_process(COMMAND "${root}/bin/zpack" build -o "${package}"
      "${SOURCE_DIR}/resources/samples/bouncing_ball.swf"
    WORKING_DIRECTORY "${dest}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(APPEND problems "zpack through its link failed: ${err}")
  else()
    file(SIZE "${app}/player.dat" stub_size)
    file(READ "${app}/player.dat" stub HEX)
    file(READ "${package}" head LIMIT ${stub_size} HEX)
    if(NOT head STREQUAL stub)
      list(APPEND problems "the package does not begin with the installed player.dat")
    endif()
  endif()
endif()
file(REMOVE_RECURSE "${dest}")
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "install layout:\n  ${text}")
endif()
message(STATUS "install layout as expected")
