# What a directory's CMakeLists.txt is made of. A directory holds one library or program: its sources
# are the *.cpp files there, its tests the *_test.cpp files.

# Everything a running node needs: programs, loadable modules and generated data.
add_custom_target(node_parts ALL)

# Code is compiled once the names of the messages are generated (platform/message_tool).
function(_qel_after_message_names)
  foreach(target ${ARGN})
    add_dependencies(${target} message_files)
  endforeach()
endfunction()

function(qel_add_directories)
  foreach(top ${ARGN})
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${top}/CMakeLists.txt)
    foreach(list ${lists})
      get_filename_component(directory ${list} DIRECTORY)
      add_subdirectory(${directory})
    endforeach()
  endforeach()
endfunction()

# All files of the source tree that match `pattern`, such as "*.messages".
function(qel_collect out pattern)
  set(patterns)
  foreach(top platform runtime core queues node transport logging alerts operator ui security distribution api coproc spool
              tools)
    list(APPEND patterns ${PROJECT_SOURCE_DIR}/${top}/${pattern})
  endforeach()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${patterns})
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# The sources of the current directory and of the subdirectories named.
function(_qel_sources out)
  set(patterns *.cpp)
  foreach(directory ${ARGN})
    list(APPEND patterns ${directory}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# qel_library(NAME STATIC|SHARED [DIRECTORIES sub...] [LINK target...])
function(qel_library name type)
  cmake_parse_arguments(arg "" "" "DIRECTORIES;LINK" ${ARGN})
  _qel_sources(sources ${arg_DIRECTORIES})
  add_library(${name} ${type} ${sources})
  target_link_libraries(${name} PUBLIC ${arg_LINK})
  _qel_after_message_names(${name})
  if(type STREQUAL "SHARED")
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions)
    add_dependencies(node_parts ${name})
    install(TARGETS ${name} LIBRARY DESTINATION lib)
  endif()
endfunction()

# qel_program(NAME [TOOL [GENERATOR]] [DIRECTORIES sub...] [LINK target...])
# Everything but main.cpp is also the library NAME_code, for tests to link. A TOOL serves the build or
# the tests and is not installed; a GENERATOR makes what other code includes, and includes none of it.
function(qel_program name)
  cmake_parse_arguments(arg "TOOL;GENERATOR" "" "DIRECTORIES;LINK" ${ARGN})
  _qel_sources(sources ${arg_DIRECTORIES})
  list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  add_executable(${name} main.cpp)
  if(sources)
    add_library(${name}_code STATIC ${sources})
    target_link_libraries(${name}_code PUBLIC ${arg_LINK})
    target_link_libraries(${name} PRIVATE ${name}_code)
  else()
    target_link_libraries(${name} PRIVATE ${arg_LINK})
  endif()
  if(NOT arg_GENERATOR)
    _qel_after_message_names(${name})
    if(sources)
      _qel_after_message_names(${name}_code)
    endif()
  endif()
  add_dependencies(node_parts ${name})
  if(NOT arg_TOOL)
    # The C++ headers of the screen files.
    target_link_libraries(${name} PRIVATE screen_headers)
    install(TARGETS ${name} RUNTIME DESTINATION bin)
  endif()
endfunction()

# qel_tests(NAME [DIRECTORIES sub...] [LINK target...]) builds NAME_test from the *_test.cpp files.
# Each test runs in a process of its own and is called NAME.Suite.Test.
function(qel_tests name)
  cmake_parse_arguments(arg "" "" "DIRECTORIES;LINK" ${ARGN})
  list(TRANSFORM arg_DIRECTORIES APPEND /*_test.cpp)
  file(GLOB sources CONFIGURE_DEPENDS *_test.cpp ${arg_DIRECTORIES})
  add_executable(${name}_test ${sources})
  # Optimising test bodies costs more time than it ever gains.
  target_compile_options(${name}_test PRIVATE -O0)
  target_link_libraries(${name}_test PRIVATE ${arg_LINK} screen_headers GTest::gmock GTest::gtest_main)
  _qel_after_message_names(${name}_test)
  set_target_properties(${name}_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/test)
  gtest_discover_tests(${name}_test TEST_PREFIX ${name}. DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       NO_PRETTY_VALUES)
endfunction()

# qel_share(SUBDIRECTORY file...) copies files to share/qel/SUBDIRECTORY.
function(qel_share subdirectory)
  set(copies)
  foreach(file ${ARGN})
    get_filename_component(source ${file} ABSOLUTE)
    get_filename_component(name ${file} NAME)
    set(copy ${QEL_SHARE_DIRECTORY}/${subdirectory}/${name})
    add_custom_command(OUTPUT ${copy} COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy} DEPENDS ${source})
    list(APPEND copies ${copy})
  endforeach()
  file(RELATIVE_PATH place ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(MAKE_C_IDENTIFIER "share_${place}_${subdirectory}" target)
  add_custom_target(${target} DEPENDS ${copies})
  add_dependencies(node_parts ${target})
endfunction()

# What an application links: every library behind include/qel. The examples link it in the tree, and
# find_package(QEL) gives the same from an installation.
set(QEL_LIBRARIES varuvari qelcls01 qelcls04 qelcls07 qelnclib qelfslib zodiro02 qelcls03 qelcls06 qelroutes qelnls qelkernel doscalls)
add_library(qel_application INTERFACE)
target_link_libraries(qel_application INTERFACE ${QEL_LIBRARIES})
_qel_after_message_names(qel_application)
add_library(QEL::qel ALIAS qel_application)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/qel ${QEL_MESSAGE_NAMES}/qel DESTINATION include)
install(DIRECTORY ${QEL_SHARE_DIRECTORY} DESTINATION share)
# An application's screens are checked together with the system's, to which they refer.
qel_collect(_qel_screens "*.screens")
install(FILES ${_qel_screens} DESTINATION share/qel/screen_sources)

include(CMakePackageConfigHelpers)
set(_qel_package ${PROJECT_BINARY_DIR}/package)
configure_file(${PROJECT_SOURCE_DIR}/cmake/QELConfig.cmake.in ${_qel_package}/QELConfig.cmake @ONLY)
write_basic_package_version_file(${_qel_package}/QELConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${_qel_package}/QELConfig.cmake ${_qel_package}/QELConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/QELScreens.cmake DESTINATION lib/cmake/QEL)
