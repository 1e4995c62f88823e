# The export options take the site's server addresses and FTP accounts from
# "exportoptions.defaults" beside the running program, so that they are not
# built into it. Every program that reads the export options gets the file
# in its folder at build time, and the install puts it beside the installed
# programs.
include(GNUInstallDirs)

set(LAVESTA_EXPORT_DEFAULTS ${CMAKE_SOURCE_DIR}/calclib/options/exportoptions.defaults)
install(FILES ${LAVESTA_EXPORT_DEFAULTS} DESTINATION ${CMAKE_INSTALL_BINDIR})

# lavesta_export_defaults(<program>...)
# Copies the file into the folder of each program before the program is
# built, and again whenever the file changes; programs that share a folder
# share one copy.
function(lavesta_export_defaults)
  foreach(program ${ARGN})
    if(NOT TARGET ${program})
      message(FATAL_ERROR "lavesta_export_defaults: no target ${program}")
    endif()
    get_target_property(dir ${program} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT dir)
      if(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
        set(dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
      else()
        get_target_property(dir ${program} BINARY_DIR)
      endif()
    endif()
    file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${dir}/exportoptions.defaults)
    string(MAKE_C_IDENTIFIER "export_defaults_${rel}" copy)
    if(NOT TARGET ${copy})
      add_custom_command(OUTPUT ${dir}/exportoptions.defaults
        COMMAND ${CMAKE_COMMAND} -E copy ${LAVESTA_EXPORT_DEFAULTS} ${dir}/exportoptions.defaults
        DEPENDS ${LAVESTA_EXPORT_DEFAULTS}
        COMMENT "Copying exportoptions.defaults into ${dir}")
      add_custom_target(${copy} DEPENDS ${dir}/exportoptions.defaults)
    endif()
    add_dependencies(${program} ${copy})
  endforeach()
endfunction()

# The same for every program defined so far in the current folder.
function(lavesta_export_defaults_for_folder)
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  set(programs)
  foreach(t ${targets})
    get_target_property(kind ${t} TYPE)
    if(kind STREQUAL "EXECUTABLE")
      list(APPEND programs ${t})
    endif()
  endforeach()
  if(programs)
    lavesta_export_defaults(${programs})
  endif()
endfunction()
