// The first-edition diagnostic tool as the QZ tool's main dialog with this
// edition's differences as data: its frame values, ten pages and their
// texts, the block inquiries with 16-bit block codes, the lower-case
// settings texts, the information printout that shows its end for a second,
// "Sa&ve To File" in place of the XML report, and the settings kept by the
// dialog itself in the program's profile.
//
// Threads: the user-interface thread.
#pragma once

#include <string>
#include <vector>

#include "toolkit/diagnostic_tool/dit_dialog_main.h"
#include "toolkit/diagnostic_tool/dit_resources.h"
#include "toolkit/status_polling/block_polling.h"

namespace twl::dit::first {

inline constexpr int kSaveToFileButton = 1037;

// The mark test result on tab 7 (more than 500 ms apart), the sensor current
// adjustment and sampling on tab 8 (more than 999 ms apart), each asked with
// its 16-bit block code.
std::vector<polling::BlockRule> Blocks();

std::string SpeedText(int speed);      // "%d mm/sec"
std::string SecondsText(int seconds);  // "%d seconds"

const ResourceEdition& Resources();
const DiagnosticEdition& Edition();

// The templates, icons and picture of this tool (once).
void RegisterResources();

// "Sa&ve To File": proposes a file name from the printer's part and serial
// numbers, asks for the file and writes the data file; a file that could not
// be written is reported.
void SaveToFile(CTzl_DitDlgMain& dialog);

}  // namespace twl::dit::first
