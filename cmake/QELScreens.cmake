# qel_screens(NAME FILE...) checks an application's *.screens files together with those of the installation,
# and writes the panel library and the records of the definition queues into the directory NAME of the
# current build directory. A [screens] section with `directory` set to it loads them into a node.
#
# The compiler names the files that it reports on, and writes a C++ header beside each name, so it works on
# copies in NAME.sources: the installation's files under qel/, the application's by their file names.
function(qel_screens name)
  if(NOT ARGN)
    message(FATAL_ERROR "qel_screens(${name}) names no screens file")
  endif()
  get_filename_component(prefix "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../../.." ABSOLUTE)
  file(GLOB system_sources CONFIGURE_DEPENDS "${prefix}/share/qel/screen_sources/*.screens")
  set(directory "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  set(stage "${CMAKE_CURRENT_BINARY_DIR}/${name}.sources")
  set(library "${directory}/qeloipan.lib")

  set(staged)
  foreach(source ${system_sources})
    get_filename_component(file "${source}" NAME)
    list(APPEND staged "qel/${file}")
  endforeach()
  set(sources)
  foreach(file ${ARGN})
    get_filename_component(source "${file}" ABSOLUTE)
    get_filename_component(file "${source}" NAME)
    if(file IN_LIST staged)
      message(FATAL_ERROR "qel_screens(${name}) names two files called ${file}")
    endif()
    list(APPEND sources "${source}")
    list(APPEND staged "${file}")
  endforeach()

  file(MAKE_DIRECTORY "${stage}/qel")
  add_custom_command(OUTPUT "${library}"
                     COMMAND "${CMAKE_COMMAND}" -E copy ${system_sources} "${stage}/qel"
                     COMMAND "${CMAKE_COMMAND}" -E copy ${sources} "${stage}"
                     COMMAND QEL::merge_screens "${library}" "${directory}" "${stage}/headers" ${staged}
                     WORKING_DIRECTORY "${stage}"
                     DEPENDS ${system_sources} ${sources}
                     COMMENT "Checking and merging the screens of ${name}")
  add_custom_target(${name} ALL DEPENDS "${library}")
endfunction()
