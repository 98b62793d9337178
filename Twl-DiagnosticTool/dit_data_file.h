// The diagnostic data file of the first-edition tool: what the tool holds of
// the printer, written key by key in the INI form into a file of service
// staff's choosing (extension "TwlDitd"). Nothing reads it back.
//
// Printer texts cannot change the file's shape: line breaks, other control
// characters and square brackets in them are replaced before they are
// written, and the proposed file name keeps only letters, digits, '-', '_'
// and '.'. The answers written are those handed in: the tool hands in the
// last it received of each kind, whatever their age; an answer it has none of
// (an empty span) is written as not valid, never as the values of an empty
// buffer.
//
// Pure functions, apart from WriteDataFile (which writes the file through the
// profile functions; safe from any thread).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/diagnostic_tool/dit_pages.h"

namespace twl::dit::first {

inline constexpr char kDataFileExtension[] = "TwlDitd";
inline constexpr char kDataFileTitle[] = "SELECT TREVALO DIAGNOSTIC TOOL DATA FILE TO SAVE INTO ...";
inline constexpr char kDataFileFilter[] = "Trevalo Diagnostic Tool Data (*.TwlDitd)\0*.TwlDitd\0All(*.*)\0*.*\0";

struct DataFileEntry {
  std::string section;
  std::string key;
  std::string value;
  bool operator==(const DataFileEntry&) const = default;
};

// A printer text as it may stand in a value: line breaks and other control
// characters, '[' and ']' replaced by '_'.
std::string SafeValueText(std::string_view text);

// A printer text as it may stand in a file name: every character but
// letters, digits, '-', '_' and '.' replaced by '_', and a leading '.' too.
std::string SafeFileNameText(std::string_view text);

// The path proposed from the data file setting: its drive and folder, the
// name "<part number>-<serial number>" of the information answer held
// ("<UNDEFINED>" for an empty one or none, made safe), its extension or
// "TwlDitd"; at most 259 characters.
std::string ProposedDataFilePath(std::string_view setting, const PageData& held);

// The sections and keys of the file in the order written.
std::vector<DataFileEntry> DataFileEntries(const PageData& held);

// Writes every entry into `path` (other sections and keys of an existing
// file stay). Every entry is attempted; false when any could not be written.
bool WriteDataFile(const std::string& path, const std::vector<DataFileEntry>& entries);

}  // namespace twl::dit::first
