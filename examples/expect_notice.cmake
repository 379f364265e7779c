# Hands the sample host its frames through a pipe that stays empty for a second and a half, and
# checks that it says it is reading before it reports the merge.
#   -DHOST=<program> -DFRAMES=<a file of 64x48 frames> -DOUT=<folder> [-DEMULATOR=<runner>]
execute_process(COMMAND sh -c "sleep 1.5; cat '${FRAMES}'"
                COMMAND ${EMULATOR} ${HOST} --size 64x48 --out ${OUT} /dev/stdin
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "failed: ${output}${error}")
endif()
# A slow machine may announce the merge or the writing too; the reading comes first all the same.
if(NOT output MATCHES "^reading the frames \\.\\.\\.\n([^\n]* \\.\\.\\.\n)*merged [1-5] of 5 frames of 64x48 ")
  message(FATAL_ERROR "no word of the slow reading before the merge: ${output}")
endif()
