# The fuzzed code paths as a library, linked by the fuzz targets and by the regression tests.
add_library(zfuzz_entries STATIC ${CMAKE_SOURCE_DIR}/fuzz/fuzz_entries.cpp)
target_include_directories(zfuzz_entries PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zfuzz_entries PUBLIC zcontainer zengine Qt6::Gui)
