# Checks that a member of a static library built partly for AVX (steady_fma.cpp)
# shares no AVX code with the rest: no function it defines with a name other
# objects can bind to (global or weak, as inline functions of shared headers
# are) may use a VEX-encoded instruction, except its entry points. Otherwise
# the linker could merge such a copy with the baseline's and run it on a
# processor without AVX.
#   cmake -DAR=ar -DNM=nm -DOBJDUMP=objdump -DARCHIVE=lib.a -DMEMBER=file.cpp.o
#         -DALLOWED=regex -DWORK=dir -P isolated_object.cmake
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${AR} x ${ARCHIVE} ${MEMBER} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/${MEMBER})
  message(FATAL_ERROR "${ARCHIVE} has no member ${MEMBER}")
endif()
set(object ${WORK}/${MEMBER})

execute_process(COMMAND ${NM} --defined-only ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm ${object} failed")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(shared "")
foreach(line IN LISTS lines)
  # Upper case and the weak kinds (w, v) and unique globals (u, i) are
  # visible to other objects; other lower-case kinds are local.
  if(line MATCHES "^[0-9a-f]* ([A-Zwvui]) (.*)$")
    set(name "${CMAKE_MATCH_2}")
    if(NOT name MATCHES "${ALLOWED}")
      list(APPEND shared "${name}")
    endif()
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${object} OUTPUT_VARIABLE code RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump ${object} failed")
endif()
string(REPLACE "\n" ";" lines "${code}")
set(current "")
set(offending "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ <(.*)>:$")
    set(current "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ *[0-9a-f]+:[ \t]+v[a-z]" AND NOT current STREQUAL "")
    list(FIND shared "${current}" at)
    if(NOT at EQUAL -1)
      list(APPEND offending "${current}")
      set(current "")  # one mention per function
    endif()
  endif()
endforeach()
list(LENGTH shared count)
if(offending)
  list(JOIN offending "\n  " text)
  message(FATAL_ERROR "${MEMBER} defines AVX code that other objects can bind to:\n  ${text}")
endif()
message(STATUS "${MEMBER}: none of its ${count} shared symbols besides the entry points holds AVX code")
