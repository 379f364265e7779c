# Fails unless the shared library defines exactly the host's 21 functions in its dynamic symbol
# table. Run as: cmake -DNM=<nm> -DLIBRARY=<file> -P exported_symbols.cmake
set(expected
    ZRInitializeLumenstack
    ZRInitializeLumenstackWithCores
    ZRLumenstack_AddFrame
    ZRLumenstack_AddFrameAndAllocate
    ZRLumenstack_AddFramePlanar
    ZRLumenstack_AddMultiplaneYUV420Frame
    ZRLumenstack_AddOutputBuffer
    ZRLumenstack_AddOutputBufferPlanes
    ZRLumenstack_CancelRequest
    ZRLumenstack_ConvertNV21_To_JPEG
    ZRLumenstack_GetBaseFrameIndex
    ZRLumenstack_GetLowLightSceneValue
    ZRLumenstack_GetOuputHeight
    ZRLumenstack_GetOuputWidth
    ZRLumenstack_GetVersion
    ZRLumenstack_InitializeWithSpecificCores
    ZRLumenstack_Process
    ZRLumenstack_Process_phase1
    ZRLumenstack_Process_phase2
    ZRLumenstack_SetBaseFrameIndex
    ZRReleaseLumenstack)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" lines "${table}")
set(exported)
foreach(line IN LISTS lines)
  string(STRIP "${line}" name)
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exported: ${exported}\nexpected: ${expected}")
endif()
