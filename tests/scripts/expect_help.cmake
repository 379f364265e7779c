# Checks that `SCRIPT --help` prints the comment at the head of the script, without its "# ", and
# no line more: not the first line of code after it, nor a line less of the comment.
#   -DSCRIPT=<script>
execute_process(COMMAND ${SCRIPT} --help RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "--help failed: ${output}${error}")
endif()
file(READ ${SCRIPT} text)
string(REGEX MATCH "^#![^\n]*\n((#[^\n]*\n)*)" head "${text}")
string(REGEX REPLACE "(^|\n)# ?" "\\1" expected "${CMAKE_MATCH_1}")
if(expected STREQUAL "" OR NOT output STREQUAL expected)
  message(FATAL_ERROR "--help printed\n${output}\ninstead of the head comment\n${expected}")
endif()
