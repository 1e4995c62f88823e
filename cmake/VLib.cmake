# vlib(<name> [PUBLIC <libs...>] [PRIVATE <libs...>] [TEST_LIBS <libs...>]
#      [TEST_ENV <VAR=value...>] [FOLDERS <folders...>]
#      [TEST_FOLDERS <folders...>] [EXCLUDE <files...>]
#      [LAUNCHER <command...>] [WHOLE])
#
# One static library per folder: every *.cpp of the folder, of its
# platform/ subfolder and of each of FOLDERS is a source (less the EXCLUDE
# files, relative to the folder); every tests/*.cpp and tests/<f>/*.cpp for
# each f of TEST_FOLDERS (FOLDERS when not given) goes into one test program
# <name>_tests, registered with ctest under the label <name>. LAUNCHER runs
# before the environment (xvfb-run for the programs that open windows);
# WHOLE registers the program as one ctest test instead of one per case, for
# programs whose start is dear (a display server each).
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
  set_property(GLOBAL APPEND PROPERTY LAVESTA_LIBS ${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${V_PUBLIC} Threads::Threads PRIVATE ${V_PRIVATE})

  if(LAVESTA_TESTS)
    set(tglobs ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    foreach(f ${V_TEST_FOLDERS})
      list(APPEND tglobs ${CMAKE_CURRENT_SOURCE_DIR}/tests/${f}/*.cpp)
    endforeach()
    file(GLOB tsrcs CONFIGURE_DEPENDS ${tglobs})
    if(tsrcs)
      add_executable(${name}_tests ${tsrcs})
      target_link_libraries(${name}_tests PRIVATE ${name} ${V_TEST_LIBS}
                            GTest::gtest GTest::gmock GTest::gtest_main)
      target_compile_definitions(${name}_tests PRIVATE
        TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
      set(env TZ=Europe/Moscow LANG=C.UTF-8 LC_ALL=C.UTF-8 ${V_TEST_ENV})
      # The environment goes through env(1) as the tests' launcher: a list
      # given as the ENVIRONMENT property loses its separators on the way
      # through test discovery, and only its first variable would be set.
      set(launcher /usr/bin/env ${env})
      if(V_LAUNCHER)
        set(launcher ${V_LAUNCHER} ${launcher})
      endif()
      set_target_properties(${name}_tests PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
      if(V_WHOLE)
        add_test(NAME ${name}_tests COMMAND ${name}_tests)
        set_tests_properties(${name}_tests PROPERTIES LABELS ${name})
      else()
        gtest_discover_tests(${name}_tests
          PROPERTIES LABELS ${name}
          DISCOVERY_TIMEOUT 60)
      endif()
    endif()
  endif()
endfunction()
