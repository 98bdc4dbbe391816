# One static library per src/ folder; its sources are every .cpp in the folder. Its include root
# (a folder in the build tree) holds a link to its own src/ folder only, so "Core/PFile.h" keeps its
# spelling, and another folder's headers are seen only through a library the target links: an include
# that reaches up the layers (Platform, Core, the subsystems, App) fails to build.
function(dm_library name)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  target_include_directories(${name} PUBLIC ${root})
  set_property(GLOBAL APPEND PROPERTY DM_LIBRARIES ${name})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# Tests that need an X server run under their own Xvfb. The server picks a free display itself
# (-displayfd): display numbers guessed from lock files collide when test runs overlap. It never
# resets (-noreset): by default the server resets whenever its last client leaves and drops a
# client that connects at that moment, so a test's connection racing the readiness probe's
# goodbye, or a helper's short xwininfo, was refused ("no display").
set(DM_XVFB_RUN ${PROJECT_BINARY_DIR}/dm-xvfb-run)
file(WRITE ${DM_XVFB_RUN} [=[#!/bin/sh
dir=$(mktemp -d) || exit 1
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
server=$!
read -r display <"$dir/display"
if [ -z "$display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$dir/log" >&2
  rm -rf "$dir"
  exit 1
fi
# Under load the server can name its display before a client's first connection gets through;
# a busy machine has kept it unreachable for over five seconds.
for i in $(seq 300); do xdpyinfo -display ":$display" >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY=":$display" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit $status
]=])
file(CHMOD ${DM_XVFB_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# One test program per tests/ folder and label. A file's suffix picks its label:
# *GlTest.cpp -> gl, *X11Test.cpp -> x11, *E2eTest.cpp -> e2e, other *Test.cpp -> unit.
# The files named after WORLD are full-world integration suites that load real levels: they take
# the label world instead of unit, which stays the fast tier.
# The unit tests run a process per suite (cmake/TestGroups.cmake registers them when ctest starts):
# a process of its own per test costs more than most of them take. A test named in ALONE
# ("Suite.Test" or "Suite.*") keeps a process of its own; say why beside it. The other labels run a
# process per test: a world test drives whole races, and the gl, x11 and e2e ones run alone.
set(DM_TEST_GROUPS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestGroups.cmake)
function(dm_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS;WORLD;LONG;ALONE" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  foreach(label unit world long gl x11 e2e)
    set(files "")
    foreach(f ${all})
      get_filename_component(n ${f} NAME)
      if(n MATCHES "GlTest\\.cpp$")
        set(l gl)
      elseif(n MATCHES "X11Test\\.cpp$")
        set(l x11)
      elseif(n MATCHES "E2eTest\\.cpp$")
        set(l e2e)
      elseif(n IN_LIST ARG_WORLD)
        set(l world)
      elseif(n IN_LIST ARG_LONG)
        set(l long)
      else()
        set(l unit)
      endif()
      if(l STREQUAL label)
        list(APPEND files ${f})
      endif()
    endforeach()
    # The long suites play each race whole, many times (at five frame rates, with ten seeds, with
    # the hands of a player): they run in the players' build, where they take a minute or two, not
    # under the sanitizers, where they would take much of the test run's budget; the races played
    # end to end run there.
    if(files AND label STREQUAL "long" AND DM_SANITIZE)
      set(files "")
    endif()
    if(files)
      set(target test_${folder}_${label})
      add_executable(${target} ${files})
      target_link_libraries(${target} PRIVATE ${ARG_LIBS} fixtures GTest::gtest test_main)
      # Effects compile their shaders in the compiler program, found beside the running program.
      dm_beside_shader_compiler(${target})
      target_compile_definitions(${target} PRIVATE DM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
      set(emulator "")
      if(label STREQUAL "x11" OR label STREQUAL "e2e")
        set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${DM_XVFB_RUN})
        set(emulator ${DM_XVFB_RUN})
      endif()
      # GL tests run alone: the software rasteriser starts a thread per core, and the leak checker
      # must stop them all at exit. Tests that play a user through the X server each have a server
      # of their own and wait for what the game reports before each key, so they run beside the rest.
      set(serial FALSE)
      if(label STREQUAL "gl")
        set(serial TRUE)
      endif()
      # A run of the real binary plays hundreds of frames through the software rasteriser under
      # the sanitizers, a play through the X server goes at a person's pace (the campaign's
      # takes two runs), and a world suite drives whole races under the sanitizers: on a loaded
      # machine that takes minutes (the campaign's records play, 140 s alone, ran out of 300 s with
      # the machine's cores twice taken). A unit suite runs all its tests in one process.
      set(timeout 120)
      if(label STREQUAL "world" OR label STREQUAL "unit")
        set(timeout 300)
      elseif(label STREQUAL "long")
        set(timeout 900)
      elseif(label STREQUAL "e2e" OR label STREQUAL "x11")
        set(timeout 600)
      endif()
      # The thread sanitizer's build (scripts/tsan) runs the game several times slower than the
      # address sanitizer's: a whole race takes minutes more.
      if(DM_TSAN)
        math(EXPR timeout "${timeout} * 3")
      endif()
      # The long ones start first, so that a parallel run does not end waiting on them (ctest
      # orders by these costs until it has measured times of its own).
      set(cost 1)
      if(label STREQUAL "world" OR label STREQUAL "long" OR label STREQUAL "e2e" OR label STREQUAL "x11")
        set(cost 100)
      endif()
      set(group test)
      if(label STREQUAL "unit")
        set(group suite)
      endif()
      dm_register_test_program(${target} ${group} "${emulator}" "${ARG_ALONE}"
        "LABELS ${label} TIMEOUT ${timeout} RUN_SERIAL ${serial} COST ${cost} ENVIRONMENT [==[LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0]==]")
    endif()
  endforeach()
  # A world file that no longer exists would quietly join the fast tier under a new name.
  foreach(n ${ARG_WORLD} ${ARG_LONG})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${n})
      message(FATAL_ERROR "dm_tests(${folder}): world suite ${n} not found")
    endif()
  endforeach()
endfunction()

# The ctest include file of one test program: when ctest starts, the program's tests are listed
# (again only when the program or this registration changed) and registered by group.
function(dm_register_test_program target group emulator alone properties)
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(tests_file ${base}_tests.cmake)
  set(include_file ${base}_include.cmake)
  set(alone_args "")
  foreach(name IN LISTS alone)
    string(APPEND alone_args " [==[${name}]==]")
  endforeach()
  file(GENERATE OUTPUT ${include_file} CONTENT
"if(EXISTS [==[$<TARGET_FILE:${target}>]==])
  if(NOT EXISTS [==[${tests_file}]==] OR
     NOT [==[${tests_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR
     NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR
     NOT [==[${tests_file}]==] IS_NEWER_THAN [==[${DM_TEST_GROUPS_SCRIPT}]==])
    include([==[${DM_TEST_GROUPS_SCRIPT}]==])
    dm_register_tests(
      EXECUTABLE [==[$<TARGET_FILE:${target}>]==]
      EXECUTOR [==[${emulator}]==]
      WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]
      GROUP ${group}
      CTEST_FILE [==[${tests_file}]==]
      PROPERTIES [===[${properties}]===]
      ALONE${alone_args})
  endif()
  include([==[${tests_file}]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
