# Runs PROGRAM with ARGS (and no input) and keeps what it prints on standard
# output in OUTPUT: the usage text as the user sees it.
execute_process(COMMAND ${PROGRAM} ${ARGS}
  INPUT_FILE /dev/null
  OUTPUT_VARIABLE text
  ERROR_QUIET
  TIMEOUT 30)
if(text STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} printed nothing")
endif()
file(WRITE ${OUTPUT}.new "${text}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
