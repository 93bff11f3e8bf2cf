# Runs the tests of the libraries, the driver and the program under AddressSanitizer and
# UndefinedBehaviorSanitizer: one test builds them in a clang tree beside the build (build-asan
# beside build: the program finds its resources from its build tree's place in the sources), the
# other runs them there, and any report of either sanitizer fails it. A sanitizer tree does not
# define these tests again; it has one of its own, of the leak check over the thread-local data of
# loaded libraries, which every program of the tree meets at its end.
if(QV_SANITIZER_TREE)
  find_package(Threads REQUIRED)
  add_library(asan_thread_locals_library MODULE ${CMAKE_CURRENT_LIST_DIR}/thread_locals/library.cpp)
  add_executable(asan_thread_locals_check ${CMAKE_CURRENT_LIST_DIR}/thread_locals/check.cpp)
  target_link_libraries(asan_thread_locals_check PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
  add_test(NAME AddressSanitizer.LeakCheckOverTheThreadLocalsOfALoadedLibrary
    COMMAND asan_thread_locals_check $<TARGET_FILE:asan_thread_locals_library> 64)
  return()
endif()
find_program(QV_ASAN_CLANGXX clang++-16)
if(NOT QV_ASAN_CLANGXX)
  message(STATUS "clang++-16 not found: the AddressSanitizer run of the tests is left out")
  return()
endif()
set(run_asan ${CMAKE_CURRENT_LIST_DIR}/run-asan)
set(asan_tree ${CMAKE_BINARY_DIR}-asan)
# Each takes the processors it names, so that the rest of the suite runs beside it on the others,
# and starts before it: together they are the longest road of the suite.
set(asan_jobs 4)
foreach(step Build Run)
  string(TOLOWER ${step} mode)
  add_test(NAME AddressSanitizer.${step} COMMAND ${run_asan} ${mode} ${PROJECT_SOURCE_DIR} ${asan_tree} ${asan_jobs})
  set_tests_properties(AddressSanitizer.${step} PROPERTIES PROCESSORS ${asan_jobs} COST 10000 TIMEOUT 2400)
endforeach()
set_tests_properties(AddressSanitizer.Build PROPERTIES FIXTURES_SETUP asan_tree)
set_tests_properties(AddressSanitizer.Run PROPERTIES FIXTURES_REQUIRED asan_tree)
