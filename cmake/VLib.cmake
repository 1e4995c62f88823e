# vlib(<name> [PUBLIC <libs...>] [PRIVATE <libs...>] [TEST_LIBS <libs...>]
#      [TEST_ENV <VAR=value...>] [FOLDERS <folders...>]
#      [TEST_FOLDERS <folders...>] [EXCLUDE <files...>]
#      [LAUNCHER <command...>] [WHOLE])
#
# One static library per folder: every *.cpp of the folder, of its
# platform/ subfolder and of each of FOLDERS is a source (less the EXCLUDE
# files, relative to the folder). The tests are tests/*.cpp and
# tests/<f>/*.cpp for each f of TEST_FOLDERS (FOLDERS when not given),
# registered with ctest under the label <name>. LAUNCHER runs
# before the environment (scripts/with-xvfb for the programs that open windows);
# WHOLE registers the program as one ctest test instead of one per case, for
# programs whose start is dear (a display server each). Without WHOLE, each
# test folder is a program of its own (see below).

# vtest_build(<target> [<from> | NO_PCH]): the build options of a test program. With
# LAVESTA_TESTS_O0 it is compiled without optimisation. Under the sanitizers
# it has every check the libraries have, UBSan's too: the libraries' inline
# and template code is compiled into it. With LAVESTA_PCH, it compiles
# GoogleTest, GoogleMock and the standard headers that most tests include
# once, as a precompiled header, instead of once per test file; with <from>,
# it takes that program's header (same flags) instead of making its own, and
# with NO_PCH it has none: a standard header that one of its sources fails to
# include is then missed by the compile-alone check too.
# With LAVESTA_TESTS_UNITY the program is one translation unit, so the
# file-local names of its test files must differ.
function(vtest_build target)
  if(LAVESTA_TESTS_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    # A test fixture in an anonymous namespace is file-local by design; in
    # the unit that includes every test file GCC takes it for a header's.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  if(LAVESTA_TESTS_O0)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  set(from "")
  if(ARGC GREATER 1)
    set(from ${ARGV1})
  endif()
  if(NOT LAVESTA_PCH OR from STREQUAL "NO_PCH")
    return()
  elseif(from)
    target_precompile_headers(${target} REUSE_FROM ${from})
  else()
    target_precompile_headers(${target} PRIVATE
      <gtest/gtest.h> <gmock/gmock.h>
      <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
      <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional>
      <set> <sstream> <string> <thread> <tuple> <unordered_map> <utility> <vector>)
  endif()
endfunction()

# The standard and Boost headers that most sources of the libraries include:
# with LAVESTA_LIB_PCH each library reads them from one precompiled header.
set(LAVESTA_LIB_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
  <deque> <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex> <optional>
  <set> <sstream> <stdexcept> <string> <thread> <tuple> <unordered_map> <utility> <vector>
  <boost/format.hpp> <boost/make_shared.hpp> <boost/shared_ptr.hpp>)

function(vlib name)
  cmake_parse_arguments(V "WHOLE" "" "PUBLIC;PRIVATE;TEST_LIBS;TEST_ENV;FOLDERS;TEST_FOLDERS;EXCLUDE;LAUNCHER" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/platform/*.cpp)
  foreach(f ${V_FOLDERS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${f}/*.cpp)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  foreach(x ${V_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  if(NOT DEFINED V_TEST_FOLDERS)
    set(V_TEST_FOLDERS ${V_FOLDERS})
  endif()
  add_library(${name} STATIC ${srcs})
  if(LAVESTA_UNITY)
    # Batches of eight keep a change's rebuild small. Which files share a
    # batch shifts as files are added, so file-local names must differ
    # across the whole library: LAVESTA_UNITY_BATCH=0 (one batch for each
    # library) shows every clash at once.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${LAVESTA_UNITY_BATCH})
  endif()
  if(LAVESTA_LIB_PCH)
    target_precompile_headers(${name} PRIVATE ${LAVESTA_LIB_PCH_HEADERS})
  endif()
  set_property(GLOBAL APPEND PROPERTY LAVESTA_LIBS ${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${V_PUBLIC} Threads::Threads PRIVATE ${V_PRIVATE})

  if(LAVESTA_TESTS)
    # One test program per test folder (<name>_<folder>_tests) and one for
    # the files directly in tests/ (<name>_tests); <name>_tests builds them
    # all. Smaller programs start faster, and every test is a process of
    # its own. A WHOLE library keeps one program.
    set(programs)
    file(GLOB top CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(V_WHOLE)
      foreach(f ${V_TEST_FOLDERS})
        file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${f}/*.cpp)
        list(APPEND top ${more})
      endforeach()
    endif()
    if(NOT V_WHOLE)
      foreach(f ${V_TEST_FOLDERS})
        file(GLOB fsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${f}/*.cpp)
        if(fsrcs)
          set(${name}_${f}_tests_srcs ${fsrcs})
          list(APPEND programs ${name}_${f}_tests)
        endif()
      endforeach()
    endif()
    # Last: the folder programs make the precompiled header, the aggregate
    # takes it from them.
    if(top)
      set(${name}_tests_srcs ${top})
      list(APPEND programs ${name}_tests)
    endif()
    set(env TZ=Europe/Moscow LANG=C.UTF-8 LC_ALL=C.UTF-8 ${V_TEST_ENV})
    # The environment goes through env(1) as the tests' launcher: a list
    # given as the ENVIRONMENT property loses its separators on the way
    # through test discovery, and only its first variable would be set.
    set(launcher /usr/bin/env ${env})
    if(V_LAUNCHER)
      set(launcher ${V_LAUNCHER} ${launcher})
    endif()
    set(first "")
    foreach(prog ${programs})
      add_executable(${prog} ${${prog}_srcs})
      target_link_libraries(${prog} PRIVATE ${name} ${V_TEST_LIBS}
                            GTest::gtest GTest::gmock GTest::gtest_main)
      target_compile_definitions(${prog} PRIVATE
        TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
      if(first)
        vtest_build(${prog} ${first})
      else()
        vtest_build(${prog})
        set(first ${prog})
      endif()
      set_target_properties(${prog} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
      if(V_WHOLE)
        add_test(NAME ${prog} COMMAND ${prog})
        # A whole program takes many times one case: started first, it
        # does not finish alone after every other test.
        set_tests_properties(${prog} PROPERTIES LABELS ${name} COST 1000)
      else()
        gtest_discover_tests(${prog}
          PROPERTIES LABELS ${name}
          DISCOVERY_TIMEOUT 60)
      endif()
    endforeach()
    if(programs AND NOT TARGET ${name}_tests)
      add_custom_target(${name}_tests DEPENDS ${programs})
    elseif(programs)
      foreach(prog ${programs})
        if(NOT prog STREQUAL ${name}_tests)
          add_dependencies(${name}_tests ${prog})
        endif()
      endforeach()
    endif()
  endif()
endfunction()
