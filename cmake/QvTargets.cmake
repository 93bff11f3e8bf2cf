# Compile settings shared by every target of our own code.
function(qv_defaults target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -ffp-contract=off -fno-fast-math)
endfunction()

# The standard headers that most of our units include. Precompiled once per target, they spare
# every unit of the target their parsing; the lists below add what a kind of target has in common.
set(QV_COMMON_PRECOMPILED_HEADERS
  <algorithm> <cmath> <cstddef> <cstdint> <filesystem> <functional> <memory> <optional> <stdexcept>
  <string> <string_view> <utility> <vector>)
set(QV_TEST_PRECOMPILED_HEADERS <gmock/gmock.h> <gtest/gtest.h> <nlohmann/json.hpp>)

# Precompiles the common headers and `ARGN` for `target`, unless it has no sources of its own.
function(qv_precompile_headers target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${QV_COMMON_PRECOMPILED_HEADERS} ${ARGN})
endfunction()

# Test programs carry line tables only: a failing test's backtrace still names files and lines,
# while the variable locations of their large, macro-made bodies, which cost a third of the
# build's time, are left out. The libraries under test keep the build type's full debug
# information.
function(qv_test_debug_info target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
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

# A GoogleTest program made of every *_test.cpp below `dir`, registered test by test with CTest and
# linked with the other arguments; with TEST_LAUNCHER, its tests (and their listing) run through
# that command.
function(qv_glob_test target dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TEST_LAUNCHER" "")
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
  target_link_libraries(${target} PRIVATE ${arg_UNPARSED_ARGUMENTS} qv_test_common GTest::gtest GTest::gmock ${main})
  qv_defaults(${target})
  qv_test_debug_info(${target})
  # One precompiled header serves every test program: they are compiled alike (those that link Qt
  # take -fPIC from it, so all do), and the macros of their libraries (QT_CORE_LIB, say) appear in
  # none of its headers.
  target_compile_options(${target} PRIVATE -fPIC)
  get_property(pch_owner GLOBAL PROPERTY QV_TEST_PCH_OWNER)
  if(pch_owner)
    target_precompile_headers(${target} REUSE_FROM ${pch_owner})
  else()
    qv_precompile_headers(${target} ${QV_TEST_PRECOMPILED_HEADERS})
    set_property(GLOBAL PROPERTY QV_TEST_PCH_OWNER ${target})
  endif()
  if(arg_TEST_LAUNCHER)
    # Under this project's policies CMake puts the emulator before every test command of the
    # target, cross-compiling or not, and gtest_discover_tests before the listing too.
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${arg_TEST_LAUNCHER})
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  # gtest_discover_tests would split a list-valued ENVIRONMENT into separate properties, so the
  # environment is set on the discovered tests by a script that CTest reads after their list.
  set(environment_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(WRITE ${environment_script} "set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT \"\
QV_BUILD_DIR=${CMAKE_BINARY_DIR};QV_SOURCE_DIR=${PROJECT_SOURCE_DIR};ODBCSYSINI=${CMAKE_BINARY_DIR}\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_script})
endfunction()
