# For find_package(QEL). An application links QEL::qel, which is every library behind include/qel.
if(TARGET QEL::qel)
  return()
endif()

get_filename_component(_qel_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(_qel_libraries varuvari qelcls01 qelfslib zodiro02 qelcls03 qelcls06 qelroutes qelnls qelkernel doscalls)
list(TRANSFORM _qel_libraries REPLACE ".+" "${_qel_prefix}/lib/lib\\0.so")

add_library(QEL::qel INTERFACE IMPORTED)
set_target_properties(QEL::qel PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${_qel_prefix}/include"
  INTERFACE_LINK_LIBRARIES "${_qel_libraries}"
  INTERFACE_COMPILE_FEATURES cxx_std_20
  # Records are bytes in shared memory that are read through several types.
  INTERFACE_COMPILE_OPTIONS -fno-strict-aliasing)

unset(_qel_prefix)
unset(_qel_libraries)
