# Writes qhtool.1 from its template and the command list of `qhtool --language L --help`,
# so that the manual page knows every command qhtool has, in the page's language.
# cmake -DQHTOOL=exe -DLANGUAGE=en|de -DTEMPLATE=qhtool.1.in -DOUTPUT=qhtool.1 -DPROJECT_VERSION=v
#   -DQH_MAN_DATE=d -P this
#
# The help has this shape (the lines are walked one by one, not as a CMake list,
# because the texts hold semicolons and brackets); the headings are in its language:
#   commands:                                      Befehle:
#     SYNOPSIS
#         WHAT IT DOES
#   (blank line)
#   exit codes: 0 success, 1 ..., 2 ...            Rückgabewerte: 0 Erfolg, ...
cmake_minimum_required(VERSION 3.25)

function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(LANGUAGE STREQUAL "de")
  set(commands_heading "Befehle:")
  set(exit_heading "Rückgabewerte")
elseif(LANGUAGE STREQUAL "en")
  set(commands_heading "commands:")
  set(exit_heading "exit codes")
else()
  message(FATAL_ERROR "LANGUAGE must be de or en, not '${LANGUAGE}'")
endif()
execute_process(COMMAND "${QHTOOL}" --language ${LANGUAGE} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "qhtool --language ${LANGUAGE} --help failed (${rc})")
endif()

set(commands "")
set(exit_status "")
set(state before)
set(rest "${help}")
while(NOT rest STREQUAL "")
  string(FIND "${rest}" "\n" nl)
  if(nl EQUAL -1)
    set(line "${rest}")
    set(rest "")
  else()
    string(SUBSTRING "${rest}" 0 ${nl} line)
    math(EXPR nl "${nl} + 1")
    string(SUBSTRING "${rest}" ${nl} -1 rest)
  endif()

  if(state STREQUAL "before")
    if(line STREQUAL commands_heading)
      set(state commands)
    endif()
  elseif(state STREQUAL "commands")
    if(line STREQUAL "")
      set(state after)
    elseif(line MATCHES "^      (.+)$")
      roff_text(text "${CMAKE_MATCH_1}")
      # \& keeps a leading dot or quote from being read as a request.
      string(APPEND commands "\\&${text}\n")
    elseif(line MATCHES "^  ([^ ].*)$")
      roff_text(text "${CMAKE_MATCH_1}")
      string(APPEND commands ".TP\n\\fB${text}\\fR\n")
    else()
      message(FATAL_ERROR "qhtool --help: a command line of unknown shape: '${line}'")
    endif()
  elseif(line MATCHES "^${exit_heading}: (.+)$")
    # "0 success, 1 the operation failed" becomes one tagged paragraph per code.
    set(codes "${CMAKE_MATCH_1}, ")
    while(codes MATCHES "^([0-9]+) ([^,]+), (.*)$")
      set(codes "${CMAKE_MATCH_3}")
      set(code "${CMAKE_MATCH_1}")
      roff_text(text "${CMAKE_MATCH_2}")
      string(APPEND exit_status ".TP\n.B ${code}\n\\&${text}\n")
    endwhile()
  endif()
endwhile()

if(commands STREQUAL "" OR exit_status STREQUAL "")
  message(FATAL_ERROR "qhtool --help lists no commands or no exit codes: has its shape changed?")
endif()
string(REGEX REPLACE "\n$" "" QH_COMMANDS "${commands}")
string(REGEX REPLACE "\n$" "" QH_EXIT_STATUS "${exit_status}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
