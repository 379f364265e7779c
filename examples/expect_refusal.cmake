# Runs the sample host on bad input and checks that it exits non-zero with one line that says why,
# and that standard output claims no written picture.
#   -DHOST=<program> -DARGUMENTS=<a|b|c> -DMESSAGE=<text the line holds> [-DEMULATOR=<runner>]
# An argument may be empty ("a||c"): the command goes through the shell, each word quoted.
string(REPLACE "|" ";" arguments "${ARGUMENTS}")
set(line "")
foreach(word IN LISTS EMULATOR HOST arguments)
  string(REPLACE "'" "'\\''" word "${word}")
  string(APPEND line " '${word}'")
endforeach()
execute_process(COMMAND sh -c "exec ${line}" RESULT_VARIABLE status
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
if(output MATCHES "wrote")
  message(FATAL_ERROR "standard output reports success: ${output}")
endif()
