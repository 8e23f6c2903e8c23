# A clone without the test corpus: every corpus test is reported as skipped and the run passes;
# where the corpus is required (CI) the same run fails.
# cmake -DBUILD_DIR=... -DCTEST=... -DSCRATCH=... -P fresh_clone.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/corpus)
# The inner runs keep their logs here, not over the outer run's in the build folder.
file(WRITE ${SCRATCH}/runs/CTestTestfile.cmake "subdirs(\"${BUILD_DIR}\")\n")
set(select -R "[Cc]orpus" -E "fresh_clone")

set(ENV{ZEP_CORPUS_DIR} ${SCRATCH}/corpus)
set(ENV{ZEP_CORPUS_REQUIRED} 0)
execute_process(COMMAND ${CTEST} --test-dir ${SCRATCH}/runs ${select} -j2
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "without the corpus the corpus tests did not pass:\n${out}")
endif()
string(REGEX MATCH "out of ([0-9]+)" total "${out}")
set(total ${CMAKE_MATCH_1})
string(REGEX MATCHALL "\\(Skipped\\)" skipped "${out}")
list(LENGTH skipped skipped)
if(total LESS 5 OR NOT skipped EQUAL total)
  message(FATAL_ERROR "expected every corpus test skipped, ${skipped} of ${total} were:\n${out}")
endif()
message(STATUS "${skipped} corpus tests skipped without the corpus")

set(ENV{ZEP_CORPUS_REQUIRED} 1)
execute_process(COMMAND ${CTEST} --test-dir ${SCRATCH}/runs ${select} -j2
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(code EQUAL 0)
  message(FATAL_ERROR "with the corpus required but absent the run passed:\n${out}")
endif()
string(REGEX MATCHALL "\\(Failed\\)" failed "${out}")
list(LENGTH failed failed)
if(NOT failed EQUAL total)
  message(FATAL_ERROR "expected every corpus test failed, ${failed} of ${total} were:\n${out}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
