# Fails on anything groff says of the page: every warning is a fault.
execute_process(COMMAND ${GROFF} -Tutf8 -mandoc -ww -z ${PAGE}
  RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT result EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "groff finds fault with ${PAGE}:\n${said}")
endif()
file(TOUCH ${STAMP})
