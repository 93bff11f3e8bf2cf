# Compile settings shared by every target of our own code.
function(qv_defaults target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -ffp-contract=off -fno-fast-math)
endfunction()

# A library made of every .cpp below `dir`; it is an INTERFACE library while the folder holds
# headers only, so that layers can be linked before they have sources.
function(qv_glob_library target dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR}/src)
  set(QV_SCOPE ${scope} PARENT_SCOPE)
  qv_defaults(${target})
endfunction()

# A GoogleTest program made of every *_test.cpp below `dir`, registered test by test with CTest.
function(qv_glob_test target dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  # A folder with its own main.cpp (a Qt application object, say) does without gtest_main.
  set(main GTest::gtest_main)
  if(EXISTS ${dir}/main.cpp)
    set(main "")
  endif()
  target_link_libraries(${target} PRIVATE ${ARGN} qv_test_common GTest::gtest GTest::gmock ${main})
  qv_defaults(${target})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  # gtest_discover_tests would split a list-valued ENVIRONMENT into separate properties, so the
  # environment is set on the discovered tests by a script that CTest reads after their list.
  set(environment_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(WRITE ${environment_script} "set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT \"\
QV_BUILD_DIR=${CMAKE_BINARY_DIR};QV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ODBCSYSINI=${CMAKE_BINARY_DIR}\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_script})
endfunction()
