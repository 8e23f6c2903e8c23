# The fuzzed code paths as libraries, linked by the fuzz targets and by the regression tests.
add_library(zfuzz_container STATIC ${CMAKE_SOURCE_DIR}/fuzz/container_entries.cpp)
target_include_directories(zfuzz_container PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zfuzz_container PUBLIC zcontainer)

add_library(zfuzz_movie STATIC ${CMAKE_SOURCE_DIR}/fuzz/movie_entry.cpp)
target_include_directories(zfuzz_movie PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zfuzz_movie PUBLIC zengine Qt6::Gui)

add_library(zfuzz_sound STATIC ${CMAKE_SOURCE_DIR}/fuzz/sound_entry.cpp)
target_include_directories(zfuzz_sound PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zfuzz_sound PUBLIC zengine)

add_library(zfuzz_flv STATIC ${CMAKE_SOURCE_DIR}/fuzz/flv_entry.cpp)
target_include_directories(zfuzz_flv PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zfuzz_flv PUBLIC zengine)

add_library(zfuzz_script STATIC ${CMAKE_SOURCE_DIR}/fuzz/script_entry.cpp)
target_include_directories(zfuzz_script PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zfuzz_script PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,zscript>")
