# Installation: the programs, the stub and the help file in one folder (the packager finds
# player.dat beside itself), links in bin/, and the desktop integration files.
include(GNUInstallDirs)
set(ZEP_APP_DIR lib/zentrope-exe-packager)
set(ZEP_DIST ${CMAKE_SOURCE_DIR}/dist/linux)

foreach(target zentrope-packager player zpack)
  if(TARGET ${target})
    install(TARGETS ${target} RUNTIME DESTINATION ${ZEP_APP_DIR})
  endif()
endforeach()
if(TARGET packager_help)
  install(FILES "${CMAKE_BINARY_DIR}/Zentrope EXE Packager.chm" DESTINATION ${ZEP_APP_DIR})
endif()

# Relative links, so the installed tree can be moved (and packaged) as a whole.
set(links_dir ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${links_dir})
foreach(program zentrope-packager zpack)
  file(CREATE_LINK ../${ZEP_APP_DIR}/${program} ${links_dir}/${program} SYMBOLIC)
  install(FILES ${links_dir}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

install(FILES ${ZEP_DIST}/zentrope-packager.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZEP_DIST}/zentrope-packager-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
  RENAME zentrope-packager.xml)
install(FILES ${ZEP_DIST}/io.example.zentrope.Packager.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${ZEP_DIST}/icons/zentrope-packager.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${ZEP_DIST}/icons/zentrope-packager-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME zentrope-packager.png)
endforeach()
install(FILES ${ZEP_DIST}/zpack.1 ${ZEP_DIST}/zentrope-packager.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# cpack -G DEB: the run-time dependencies are found from the programs' shared libraries.
set(CPACK_PACKAGE_NAME zentrope-exe-packager)
set(CPACK_PACKAGE_VENDOR "Zentrope")
set(CPACK_PACKAGE_CONTACT "Zentrope <support@zentrope.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Build self-contained programs that play Flash movies")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# On Debian the X11 platform plugin ships inside libqt6gui6, which the links already name, so
# nothing beyond the found libraries is required: FFmpeg's libavcodec, libavutil, libswresample,
# libswscale and libpostproc and Qt Multimedia (which reaches the desktop's PulseAudio or PipeWire server)
# are among them. Text needs some font; web pages and the help
# file open through xdg-open, and the help file wants a CHM viewer.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xchm")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://zentrope.example/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
