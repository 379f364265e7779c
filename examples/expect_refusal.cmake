# Runs the sample host on bad input and checks that it exits non-zero with one line that says why.
#   -DHOST=<program> -DARGUMENTS=<a|b|c> -DMESSAGE=<text the line holds> [-DEMULATOR=<runner>]
string(REPLACE "|" ";" arguments "${ARGUMENTS}")
execute_process(COMMAND ${EMULATOR} ${HOST} ${arguments} RESULT_VARIABLE status
                OUTPUT_VARIABLE output ERROR_VARIABLE error)
if(status EQUAL 0)
  message(FATAL_ERROR "exited with 0 on bad input; it printed: ${output}${error}")
endif()
string(STRIP "${error}" error)
if(NOT error MATCHES "${MESSAGE}")
  message(FATAL_ERROR "the error line lacks \"${MESSAGE}\": ${error}")
endif()
if(error MATCHES "\n")
  message(FATAL_ERROR "more than one line: ${error}")
endif()
