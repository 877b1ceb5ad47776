# Checks that one member of a static library shares no code with the rest:
# every symbol it defines is local, except the entry points given. Used for
# sources built for wider instruction sets, whose inline functions the linker
# could otherwise merge with the baseline's copies and so run on processors
# without those instructions.
#   cmake -DNM=nm -DARCHIVE=lib.a -DMEMBER=file.cpp.o -DALLOWED=regex -P isolated_object.cmake
execute_process(COMMAND ${NM} --defined-only ${ARCHIVE} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm ${ARCHIVE} failed")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(inside FALSE)
set(found FALSE)
set(shared "")
foreach(line IN LISTS lines)
  if(line MATCHES "^(.*):$")
    set(inside FALSE)
    if(CMAKE_MATCH_1 STREQUAL MEMBER)
      set(inside TRUE)
      set(found TRUE)
    endif()
  elseif(inside AND line MATCHES "^[0-9a-f]* ([A-Za-z]) (.*)$")
    set(kind ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    # Lower case is local, except weak symbols (w, v); u is a unique global
    # datum, the same bytes in every copy.
    if(kind MATCHES "^[A-Zwvi]$" AND NOT kind STREQUAL "u" AND NOT name MATCHES "${ALLOWED}")
      list(APPEND shared "${kind} ${name}")
    endif()
  endif()
endforeach()
if(NOT found)
  message(FATAL_ERROR "${ARCHIVE} has no member ${MEMBER}")
endif()
if(shared)
  list(JOIN shared "\n  " text)
  message(FATAL_ERROR "${MEMBER} shares symbols with other objects:\n  ${text}")
endif()
message(STATUS "${MEMBER} defines no shared symbol besides its entry points")
