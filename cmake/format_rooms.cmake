# Checks that the plug-in-facing half of the framework and the plug-in itself
# stay apart from VST 3 and CLAP: no file under src/framework/ outside the
# VST 3 and CLAP rooms (src/framework/vst3/, src/framework/clap/), and none
# under src/plugins/bass/quarrion/ outside its module entries (vst3/, clap/),
# includes a room, the binary-interface layer (src/bridge/) or our VST 3 and
# CLAP declarations (include/vst3/, include/clap/); and no library source
# there is compiled with include/ on its include path. The CLAP room and its
# module entry, which see include/ for include/clap/, reach only the
# plug-in-facing half: none of their files includes the VST 3 room, the
# bridge, our VST 3 declarations or the LV2 room.
#   cmake -DSOURCE=dir -DCOMPILE_COMMANDS=compile_commands.json -P format_rooms.cmake
set(forbidden "^[ \t]*#[ \t]*include[ \t]*[\"<](vst3|bridge|framework/vst3|clap|framework/clap)/")
set(rooms "^${SOURCE}/src/(framework/vst3|plugins/bass/quarrion/vst3|framework/clap|plugins/bass/quarrion/clap)/")
set(clap_room "^${SOURCE}/src/(framework/clap|plugins/bass/quarrion/clap)/")
set(clap_forbidden "^[ \t]*#[ \t]*include[ \t]*[\"<](vst3|bridge|framework/vst3|framework/lv2)/")

file(GLOB_RECURSE files ${SOURCE}/src/framework/* ${SOURCE}/src/plugins/bass/quarrion/*)
list(FILTER files INCLUDE REGEX "\\.(h|hpp|cpp|c)$")
set(found "")
set(checked 0)
set(clap_checked 0)
foreach(f IN LISTS files)
  if(f MATCHES "${clap_room}")
    math(EXPR clap_checked "${clap_checked} + 1")
    file(STRINGS ${f} lines REGEX "${clap_forbidden}")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH rel ${SOURCE} ${f})
      list(APPEND found "${rel} (CLAP room): ${line}")
    endforeach()
    continue()
  endif()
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
  message(FATAL_ERROR "the plug-in-facing half or the plug-in reaches a format room:\n  ${text}")
endif()
message(STATUS "${checked} files include nothing of VST 3 or CLAP; ${compiled} compiles see no include/; "
               "${clap_checked} files of the CLAP room include only the plug-in-facing half")
