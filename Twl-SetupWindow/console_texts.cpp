/*
 * Prints the setup program's fixed console texts to a stream the caller chooses. Each writer
 * formats its lines from the compiled-in constants and flushes before returning, so the text is
 * out even if the program ends abruptly afterwards.
 */
#include "Twl-SetupWindow/console_texts.h"

#include <string>

namespace twl::setup {

void WriteBanner(std::FILE* out) {
  std::fprintf(out, "\n");
  std::fprintf(out, "# %s - %s - %s\n", kToolName, kRelease, kModuleDate);
  std::fprintf(out, "# %s\n", kPackageName);
  std::fprintf(out, "\n");
  std::fflush(out);
}

void WriteUsage(std::FILE* out) {
  // The bracketed options mirror the parameter lines below, so a new option has to be added in
  // both places. The empty line at the end brings the output to the thirteen lines the header
  // promises.
  std::fprintf(out, "# Usage:       %s [-v] [-s] [-h] [-installM24] [-installM37] [-update] [-uninstall]\n",
               kProgramName);
  std::fprintf(out, "# Parameters:  -v           = enables verbose output of setup files\n");
  std::fprintf(out, "#              -s           = enables silent mode\n");
  std::fprintf(out, "#              -h           = enables help printout\n");
  std::fprintf(out, "#              -installM24  = install tRevalo M-24 driver files\n");
  std::fprintf(out, "#              -installM37  = install tRevalo M-37 driver files\n");
  std::fprintf(out, "#              -update      = update all installed tRevalo driver files\n");
  std::fprintf(out, "#              -uninstall   = uninstall all tRevalo driver files\n");
  std::fprintf(out, "# Description: This setup tool installs, re-installs, or uninstalls tRevalo printer drivers.\n");
  std::fprintf(out, "# Examples:    %s -v -installM24 \n", kProgramName);
  std::fprintf(out, "#              %s -s -update \n", kProgramName);
  std::fprintf(out, "#              %s -v -uninstall \n", kProgramName);
  std::fprintf(out, "\n");
  std::fflush(out);
}

void WriteInvalidArgument(std::FILE* out, std::string_view option) {
  // A string_view need not end in a null character, which %s relies on, so the text is copied into
  // a string first.
  const std::string text(option);
  std::fprintf(out, "! %s: Invalid argument (\"%s\")\n", kProgramName, text.c_str());
  std::fflush(out);
}

// The line feed is added here. A text that already ends in one, such as kNoAdministratorText,
// therefore leaves an empty line after it.
void WriteFailure(std::FILE* out, std::string_view text) {
  const std::string failure(text);
  std::fprintf(out, "TREVALO DRIVER SETUP FAILED: %s\n", failure.c_str());
  std::fflush(out);
}

}  // namespace twl::setup
