# Build helpers shared by every directory of the package.

set(TWL_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
if(TWL_WERROR)
  list(APPEND TWL_WARNINGS -Werror)
endif()

# Link with lld where it is installed: the default linker spends a large share
# of a whole build on the dozens of modules and test programs.
find_program(TWL_LLD ld.lld)
if(TWL_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Fuzzing build (clang only): every target is instrumented for coverage, and the
# fuzz targets, registered as CTest tests labelled "fuzz", each run for
# TWL_FUZZ_SECONDS. It is a sanitizer build as well, so one build serves the
# whole suite under the sanitizers and the fuzz targets (`./test.sh --sanitize`).
option(TWL_FUZZ "Build the libFuzzer targets (clang)" OFF)
set(TWL_FUZZ_SECONDS 30 CACHE STRING "How long each fuzz target runs as a test")
if(TWL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TWL_FUZZ needs clang: CC=clang CXX=clang++")
  endif()
  set(TWL_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_custom_target(fuzz_all)
endif()

# An undefined behaviour ends the process, so that a test or a fuzz target
# that meets one fails instead of printing and going on.
if(TWL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # clang also checks the type of every function called through a pointer. A
  # component interface is called through its table of functions typed for
  # the base interface, as the component ABI prescribes, so that check is
  # left out (gcc has none).
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-fno-sanitize=function)
  endif()
endif()

# Every target of ours gets the warnings and the repository root as include path,
# so headers are included as "platform/core/tick.h", "common/...".
function(twl_target_defaults target)
  target_compile_options(${target} PRIVATE ${TWL_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# twl_platform_library(name SOURCES ... [DEPENDS ...])
# A facility of the platform layer: a shared library, so that its process-wide
# state (tick counter override, thread last error, ...) exists once per process
# however many modules link it.
function(twl_platform_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  twl_target_defaults(${name})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME "twl_${name}")
  if(ARG_DEPENDS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  endif()
endfunction()

# The compile options of every test program's own code. A test program's code
# is mostly assertions, which take the optimiser long and gain nothing from it;
# the code under test keeps the build's level.
function(twl_test_defaults target)
  twl_target_defaults(${target})
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1>)
  target_link_libraries(${target} PRIVATE platform_testing GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
endfunction()

# GoogleTest's and GoogleMock's headers are a few seconds of every test file
# and the same in all of them, so they are precompiled once, by a small program
# that exists for it, and every test program reuses that header. It is built
# with the test programs' own options, which is what lets them share it.
option(TWL_TEST_PCH "Precompile the test framework's headers once for every test program" ON)
set(TWL_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
function(twl_test_precompiled_header target)
  if(NOT TWL_TEST_PCH)
    return()
  endif()
  if(NOT TARGET twl_test_pch)
    add_executable(twl_test_pch ${TWL_CMAKE_DIR}/test_pch_main.cpp)
    twl_test_defaults(twl_test_pch)
    target_precompile_headers(twl_test_pch PRIVATE ${TWL_CMAKE_DIR}/test_pch.h)
  endif()
  target_precompile_headers(${target} REUSE_FROM twl_test_pch)
  # gcc 12 forgets, for headers it reads from a precompiled header, that they
  # are system headers, and shows its known false alarms about std::string's
  # inlined copies there (`std::string(n, c) + "text"` in a test). Bounds
  # errors of a test are still caught at run time by the sanitizer build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE
      -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
  endif()
endfunction()

# twl_test(name SOURCES ... [DEPENDS ...] [LABEL label] [TIMEOUT seconds])
# One GoogleTest program; each test case becomes a CTest test (of 120 s
# unless TIMEOUT says otherwise), with LABEL when given.
function(twl_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABEL)
    list(APPEND properties LABELS ${ARG_LABEL})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  twl_test_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  twl_test_precompiled_header(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# twl_screenshot_test(name PROGRAM target [CASE Suite.Test] [SHOT file.png] [TIMEOUT s] [ENVIRONMENT ...])
# A screenshot test: the GoogleTest program `target` (linked with
# platform_ui_wx_testing) on a private virtual display, its picture saved under
# screenshots/ (as SHOT when given, else under the name the test picks). CASE
# runs that one test case: the toolkit starts once per process, so each shot
# of a program is a process of its own. The runner fails when the selection
# holds no test, and skips (exit 77) where no virtual display can be had
# unless TWL_REQUIRE_DISPLAY=1 (CI), which makes that a failure.
function(twl_screenshot_test name)
  cmake_parse_arguments(ARG "" "PROGRAM;CASE;SHOT;TIMEOUT" "ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 90)
  endif()
  set(command ${PROJECT_SOURCE_DIR}/platform/ui/wx/run_with_xvfb.sh $<TARGET_FILE:${ARG_PROGRAM}>)
  if(ARG_CASE)
    list(APPEND command --gtest_filter=${ARG_CASE})
  endif()
  if(ARG_SHOT)
    set(where "TWL_UI_SCREENSHOT=${CMAKE_BINARY_DIR}/screenshots/${ARG_SHOT}")
  else()
    set(where "TWL_UI_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
  endif()
  set(environment ${where} ASAN_OPTIONS=detect_leaks=0 ${ARG_ENVIRONMENT})
  add_test(NAME ${name} COMMAND ${command})
  # The toolkit keeps its start-up state (image handlers, theme, fonts) for the
  # life of the process, which the leak checker would report.
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    SKIP_RETURN_CODE 77
    ENVIRONMENT "${environment}")
endfunction()

# Version blocks of the modules (twl_module_version), once that facility exists.
include(${CMAKE_CURRENT_LIST_DIR}/TwlVersion.cmake OPTIONAL)

# Where sim_answer_seeds (sim/tests/fuzz) writes the seeds of the targets that
# read printer answers and monitor-pipe requests, one folder a kind.
set(TWL_ANSWER_SEEDS ${CMAKE_BINARY_DIR}/answer-seeds)

# twl_fuzz_target(name SOURCES ... [DEPENDS ...] [SEEDS dir [SEEDS_FROM target]] [REPLAY [MUTATIONS n]])
# A libFuzzer target over a parser of outside input; built only in the fuzzing
# build. Its test starts from the seeds (if any) and a corpus folder of its own;
# SEEDS_FROM names the target that writes them, built first.
# With REPLAY (and SEEDS), every other build runs the same checks as the test
# ${name}_replay: the seeds and a fixed set of deterministic mutations of each
# (n per seed, 2000 unless given).
function(twl_fuzz_target name)
  cmake_parse_arguments(ARG "REPLAY" "SEEDS;SEEDS_FROM;MUTATIONS" "SOURCES;DEPENDS" ${ARGN})
  if(NOT TWL_FUZZ)
    if(ARG_REPLAY AND ARG_SEEDS)
      if(NOT ARG_MUTATIONS)
        set(ARG_MUTATIONS 2000)
      endif()
      add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/platform/testing/fuzz_replay_main.cpp)
      twl_target_defaults(${name}_replay)
      if(ARG_DEPENDS)
        target_link_libraries(${name}_replay PRIVATE ${ARG_DEPENDS})
      endif()
      if(ARG_SEEDS_FROM)
        add_dependencies(${name}_replay ${ARG_SEEDS_FROM})
      endif()
      add_test(NAME ${name}_replay COMMAND ${name}_replay --mutations ${ARG_MUTATIONS} ${ARG_SEEDS})
      set_tests_properties(${name}_replay PROPERTIES TIMEOUT 300)
    endif()
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  twl_target_defaults(${name})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(ARG_DEPENDS)
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  endif()
  add_dependencies(fuzz_all ${name})
  if(ARG_SEEDS_FROM)
    add_dependencies(${name} ${ARG_SEEDS_FROM})
  endif()
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${corpus})
  set(dirs ${corpus})
  if(ARG_SEEDS)
    list(APPEND dirs ${ARG_SEEDS})
  endif()
  add_test(NAME ${name}
    COMMAND ${name} -max_total_time=${TWL_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 ${dirs})
  math(EXPR limit "${TWL_FUZZ_SECONDS} * 2 + 60")
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${limit})
endfunction()
