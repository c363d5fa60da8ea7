# Run with -DBUILD=<build tree> -DPREFIX=<install prefix> -DLIBDIR=<lib dir>.
string(RANDOM LENGTH 8 tag)
set(destdir "${BUILD}/install-test-${tag}")
file(REMOVE_RECURSE "${destdir}")
set(ENV{DESTDIR} "${destdir}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(root "${destdir}${PREFIX}")

foreach(file bin/dorv ${LIBDIR}/libdorvlib.so include/dorvlib.h share/applications/dorv.desktop
             share/icons/hicolor/scalable/apps/dorv.svg share/metainfo/io.norrup.Dorv.metainfo.xml)
  if(NOT EXISTS "${root}/${file}")
    message(SEND_ERROR "not installed: ${file}")
  endif()
endforeach()

execute_process(COMMAND desktop-file-validate "${root}/share/applications/dorv.desktop"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0 OR NOT out STREQUAL "")
  message(SEND_ERROR "desktop-file-validate: ${out}")
endif()
execute_process(COMMAND appstreamcli validate --no-net "${root}/share/metainfo/io.norrup.Dorv.metainfo.xml"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(SEND_ERROR "appstreamcli validate: ${out}")
endif()

# The loader's view of the installed program: the engine comes from the
# installed tree, not the build tree, and every library is found.
set(ENV{LD_TRACE_LOADED_OBJECTS} 1)
execute_process(COMMAND "${root}/bin/dorv" RESULT_VARIABLE result OUTPUT_VARIABLE libs ERROR_VARIABLE libs)
unset(ENV{LD_TRACE_LOADED_OBJECTS})
string(REGEX MATCH "libdorvlib\\.so => ([^ ]+)" found "${libs}")
set(loadedPath "${CMAKE_MATCH_1}")
file(REAL_PATH "${root}/${LIBDIR}/libdorvlib.so" expected)
if(NOT result EQUAL 0 OR "${libs}" MATCHES "not found" OR NOT found)
  message(SEND_ERROR "the installed dorv does not load:\n${libs}")
else()
  file(REAL_PATH "${loadedPath}" loaded)
  if(NOT loaded STREQUAL expected)
    message(SEND_ERROR "the installed dorv loads ${loaded}, not ${expected}")
  endif()
endif()
file(REMOVE_RECURSE "${destdir}")
