# Writes a man page from a program's own --help, kept as it is laid out
# (help2man would refill the tables of the tutor's help):
#   cmake -DPROGRAM=EXE -DNAME=tutor -DWHAT="one line" -DVERSION=V [-DPACKAGE=P] -DOUT=FILE -P help2roff.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT help MATCHES "^Usage: ([^\n]*)\n(.*)$")
  message(FATAL_ERROR "${PROGRAM} --help failed or printed no Usage line")
endif()
set(synopsis "${CMAKE_MATCH_1}")
set(body "${CMAKE_MATCH_2}")

# Roff: backslashes and minus signs escaped, no line starting with a control
# character, blank lines as .sp.
function(roff_escape var)
  set(t "${${var}}")
  string(REPLACE "\\" "\\e" t "${t}")
  string(REPLACE "-" "\\-" t "${t}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" t "${t}")
  string(REGEX REPLACE "(^|\n)\n" "\\1.sp\n" t "${t}")
  string(REGEX REPLACE "^(\\.sp\n)+" "" t "${t}")
  set(${var} "${t}" PARENT_SCOPE)
endfunction()
roff_escape(synopsis)
roff_escape(body)
roff_escape(WHAT)
string(TOUPPER "${NAME}" upper)
if(NOT PACKAGE)
  set(PACKAGE zelvan-tutor)
endif()

file(WRITE ${OUT} ".TH ${upper} 1 \"\" \"${PACKAGE} ${VERSION}\" \"User Commands\"
.SH NAME
${NAME} \\- ${WHAT}
.SH SYNOPSIS
${synopsis}
.SH DESCRIPTION
.nf
${body}.fi
")
