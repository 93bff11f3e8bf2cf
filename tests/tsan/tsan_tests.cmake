# Runs the threaded tests of the change monitor and the visualization service under
# ThreadSanitizer: one test builds them in a clang tree beside the build (build/tsan), the other
# runs them there. A sanitizer tree does not define these tests again.
if(QV_SANITIZER_TREE)
  return()
endif()
find_program(QV_TSAN_CLANGXX clang++-16)
if(NOT QV_TSAN_CLANGXX)
  message(STATUS "clang++-16 not found: the ThreadSanitizer run of the change monitor is left out")
  return()
endif()
set(run_tsan ${CMAKE_CURRENT_LIST_DIR}/run-tsan)
add_test(NAME MonitorThreadSanitizer.Build COMMAND ${run_tsan} build ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/tsan)
set_tests_properties(MonitorThreadSanitizer.Build PROPERTIES FIXTURES_SETUP monitor_tsan)
add_test(NAME MonitorThreadSanitizer.Run COMMAND ${run_tsan} run ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/tsan)
set_tests_properties(MonitorThreadSanitizer.Run PROPERTIES FIXTURES_REQUIRED monitor_tsan)
