# Version blocks of the modules.
#
# twl_module_version(<target>
#   [FILE_VERSION a.b.c.d]          numbers and the FileVersion text      (default 8.2.4.0)
#   [PRODUCT_VERSION a.b.c.d]       product version numbers               (default: FILE_VERSION)
#   [PRODUCT_VERSION_TEXT text]     ProductVersion text (default "<release>-FINAL / <date>", e.g.
#                                   "R8-V2.04-FINAL / 2018JUL02"; "-BETA" in place of "-FINAL" for a beta)
#   [PRODUCT_NAME text]             ProductName                           (default "Twl-DriverPackage")
#   [MODULE_NAME text]              ModuleName                            (default: the target's name)
#   [MODULE_DATE text]              ModuleDate                            (default "2018JUL02")
#   [FILE_DESCRIPTION text]         FileDescription                       (default: the module name)
#   [COMPANY_NAME text] [LEGAL_COPYRIGHT text] [MODULE_AUTHOR text] [MODULE_COPYRIGHT text]
#                                   CompanyName, LegalCopyright, ModuleAuthor, ModuleCopyright (left out by default)
#   [STRINGS key value [key value ...]])   further texts
#
# Generates a source file that holds the target's version block (format in
# platform/version/version_block.h) in the module's `.twl_version` section and
# adds it to the target, a shared library or a program. Texts are UTF-8 in the
# build files and stored in code page 1252; a text the code page cannot hold
# stops the build. An option given an empty text counts as not given (its
# default applies); an empty value after a STRINGS key is stored as empty. The release text that readers make of the file version
# ("R" + release + "-V" + version, then the beta letters) must come out of
# FILE_VERSION, or configuring stops: a module whose release nobody can read
# is a build mistake, not something to find at a customer.

set(TWL_VERSION_DEFAULT_FILE_VERSION "8.2.4.0")
set(TWL_VERSION_DEFAULT_MODULE_DATE "2018JUL02")
set(TWL_VERSION_DEFAULT_PRODUCT_NAME "Twl-DriverPackage")

