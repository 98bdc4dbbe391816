# Run by ctest before it runs anything (cmake -P style, through the include file dm_tests writes):
# lists the tests of one GoogleTest program and registers them with ctest, a process per suite
# (GROUP suite) or per test (GROUP test). A test named in ALONE ("Suite.Test", or "Suite.*" for a
# whole suite) gets a process of its own and is left out of its suite's.
#
# A suite's ctest name is "Suite.*", its filter; a test's is "Suite.Test", its gtest name. The
# program's output names every failed test and its message, as a run of the program itself does.
#
# A test that skips itself (GTEST_SKIP) shows as skipped, alone or in its suite's process: the
# programs' main (tests/TestMain.cpp), given --dm_skipped_status, exits with that status when every
# test it ran passed or skipped and one or more skipped, and ctest reports the status as skipped.
# A failure, a crash or a leak found at exit beside a skip still fails the entry: ctest's skip
# expression would match the skip's line whatever the exit status, and hide them.

# ctest reads this with no policies of its own set: the function keeps today's rules (IN_LIST an
# operator, a quoted word never a variable's name).
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)
function(dm_register_tests)
  cmake_parse_arguments(ARG "" "EXECUTABLE;EXECUTOR;WORKING_DIR;GROUP;CTEST_FILE;PROPERTIES" "ALONE" ${ARGN})
  execute_process(
    COMMAND ${ARG_EXECUTOR} "${ARG_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${ARG_WORKING_DIR}"
    TIMEOUT 120
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARG_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}")
  endif()

  # Suites in the program's order, each with its tests.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " +#.*" "" line "${line}")
    if(line STREQUAL "")
      continue()
    elseif(line MATCHES "^  ")
      string(STRIP "${line}" name)
      list(APPEND tests_${suite} "${name}")
    else()
      string(REGEX REPLACE "\\.$" "" suite "${line}")
      list(APPEND suites "${suite}")
      set(tests_${suite} "")
    endif()
  endforeach()

  set(skipped 77)
  set(executor "")
  if(ARG_EXECUTOR)
    set(executor "[==[${ARG_EXECUTOR}]==]")
  endif()
  set(script "")
  foreach(suite IN LISTS suites)
    set(alone "")
    set(together "")
    foreach(name IN LISTS tests_${suite})
      if(ARG_GROUP STREQUAL "test" OR "${suite}.${name}" IN_LIST ARG_ALONE OR "${suite}.*" IN_LIST ARG_ALONE)
        list(APPEND alone "${suite}.${name}")
      else()
        list(APPEND together "${suite}.${name}")
      endif()
    endforeach()
    foreach(one IN LISTS alone)
      string(APPEND script
        "add_test([==[${one}]==] ${executor} [==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${one}]==]"
        " --dm_skipped_status=${skipped})\n"
        "set_tests_properties([==[${one}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKING_DIR}]==]"
        " SKIP_RETURN_CODE ${skipped} ${ARG_PROPERTIES})\n")
    endforeach()
    if(together)
      # The filter names the suite and leaves out its tests that run alone.
      set(filter "${suite}.*")
      if(alone)
        list(JOIN alone ":" excluded)
        string(APPEND filter "-${excluded}")
      endif()
      string(APPEND script
        "add_test([==[${suite}.*]==] ${executor} [==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==]"
        " --dm_skipped_status=${skipped})\n"
        "set_tests_properties([==[${suite}.*]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKING_DIR}]==]"
        " SKIP_RETURN_CODE ${skipped} ${ARG_PROPERTIES})\n")
    endif()
  endforeach()
  file(WRITE "${ARG_CTEST_FILE}" "${script}")
endfunction()
cmake_policy(POP)
