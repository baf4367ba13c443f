# vantora_add_test(<name> LABEL <subsystem> SOURCES ... [LIBS ...] [MIDDAY]
#                  [TIMEOUT seconds] [LOCKS resources...] [ENV VAR=value...])
# A Qt Test executable registered with CTest. Every test runs with the offscreen
# platform and gets a fresh program directory from tests/support.
# MIDDAY: the test builds times from today's date (days, months, spans of hours), so it
# runs with the wall clock at midday of the day it starts (tests/support/at_midday.sh).
set(VANTORA_AT_MIDDAY ${CMAKE_CURRENT_LIST_DIR}/../tests/support/at_midday.sh)

# Every test of the suite runs between bin_snapshot and bin_left_as_built (tests/support),
# which fail the run when a test wrote into bin/. vantora_guard_tests() puts every test of
# the calling folder, added by these functions or by add_test, under that fixture once
# the folder is read; the functions below call it themselves.
set(VANTORA_BIN_FIXTURE bin_left_as_built)

function(_vantora_guard_folder_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t IN LISTS tests)
    get_test_property(${t} FIXTURES_SETUP setup)
    get_test_property(${t} FIXTURES_CLEANUP cleanup)
    if(NOT setup AND NOT cleanup)
      set_property(TEST ${t} APPEND PROPERTY FIXTURES_REQUIRED ${VANTORA_BIN_FIXTURE})
    endif()
  endforeach()
endfunction()

function(vantora_guard_tests)
  get_property(scheduled DIRECTORY PROPERTY VANTORA_BIN_GUARD)
  if(NOT scheduled)
    set_property(DIRECTORY PROPERTY VANTORA_BIN_GUARD ON)
    cmake_language(DEFER CALL _vantora_guard_folder_tests)
  endif()
endfunction()

function(vantora_add_test name)
  cmake_parse_arguments(T "MIDDAY" "LABEL;TIMEOUT" "SOURCES;LIBS;LOCKS;ENV" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "vantora_add_test(${name}) needs a LABEL")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  target_link_libraries(${name} PRIVATE vantora_testsupport Qt5::Test ${T_LIBS})
  if(T_MIDDAY)
    add_test(NAME ${name} COMMAND ${VANTORA_AT_MIDDAY} $<TARGET_FILE:${name}>)
    set_target_properties(${name} PROPERTIES VANTORA_MIDDAY ON)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  # Qt's own watchdog ends a stuck test function before ctest kills the process, so the
  # log names the function that hung
  math(EXPR watchdog "(${T_TIMEOUT} * 9 / 10) * 1000")
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABEL}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=${watchdog};${T_ENV}")
  if(T_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
  endif()
  vantora_guard_tests()
endfunction()

# vantora_add_bench(<name> SOURCES ... [LIBS ...]): a benchmark program in bin/bench,
# run by `make bench`, never by ctest.
function(vantora_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE vantora_testsupport ${B_LIBS})
endfunction()

# vantora_add_xvfb_variant(<name> LABEL <label> SCREEN <WxHxD> [GLX] TIMEOUT <s> [ENV ...])
# Runs the test <name> on a private X server instead of offscreen: with xvfb-run found,
# the offscreen entry is disabled and <name>_xvfb runs the same executable under it.
function(vantora_add_xvfb_variant name)
  cmake_parse_arguments(X "GLX" "LABEL;SCREEN;TIMEOUT" "ENV" ${ARGN})
  find_program(VANTORA_XVFB_RUN xvfb-run)
  if(NOT VANTORA_XVFB_RUN)
    return()
  endif()
  set(screen "-screen 0 ${X_SCREEN}")
  if(X_GLX)
    string(APPEND screen " +extension GLX")
  endif()
  set_tests_properties(${name} PROPERTIES DISABLED TRUE)
  get_target_property(midday ${name} VANTORA_MIDDAY)
  set(launcher)
  if(midday)
    set(launcher ${VANTORA_AT_MIDDAY})
  endif()
  add_test(NAME ${name}_xvfb COMMAND ${launcher} ${VANTORA_XVFB_RUN} -a -s "${screen}" $<TARGET_FILE:${name}>)
  math(EXPR watchdog "(${X_TIMEOUT} * 9 / 10) * 1000")
  set_tests_properties(${name}_xvfb PROPERTIES LABELS ${X_LABEL} TIMEOUT ${X_TIMEOUT}
    ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=${watchdog};${X_ENV}")
  vantora_guard_tests()
endfunction()

# vantora_add_fuzz_target(<name> LABEL <label> SOURCES ... CORPUS <folders or files...>
#                         [INCLUDES ...] [DEFINES ...] [LIBS ...] [ARGS ...] [TIMEOUT s])
# One fuzz target, built in every configuration. With -DVANTORA_FUZZ=ON (clang) it is the
# libFuzzer program <name>; otherwise the same sources with the replay main of tests/support
# make <name>_replay. Either runs under CTest once over CORPUS (seeds and the inputs that once
# broke a reader; the fuzz build lists a folder's files when it is configured), with ARGS
# (libFuzzer's -rss_limit_mb=N is honoured by both), so a plain GCC build compiles every fuzz
# target and replays what it must keep passing.
set(VANTORA_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/../tests/support/fuzz_replay_main.cpp)
function(vantora_add_fuzz_target name)
  cmake_parse_arguments(F "" "LABEL;TIMEOUT" "SOURCES;CORPUS;INCLUDES;DEFINES;LIBS;ARGS" ${ARGN})
  if(NOT F_LABEL OR NOT F_CORPUS)
    message(FATAL_ERROR "vantora_add_fuzz_target(${name}) needs a LABEL and a CORPUS")
  endif()
  if(NOT F_TIMEOUT)
    set(F_TIMEOUT 120)
  endif()
  if(VANTORA_FUZZ)
    set(exe ${name})
    add_executable(${exe} ${F_SOURCES})
    target_compile_options(${exe} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer,address,undefined)
    # each input once, no mutation: libFuzzer takes single files for that, not folders
    set(run_args ${F_ARGS})
    set(corpus)
    foreach(c ${F_CORPUS})
      if(IS_DIRECTORY ${c})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${c}/*)
        list(SORT found)
        list(APPEND corpus ${found})
      else()
        list(APPEND corpus ${c})
      endif()
    endforeach()
    set(F_CORPUS ${corpus})
  else()
    set(exe ${name}_replay)
    add_executable(${exe} ${F_SOURCES} ${VANTORA_FUZZ_REPLAY_MAIN})
    set(run_args ${F_ARGS})
  endif()
  target_include_directories(${exe} PRIVATE ${F_INCLUDES})
  target_compile_definitions(${exe} PRIVATE ${F_DEFINES})
  target_link_libraries(${exe} PRIVATE ${F_LIBS})
  # the entry and its body stay one file each: a unity batch would hide which one breaks
  set_target_properties(${exe} PROPERTIES UNITY_BUILD OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  add_test(NAME ${exe} COMMAND ${exe} ${run_args} ${F_CORPUS})
  set_tests_properties(${exe} PROPERTIES LABELS "${F_LABEL};fuzz" TIMEOUT ${F_TIMEOUT})
endfunction()
