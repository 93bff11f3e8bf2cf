# Runs the driver's libFuzzer targets as tests of the main build: one test builds them in a clang
# tree beside the build (build/fuzz), the others each run one target on a fixed number of inputs,
# about 30 seconds each on a developer's machine. A sanitizer tree does not define these tests again.
if(QV_SANITIZER_TREE)
  return()
endif()
find_program(QV_CLANGXX clang++)
if(NOT QV_CLANGXX)
  message(STATUS "clang++ not found: the fuzz tests of the Access ODBC driver are left out")
  return()
endif()
set(run_fuzzer ${CMAKE_CURRENT_LIST_DIR}/run-fuzzer)
add_test(NAME AccessOdbcFuzz.Build COMMAND ${run_fuzzer} build ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/fuzz)
set_tests_properties(AccessOdbcFuzz.Build PROPERTIES FIXTURES_SETUP access_odbc_fuzzers)
foreach(target_and_runs sql_parser:1200000 open_file:120000 query:180000)
  string(REPLACE ":" ";" parts ${target_and_runs})
  list(GET parts 0 target)
  list(GET parts 1 runs)
  add_test(NAME AccessOdbcFuzz.${target}
    COMMAND ${run_fuzzer} run ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/fuzz fuzz_${target} ${runs}
            $<TARGET_FILE:mdb_writer>)
  set_tests_properties(AccessOdbcFuzz.${target} PROPERTIES FIXTURES_REQUIRED access_odbc_fuzzers)
endforeach()
