# Build helpers shared by every directory of the package.

set(TWL_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
if(TWL_WERROR)
  list(APPEND TWL_WARNINGS -Werror)
endif()

if(TWL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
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

# twl_test(name SOURCES ... [DEPENDS ...])
# One GoogleTest program; each test case becomes a CTest test.
function(twl_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  twl_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} platform_testing GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# Version blocks of the modules (twl_module_version), once that facility exists.
include(${CMAKE_CURRENT_LIST_DIR}/TwlVersion.cmake OPTIONAL)
