# Prepares one installed documentation file; run by packaging.cmake at install
# time as
#   cmake -DIN=<source> -DOUT=<file> [-DDATA_DIR=<dir>] [-DGZIP=<gzip>] -P man_page.cmake
# With DATA_DIR, the default data directory written in the manual pages,
# /usr/share/tel\-geo, becomes DATA_DIR (as roff text).  With GZIP, OUT is
# compressed as Debian installs manual pages and changelogs: gzip -9n, no
# name and no time stamp in the header, so the same text gives the same bytes.
cmake_minimum_required(VERSION 3.25)

foreach(variable IN ITEMS IN OUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "man_page.cmake: ${variable} is not set")
  endif()
endforeach()

file(READ "${IN}" text)
if(DEFINED DATA_DIR)
  string(REPLACE "-" "\\-" roff_dir "${DATA_DIR}")
  string(REPLACE "/usr/share/tel\\-geo" "${roff_dir}" text "${text}")
endif()

if(GZIP)
  set(plain "${OUT}.text")
  file(WRITE "${plain}" "${text}")
  execute_process(COMMAND "${GZIP}" -9 -n -c "${plain}"
                  OUTPUT_FILE "${OUT}"
                  RESULT_VARIABLE status)
  file(REMOVE "${plain}")
  if(NOT status EQUAL 0)
    file(REMOVE "${OUT}")
    message(FATAL_ERROR "man_page.cmake: ${GZIP} failed on ${IN}: ${status}")
  endif()
else()
  file(WRITE "${OUT}" "${text}")
endif()
