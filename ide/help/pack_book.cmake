# Packs the files of FOLDER, without folder names, into the zip file OUTPUT.
file(GLOB files RELATIVE ${FOLDER} ${FOLDER}/*)
list(SORT files)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUTPUT}.new --format=zip ${files}
  WORKING_DIRECTORY ${FOLDER}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot pack the help book: ${result}")
endif()
file(RENAME ${OUTPUT}.new ${OUTPUT})
