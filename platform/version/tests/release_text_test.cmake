# Runs with cmake -P: the release texts that twl_module_version makes of file
# versions must be the ones the package's readers make of them.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/TwlVersion.cmake)

# file version | expected release text, or ERROR | expected beta
set(cases
  "8.2.4.0|R8-V2.04|FALSE"
  "5.2.1.0|R5-V2.01|FALSE"
  "8.10.45.2|R8-V10.45b|TRUE"
  "8.2.123.0|R8-V2.123|FALSE"
  "8.2.4.10|R8-V2.04a`|TRUE"
  "8.2.4.00|R8-V2.04``|TRUE"
  "999.99.99.999|R999-V99.99iii|TRUE"
  "8.10.123.0|ERROR|FALSE"
  "1234.2.4.0|ERROR|FALSE"
  "8.123.4.0|ERROR|FALSE"
  "8.2.4.1000|ERROR|FALSE"
  "8.2.4|ERROR|FALSE"
  "8.2.4.0.1|ERROR|FALSE"
  "8,2,4,0|ERROR|FALSE"
  "8.2.4.65536|ERROR|FALSE"
  "8.2.4.-1|ERROR|FALSE"
  "|ERROR|FALSE")

set(passed 0)
set(failed 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 version)
  list(GET fields 1 expected)
  list(GET fields 2 expected_beta)
  _twl_version_release_text("${version}" text beta error)
  if(error)
    set(text "ERROR")
  endif()
  if(text STREQUAL expected AND beta STREQUAL expected_beta)
    math(EXPR passed "${passed} + 1")
  else()
    math(EXPR failed "${failed} + 1")
    message("FAIL: '${version}' gave '${text}' beta ${beta} (error '${error}'), expected '${expected}' beta ${expected_beta}")
  endif()
endforeach()

# Numbers as stored: leading zeros go, parts over 65535 are refused.
_twl_version_numbers("08.010.0.65535" numbers error)
if(numbers STREQUAL "8;10;0;65535" AND NOT error)
  math(EXPR passed "${passed} + 1")
else()
  math(EXPR failed "${failed} + 1")
  message("FAIL: 08.010.0.65535 gave '${numbers}' (error '${error}')")
endif()

message("release-texts: ${passed} passed, ${failed} failed")
if(failed)
  message(FATAL_ERROR "release text cases failed")
endif()
