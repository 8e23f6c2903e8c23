# The built-in classes' tests; included from this folder's CMakeLists.txt.
file(GLOB ZEP_SCRIPT_BUILTINS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/builtins_*_test.cpp)
zep_add_test(script_builtins_tests SOURCES ${ZEP_SCRIPT_BUILTINS_TESTS} LIBS zscript zep_test_support)
