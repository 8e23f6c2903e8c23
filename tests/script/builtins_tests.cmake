# The built-in classes' tests; included from this folder's CMakeLists.txt. The script library
# is linked whole: the machine finds the classes' installers through weak references.
file(GLOB ZEP_SCRIPT_BUILTINS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/builtins_*_test.cpp)
zep_add_test(script_builtins_tests SOURCES ${ZEP_SCRIPT_BUILTINS_TESTS} ${CMAKE_CURRENT_LIST_DIR}/builtins_fixture.h
  LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,zscript>" zep_test_support)
