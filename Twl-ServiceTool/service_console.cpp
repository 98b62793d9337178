/*
 * Turns the version block of the program file into a ProgramIdentity, and that identity into the
 * banner and usage texts. Format is the base for the rest: error line, banner and usage are built
 * through it and come back as owned strings. Of these functions only Error writes to the sink;
 * BannerText and UsageText return their text, so the caller decides whether and when it is shown.
 */
#include "Twl-ServiceTool/service_console.h"

#include <cstdio>
#include <memory>
#include <string>

#include "Twl-ToolBox/twl_tb_lv.h"

namespace twl::svc {

// Formats in two passes: the first measures with no buffer, the second writes into a string of
// exactly that length. A result of zero or a negative one (a formatting error) gives an empty
// string.
std::string Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list copy;
  // vsnprintf uses up the list it is given, so the measuring pass works on a copy and `arguments`
  // stays fresh for the writing pass.
  va_copy(copy, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  // The extra 1 is for the terminating null, which lands on the string's own terminator. "R%d"
  // with 12 measures 3, and the second pass may write 4 bytes.
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  va_end(arguments);
  return text;
}

void ServiceConsole::Error(std::string_view text) const {
  // A string_view need not end in a null, so the length goes along as the precision, which printf
  // expects as an int. The sink is called directly, without asking for silent mode.
  sink_(Format("! %s: %.*s\n", identity_.program_name.c_str(), static_cast<int>(text.size()), text.data()));
}

ProgramIdentity ReadProgramIdentity(const std::filesystem::path& program_file) {
  ProgramIdentity identity;
  // A path without a file name keeps the default program name, so error lines still name a
  // program.
  if (!program_file.filename().empty()) identity.program_name = program_file.filename().string();
  // The record may be null; the getters below are therefore guarded by `r`, and the release
  // function runs at return only when there is a record.
  std::unique_ptr<VersionRecord, void (*)(VersionRecord*)> record(Twl_Tb_Lv_Init(program_file.c_str()),
                                                                  Twl_Tb_Lv_Exit);
  auto text = [](const char* value, const char* missing) { return std::string(value ? value : missing); };
  const VersionRecord* r = record.get();
  identity.product_name = text(r ? Twl_Tb_Lv_GetProductName(r) : nullptr, "???");
  identity.module_name = text(r ? Twl_Tb_Lv_GetModuleName(r) : nullptr, "???");
  // Release "3" and version "1.20" give "R3-V1.20".
  identity.release_text = "R" + text(r ? Twl_Tb_Lv_GetModuleRelease(r) : nullptr, "?") + "-V" +
                          text(r ? Twl_Tb_Lv_GetModuleVersion(r) : nullptr, "?.??");
  if (r && Twl_Tb_Lv_IsModuleBeta(r)) identity.release_text += text(Twl_Tb_Lv_GetModuleBeta(r), "") + "-BETA";
  identity.module_date = text(r ? Twl_Tb_Lv_GetModuleDate(r) : nullptr, "??????");
  identity.notice_text = text(r ? Twl_Tb_Lv_GetModuleCopyright(r) : nullptr, "??????");
  return identity;
}

std::string BannerText(const ProgramIdentity& identity) {
  return "\n" +
         Format("# %s - %s - %s\n", identity.module_name.c_str(), identity.release_text.c_str(),
                identity.module_date.c_str()) +
         Format("# %s\n", identity.product_name.c_str()) + Format("# %s\n", identity.notice_text.c_str()) + "\n";
}

std::string UsageText(const ProgramIdentity& identity) {
  const char* program = identity.program_name.c_str();
  std::string text = Format(
      "# Usage:       %s [-s] [-h] [-v] [-s] [-reset] [-secure] [-printer=\"<Printer-Name>\"] "
      "[-upload=\"<File-Name>\"][-setprtcfg=\"<File-Name>\"] [-getprtcfg=\"<File-Name>\"] "
      "[-setdrvcfg=\"<File-Name>\"] [-getdrvcfg=\"<File-Name>\"]\n",
      program);
  const struct {
    const char* option;
    const char* meaning;
  } parameters[] = {
      {"-s", "enables silent mode"},
      {"-h", "enables help printout"},
      {"-v", "enables verbose output of uploaded files"},
      {"-reset", "enables final reset of the printer"},
      {"-secure", "enables secure upload (slow upload which can be used in case flow control is off)"},
      {"-printer=\"<Printer-Name>\"", "name of the printer driver"},
      {"-upload=\"<File-Name>\"", "uploads binary data (firmware,fonts,images) from a specified file into the selected printer"},
      {"-image=\"<File-Name>\"", "renders an image file and prints the rendered image on the selected printer"},
      {"-setprtcfg=\"<File-Name>\"", "uploads printer configuration from a specified file into the selected printer"},
      {"-getprtcfg=\"<File-Name>\"", "downloads printer configuration from the selected printer into a specified file"},
      {"-setdrvcfg=\"<File-Name>\"", "loads printer driver related windows registry entries from a specified file"},
      {"-getdrvcfg=\"<File-Name>\"", "saves printer driver related windows registry entries into a specified file"},
      {"-cmd=\"<Command-Sequence>\"", "emulation command sequence"},
  };
  bool first = true;
  for (const auto& p : parameters) {
    // The widths 15 and 29 put the equals sign behind 44 characters on each row. They are minimum
    // widths: an option longer than 29 characters would push its sign out of the column. Only the
    // first row carries the heading.
    text += Format("%-15s%-29s= %s\n", first ? "# Parameters:" : "#", p.option, p.meaning);
    first = false;
  }
  text +=
      "# Description: This command line tool can be integrated in service or production applications for\n"
      "#              - uploading firmware, fonts and images into the flash memory of the printers\n"
      "#              - uploading and downloading the configuration data of the printers\n"
      "#              - saving and restoring the settings of the printer driver\n"
      "#              - resetting the printers\n"
      "# Notes:       The service tool will automaticall select all trevalo printers if no printer is specified.\n"
      "#              The printer needs a reset before uploaded data or configuration takes effect.\n"
      "#              Files of -setprtcfg and -getprtcfg have the format of the Twl-ConfigurationTool.\n"
      "#              Files of -setdrvcfg and -getdrvcfg have the format of the windows registry editor.\n";
  // The examples take the program name from the identity, so a renamed program shows commands that
  // match its file name.
  text += Format("# Examples:    %s -s -reset -printer=\"Quarnholt Trevalo M24\" -upload=\"Twl_Firmware.TwlBin\"\n", program);
  text += Format("#              %s -s -printer=\"Quarnholt Trevalo M37\" -upload=\"Twl_Fonts.TwlBin\"\n", program);
  text += Format("#              %s -s -printer=\"Quarnholt Trevalo M24\" -getdrvcfg=\"Twl-DriverConfig.reg\"\n", program);
  text += Format("#              %s -s -printer=\"Quarnholt Trevalo M24\" -setprtcfg=\"Twl-PrinterConfig.TwlCftd\"\n",
                 program);
  text += Format("#              %s -reset\n", program);
  text += Format("#              %s -cmd=\"ESC [f2 01 00]\"\n", program);
  text += "\n";
  return text;
}

}  // namespace twl::svc
