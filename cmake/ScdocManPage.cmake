# Builds one man page from its scdoc source, and the page compressed as it is
# installed (OUTPUT.gz, see Gzip.cmake):
#   cmake -DSCDOC=scdoc -DGZIP=gzip -DINPUT=page.1.scd -DOUTPUT=page.1 -P ScdocManPage.cmake
# The pages are Portuguese: groff's hyphenation patterns are English, and the
# man macros turn hyphenation back on after scdoc's own ".nh", so it is
# switched off again right after the title line.
execute_process(
  COMMAND ${SCDOC}
  INPUT_FILE ${INPUT}
  OUTPUT_VARIABLE page
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "scdoc ${INPUT}: ${errors}")
endif()
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n" page "${page}")
file(WRITE ${OUTPUT} "${page}")
set(INPUT ${OUTPUT})
set(OUTPUT ${OUTPUT}.gz)
include(${CMAKE_CURRENT_LIST_DIR}/Gzip.cmake)
