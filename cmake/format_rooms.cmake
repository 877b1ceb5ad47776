# Checks that the plug-in-facing half of the framework and the plug-in itself
# stay apart from VST 3: no file under src/framework/ outside the VST 3 room
# (src/framework/vst3/), and none under src/plugins/bass/quarrion/ outside its
# module entry (vst3/), includes the room, the binary-interface layer
# (src/bridge/) or our VST 3 declarations (include/vst3/); and no library
# source there is compiled with include/ on its include path.
#   cmake -DSOURCE=dir -DCOMPILE_COMMANDS=compile_commands.json -P format_rooms.cmake
set(forbidden "^[ \t]*#[ \t]*include[ \t]*[\"<](vst3|bridge|framework/vst3)/")
set(rooms "^${SOURCE}/src/(framework/vst3|plugins/bass/quarrion/vst3)/")

file(GLOB_RECURSE files ${SOURCE}/src/framework/* ${SOURCE}/src/plugins/bass/quarrion/*)
list(FILTER files INCLUDE REGEX "\\.(h|hpp|cpp|c)$")
set(found "")
set(checked 0)
foreach(f IN LISTS files)
  if(f MATCHES "${rooms}")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS ${f} lines REGEX "${forbidden}")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH rel ${SOURCE} ${f})
    list(APPEND found "${rel}: ${line}")
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no source of the plug-in-facing half found under ${SOURCE}")
endif()

# The build's own compile lines: the libraries (src/) that build these sources
# must not see include/; only the bridge and the VST 3 room link q_vst3. Test
# programs and tools, which may compile a source of their own with more on the
# path, are left out.
file(READ ${COMPILE_COMMANDS} commands)
string(JSON count LENGTH "${commands}")
set(compiled 0)
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON file GET "${commands}" ${i} file)
    if(NOT file MATCHES "^${SOURCE}/src/(framework|plugins/bass/quarrion)/" OR file MATCHES "${rooms}")
      continue()
    endif()
    string(JSON line GET "${commands}" ${i} command)
    if(NOT line MATCHES " -o src/CMakeFiles/")
      continue()
    endif()
    math(EXPR compiled "${compiled} + 1")
    if(line MATCHES "-I${SOURCE}/include( |$)")
      file(RELATIVE_PATH rel ${SOURCE} ${file})
      list(APPEND found "${rel}: compiled with -I${SOURCE}/include")
    endif()
  endforeach()
endif()
if(compiled EQUAL 0)
  message(FATAL_ERROR "${COMPILE_COMMANDS} compiles no source of the plug-in-facing half")
endif()

if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "the plug-in-facing half or the plug-in reaches VST 3:\n  ${text}")
endif()
message(STATUS "${checked} files include nothing of VST 3; ${compiled} compiles see no include/")
