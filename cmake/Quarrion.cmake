# Shared compile settings and small helpers for every target of the project.

add_compile_options(-std=c++2b)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(QUARRION_WERROR)
    add_compile_options(-Werror)
  endif()
elseif(QUARRION_FUZZ)
  # clang's libstdc++ <expected> is gated on a concepts level that clang 16
  # implements but does not yet advertise; the fuzz tree is the only clang build.
  add_compile_options(-Wno-macro-redefined -D__cpp_concepts=202002L -Wall -Wno-unused-command-line-argument)
  # Coverage instrumentation for every library the fuzz targets link.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# A Release build names no folder of the machine that made it, whichever
# folders those were, so that two builds of one commit give the same bytes
# (scripts/package.sh). The build tree's prefix comes last: it wins for the
# files generated inside it.
add_compile_options("$<$<CONFIG:Release>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>"
                    "$<$<CONFIG:Release>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>")

if(QUARRION_SANITIZE)
  add_compile_options(-fsanitize=${QUARRION_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${QUARRION_SANITIZE})
endif()

# Collects the sources of a module folder: every .cpp except tests (*_test.cpp)
# and benchmarks, so a new file needs no CMake edit.
# A folder written as "flat:<dir>" contributes only its own files, not its
# subfolders'.
function(quarrion_sources out)
  set(result "")
  foreach(dir IN LISTS ARGN)
    if(dir MATCHES "^flat:(.*)$")
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${CMAKE_MATCH_1}/*.cpp)
    else()
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    endif()
    list(FILTER found EXCLUDE REGEX "_test\\.cpp$")
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The unit tests that sit beside the sources of the given folders.
function(quarrion_test_sources out)
  set(result "")
  foreach(dir IN LISTS ARGN)
    if(dir MATCHES "^flat:(.*)$")
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${CMAKE_MATCH_1}/*_test.cpp)
    else()
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cpp)
    endif()
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# quarrion_test(NAME n SOURCES ... LIBS ... [LABELS ...] [NO_MAIN])
# One GoogleTest program registered with CTest, test by test.
function(quarrion_test)
  cmake_parse_arguments(T "NO_MAIN" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest Threads::Threads)
  if(NOT T_NO_MAIN)
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
endfunction()

# quarrion_embed(target symbol file): compiles the bytes of a file into the
# target as `extern const unsigned char symbol[]` and `extern const size_t
# symbol_size` (namespace-free, hidden), regenerated when the file changes.
# The module needs no resource file at run time.
function(quarrion_embed target symbol file)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
    DEPENDS ${file} ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
    COMMENT "embedding ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# quarrion_self_contained(target): a shipped module carries the C++ run-time
# inside, hidden like the rest of it, so that it loads into a host that brings
# another C++ run-time and on distributions with an older one: it imports no
# C++ symbol. Unwinding is the system's: libgcc_s.so.1, which every glibc
# system has and which any C++ host already uses. One unwinder in the process
# keeps a host's exception that passes through the module's frames (a host
# callback that throws) catchable by the module's handlers; a private copy
# would see the host's unwind context with its own tables, which stay empty
# until the module's first own throw, and abort. For a host that unwinds with
# a copy of its own, libgcc_s's table is filled as the module loads
# (src/runtime/). Unused sections are dropped, which keeps the run-time's
# unused parts (and the newer C library functions they call) out. The
# sanitizer builds keep the shared run-time, whose operator new, delete and
# throw the sanitizers' own libraries replace; they are test builds, never
# shipped.
function(quarrion_self_contained target)
  if(QUARRION_SANITIZE)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -shared-libgcc -Wl,--gc-sections)
  target_link_libraries(${target} PRIVATE q_runtime)
endfunction()
