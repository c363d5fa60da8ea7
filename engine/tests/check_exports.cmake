# Checks the dynamic symbols that libdorvlib.so defines: every one must be
# a function of the C interface, and every function of it must be there, so
# the library exports exactly the fifteen. Run as:
#   cmake -DNM=... -DLIB=... -P check_exports.cmake
cmake_minimum_required(VERSION 3.25)
set(interface
  dorvlib_encode_still_format dorvlib_encode_still dorvlib_still_bytes
  dorvlib_still_arms dorvlib_still_mode dorvlib_still_free
  dorvlib_encode_gif_animation dorvlib_animation_bytes dorvlib_animation_free
  dorvlib_remapper_new dorvlib_remapper_palette dorvlib_remapper_index_frame
  dorvlib_remapper_free dorvlib_version dorvlib_libwebp_version)

execute_process(COMMAND ${NM} -D --defined-only ${LIB}
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(exported)
foreach(line IN LISTS lines)
  # "<address> <type> <name>[@version]"
  if(line MATCHES "^[0-9a-fA-F]+ +[A-Za-z] +([^@ ]+)")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
foreach(name IN LISTS exported)
  if(NOT name IN_LIST interface)
    message(FATAL_ERROR "libdorvlib.so exports ${name}, which is not part of the C interface")
  endif()
endforeach()
foreach(name IN LISTS interface)
  if(NOT name IN_LIST exported)
    message(FATAL_ERROR "libdorvlib.so does not export ${name}")
  endif()
endforeach()
list(LENGTH exported count)
message(STATUS "libdorvlib.so exports ${count} functions, all of the C interface")
