# One static library per src/ folder; its sources are every .cpp in the folder.
function(dm_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# One test program per tests/ folder and label. A file's suffix picks its label:
# *GlTest.cpp -> gl, *X11Test.cpp -> x11, *E2eTest.cpp -> e2e, other *Test.cpp -> unit.
function(dm_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  foreach(label unit gl x11 e2e)
    set(files "")
    foreach(f ${all})
      get_filename_component(n ${f} NAME)
      if(n MATCHES "GlTest\\.cpp$")
        set(l gl)
      elseif(n MATCHES "X11Test\\.cpp$")
        set(l x11)
      elseif(n MATCHES "E2eTest\\.cpp$")
        set(l e2e)
      else()
        set(l unit)
      endif()
      if(l STREQUAL label)
        list(APPEND files ${f})
      endif()
    endforeach()
    if(files)
      set(target test_${folder}_${label})
      add_executable(${target} ${files})
      target_link_libraries(${target} PRIVATE ${ARG_LIBS} fixtures GTest::gtest GTest::gtest_main)
      target_compile_definitions(${target} PRIVATE DM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
      set(serial FALSE)
      if(label STREQUAL "x11" OR label STREQUAL "e2e")
        # These need an X server: each test program runs under its own Xvfb, one at a time so
        # parallel servers cannot collide on a display number.
        set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "xvfb-run;-a")
        set(serial TRUE)
      endif()
      gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES LABELS ${label} RUN_SERIAL ${serial} TIMEOUT 120
                   ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
    endif()
  endforeach()
endfunction()
