# SPDX-License-Identifier: GPL-3.0-or-later
# Compresses one file as Debian wants man pages and changelogs, with neither
# the name nor the time inside, so that the same input gives the same bytes:
#   cmake -DGZIP=gzip -DINPUT=file -DOUTPUT=file.gz -P Gzip.cmake
execute_process(
  COMMAND ${GZIP} -9n -c ${INPUT}
  OUTPUT_FILE ${OUTPUT}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip ${INPUT} failed")
endif()