# _twl_version_numbers(<text> <out_list> <out_error>)
# Four dot-separated decimal parts of at most 65535 each, as a list; else an error text.
function(_twl_version_numbers text out_list out_error)
  set(${out_list} "" PARENT_SCOPE)
  set(${out_error} "" PARENT_SCOPE)
  if(NOT text MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    set(${out_error} "'${text}' is not a version of four numbers a.b.c.d" PARENT_SCOPE)
    return()
  endif()
  set(parts "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}" "${CMAKE_MATCH_4}")
  set(numbers "")
  foreach(part IN LISTS parts)
    string(LENGTH "${part}" digits)
    if(digits GREATER 5)
      set(${out_error} "'${text}' has a part over 65535" PARENT_SCOPE)
      return()
    endif()
    # Normalised, so a leading zero never reaches the generated C++, which would read it as octal.
    math(EXPR number "${part}")
    if(number GREATER 65535)
      set(${out_error} "'${text}' has a part over 65535" PARENT_SCOPE)
      return()
    endif()
    list(APPEND numbers "${number}")
  endforeach()
  set(${out_list} "${numbers}" PARENT_SCOPE)
endfunction()

# _twl_version_release_text(<file_version_text> <out_text> <out_beta> <out_error>)
# The release text the package's readers make of a file version: "R" + the
# first part (1 to 3 digits) + "-V" + the second part (1 or 2 digits) + "." +
# the third part with at least two digits (version text at most 5 characters),
# then for a beta (fourth part not "0") its digits turned into letters
# ('1' -> 'a', '0' -> '`'). Sets out_beta to TRUE or FALSE.
function(_twl_version_release_text text out_text out_beta out_error)
  set(${out_text} "" PARENT_SCOPE)
  set(${out_beta} FALSE PARENT_SCOPE)
  set(${out_error} "" PARENT_SCOPE)
  _twl_version_numbers("${text}" numbers error)
  if(error)
    set(${out_error} "${error}" PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$" unused "${text}")
  set(release "${CMAKE_MATCH_1}")
  set(minor "${CMAKE_MATCH_2}")
  set(build "${CMAKE_MATCH_3}")
  set(beta_digits "${CMAKE_MATCH_4}")
  string(LENGTH "${release}" release_digits)
  string(LENGTH "${minor}" minor_digits)
  string(LENGTH "${build}" build_digits)
  string(LENGTH "${beta_digits}" beta_length)
  if(build_digits EQUAL 1)
    set(build "0${build}")
  endif()
  set(version "${minor}.${build}")
  string(LENGTH "${version}" version_length)
  if(release_digits GREATER 3 OR minor_digits GREATER 2 OR version_length GREATER 5 OR beta_length GREATER 3)
    set(${out_error}
        "'${text}' gives no release text (release up to 3 digits, version text b.cc up to 5 characters, fourth part up to 3 digits)"
        PARENT_SCOPE)
    return()
  endif()
  set(result "R${release}-V${version}")
  if(beta_digits STREQUAL "0")
    set(${out_beta} FALSE PARENT_SCOPE)
  else()
    set(letters "")
    set(index 0)
    while(index LESS beta_length)
      string(SUBSTRING "${beta_digits}" ${index} 1 digit)
      math(EXPR code "${digit} + 0x60")
      string(ASCII ${code} letter)
      string(APPEND letters "${letter}")
      math(EXPR index "${index} + 1")
    endwhile()
    string(APPEND result "${letters}")
    set(${out_beta} TRUE PARENT_SCOPE)
  endif()
  set(${out_text} "${result}" PARENT_SCOPE)
endfunction()

# A text as a C++ string literal of hexadecimal escapes, one per byte, so no
# character of it can end the literal or run into the next escape.
function(_twl_version_literal text out)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  set(${out} "\"${escaped}\"" PARENT_SCOPE)
endfunction()

function(twl_module_version target)
  set(one_value FILE_VERSION PRODUCT_VERSION PRODUCT_VERSION_TEXT PRODUCT_NAME MODULE_NAME MODULE_DATE
                FILE_DESCRIPTION COMPANY_NAME LEGAL_COPYRIGHT MODULE_AUTHOR MODULE_COPYRIGHT)
  # PARSE_ARGV keeps a ';' inside a text instead of splitting the text there.
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "${one_value}" "STRINGS")
  set(where "twl_module_version(${target})")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${where}: unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(ARG_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${where}: no value given for ${ARG_KEYWORDS_MISSING_VALUES}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${where}: no such target")
  endif()
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
    # A static library's block would end up beside the block of every module
    # that links it, and a module with two blocks has none that can be trusted.
    message(FATAL_ERROR "${where}: only shared libraries and programs carry a version block (${target} is ${type})")
  endif()
  get_target_property(already ${target} TWL_VERSION_BLOCK)
  if(already)
    message(FATAL_ERROR "${where}: the target already has a version block")
  endif()

  if(NOT DEFINED ARG_FILE_VERSION)
    set(ARG_FILE_VERSION "${TWL_VERSION_DEFAULT_FILE_VERSION}")
  endif()
  if(NOT DEFINED ARG_PRODUCT_VERSION)
    set(ARG_PRODUCT_VERSION "${ARG_FILE_VERSION}")
  endif()
  if(NOT DEFINED ARG_MODULE_NAME)
    set(ARG_MODULE_NAME "${target}")
  endif()
  if(NOT DEFINED ARG_MODULE_DATE)
    set(ARG_MODULE_DATE "${TWL_VERSION_DEFAULT_MODULE_DATE}")
  endif()
  if(NOT DEFINED ARG_PRODUCT_NAME)
    set(ARG_PRODUCT_NAME "${TWL_VERSION_DEFAULT_PRODUCT_NAME}")
  endif()
  if(NOT DEFINED ARG_FILE_DESCRIPTION)
    set(ARG_FILE_DESCRIPTION "${ARG_MODULE_NAME}")
  endif()

  _twl_version_numbers("${ARG_FILE_VERSION}" file_numbers error)
  if(error)
    message(FATAL_ERROR "${where}: FILE_VERSION ${error}")
  endif()
  _twl_version_numbers("${ARG_PRODUCT_VERSION}" product_numbers error)
  if(error)
    message(FATAL_ERROR "${where}: PRODUCT_VERSION ${error}")
  endif()
  _twl_version_release_text("${ARG_FILE_VERSION}" release beta error)
  if(error)
    message(FATAL_ERROR "${where}: FILE_VERSION ${error}")
  endif()
  if(NOT DEFINED ARG_PRODUCT_VERSION_TEXT)
    if(beta)
      set(ARG_PRODUCT_VERSION_TEXT "${release}-BETA / ${ARG_MODULE_DATE}")
    else()
      set(ARG_PRODUCT_VERSION_TEXT "${release}-FINAL / ${ARG_MODULE_DATE}")
    endif()
  endif()

  # Keys and values side by side, in the order they are stored.
  set(keys FileVersion ProductVersion ProductName FileDescription ModuleName ModuleDate)
  set(values_FileVersion "${ARG_FILE_VERSION}")
  set(values_ProductVersion "${ARG_PRODUCT_VERSION_TEXT}")
  set(values_ProductName "${ARG_PRODUCT_NAME}")
  set(values_FileDescription "${ARG_FILE_DESCRIPTION}")
  set(values_ModuleName "${ARG_MODULE_NAME}")
  set(values_ModuleDate "${ARG_MODULE_DATE}")
  foreach(pair COMPANY_NAME:CompanyName LEGAL_COPYRIGHT:LegalCopyright MODULE_AUTHOR:ModuleAuthor
               MODULE_COPYRIGHT:ModuleCopyright)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 option)
    list(GET pair 1 key)
    if(DEFINED ARG_${option})
      list(APPEND keys ${key})
      set(values_${key} "${ARG_${option}}")
    endif()
  endforeach()

  list(LENGTH ARG_STRINGS string_items)
  math(EXPR odd "${string_items} % 2")
  if(odd)
    message(FATAL_ERROR "${where}: STRINGS needs a value after every key")
  endif()
  set(index 0)
  while(index LESS string_items)
    list(GET ARG_STRINGS ${index} key)
    math(EXPR index "${index} + 1")
    list(GET ARG_STRINGS ${index} value)
    math(EXPR index "${index} + 1")
    if(NOT key MATCHES "^[A-Za-z][A-Za-z0-9_]*$")
      message(FATAL_ERROR "${where}: '${key}' is not a key (a letter, then letters, digits or '_')")
    endif()
    if(key IN_LIST keys)
      message(FATAL_ERROR "${where}: the key ${key} is given twice")
    endif()
    list(APPEND keys ${key})
    set(values_${key} "${value}")
  endwhile()

  string(REPLACE ";" ", " file_parts "${file_numbers}")
  string(REPLACE ";" ", " product_parts "${product_numbers}")
  set(entries "")
  set(checks "")
  foreach(key IN LISTS keys)
    _twl_version_literal("${key}" key_literal)
    _twl_version_literal("${values_${key}}" value_literal)
    string(APPEND entries "    {${key_literal}, ${value_literal}},  // ${key}\n")
    string(APPEND checks
           "static_assert(tv::IsStorableVersionText(${value_literal}),\n"
           "              \"${target}: the ${key} text holds a character that code page 1252 cannot store, or is too long\");\n")
  endforeach()

  set(content "// Generated by twl_module_version for ${target}; edit the call in its CMakeLists.txt instead.
#include <array>
#include <cstdint>

#include \"platform/version/version_block.h\"

namespace {
namespace tv = platform::version;

constexpr tv::VersionStringSpec kStrings[] = {
${entries}};

${checks}
constexpr tv::VersionBlockSpec kSpec{{${file_parts}}, {${product_parts}}, kStrings};
constexpr std::size_t kBlockSize = tv::EncodedVersionBlockSize(kSpec);
static_assert(kBlockSize != 0, \"${target}: the version block cannot be stored (a text named above, or over 64 KiB in all)\");

TWL_VERSION_BLOCK_ATTRIBUTES constexpr std::array<std::uint8_t, tv::VersionSectionSize(kBlockSize)> kVersionBlock =
    tv::EncodeVersionBlock<tv::VersionSectionSize(kBlockSize)>(kSpec);
}  // namespace
")

  # Rewritten only when it changes, so configuring again rebuilds nothing.
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp")
  set(previous "")
  if(EXISTS "${source}")
    file(READ "${source}" previous)
  endif()
  if(NOT previous STREQUAL content)
    file(WRITE "${source}" "${content}")
  endif()

  target_sources(${target} PRIVATE "${source}")
  get_filename_component(repository_root "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.." ABSOLUTE)
  set_property(SOURCE "${source}" APPEND PROPERTY INCLUDE_DIRECTORIES "${repository_root}")
  set_property(TARGET ${target} PROPERTY TWL_VERSION_BLOCK TRUE)
endfunction()
