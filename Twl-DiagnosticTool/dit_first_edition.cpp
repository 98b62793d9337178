/*
 * Turns the shared diagnostic dialog into this edition by supplying tables and function pointers.
 * Edition() carries the block rules, page views, texts and file-button handler, while Resources()
 * carries the caption, button and flash rows. Both are built on first use and returned by
 * reference, so they stay valid while the dialog runs. The file button leads to SaveToFile, which
 * gathers the received answers, proposes a name and writes the file the user picks.
 */
#include "Twl-DiagnosticTool/dit_first_edition.h"

#include <algorithm>
#include <cstring>

#include "Twl-DiagnosticTool/dit_data_file.h"
#include "Twl-DiagnosticTool/dit_first_pages.h"
#include "Twl-ToolBox/twl_tb_lfs.h"
#include "toolkit/answers/block_exchange.h"
#include "common/block_answer_records.h"
#include "common/printer_command_language.h"
#include "toolkit/printer_jobs/printer_job.h"
#include "platform/ui/common_dialogs.h"

namespace twl::dit::first {
namespace {

constexpr uint32_t kPathBufferChars = 260;

// The code and answer id are captured by value, so the returned function stays usable after this
// call ends. Its third argument goes unused because the id is already bound.
polling::BlockExchange CodedBlock(uint16_t code, uint8_t answer_id) {
  return [code, answer_id](dx::ByteChannel& channel, std::span<uint8_t> buffer, uint8_t) {
    return answers::InquireFirstEditionBlock(channel, buffer, code, answer_id);
  };
}

}  // namespace

// Both sensor blocks name the same tab, so that page draws on two inquiries. Each rule states its
// answer id twice, for the rule and for CodedBlock, and the two must agree.
std::vector<polling::BlockRule> Blocks() {
  return {
      {pcl::kAnswerMarkTest, pcl::kLengthMarkTest, kTabMarkTest, 501, false,
       CodedBlock(kBlockMarkTest, pcl::kAnswerMarkTest)},
      {pcl::kAnswerSensorInfo, pcl::kLengthSensorInfo, kTabSensorInfo, 1000, false,
       CodedBlock(kBlockSensorInfo, pcl::kAnswerSensorInfo)},
      {pcl::kAnswerSensorAdjustment, pcl::kLengthSensorAdjustment, kTabSensorInfo, 1000, false,
       CodedBlock(kBlockSensorAdjustment, pcl::kAnswerSensorAdjustment)},
  };
}

std::string SpeedText(int speed) { return std::to_string(speed) + " mm/sec"; }
std::string SecondsText(int seconds) { return std::to_string(seconds) + " seconds"; }

const ResourceEdition& Resources() {
  static const ResourceEdition resources = [] {
    ResourceEdition first{" TREVALO DIAGNOSTIC TOOL", kSaveToFileButton, "Sa&ve To File", kPageCount, {}};
    for (size_t r = 0; r < first.flash_rows.size(); ++r) first.flash_rows[r] = {kFlashRowNames[r], kFlashRowIds[r]};
    return first;
  }();
  return resources;
}

const DiagnosticEdition& Edition() {
  static const DiagnosticEdition edition{
      .frame = {.info_entry_text = "Info on TWL DIAGNOSTIC TOOL ...",
                .info_command_id = 0x10,
                .build_text = "Jul 12 2018",
                .large_icon_id = kLargeIcon,
                .small_icon_id = kSmallIcon},
      .page_count = kPageCount,
      .blocks = &Blocks,
      .view = &first::ViewOfPage,
      .speed_text = &SpeedText,
      .seconds_text = &SecondsText,
      .print_info_job = &jobs::FirstEditionDiagnosticPrintInfoJob,
      .trackbar_steps = false,
      .file_button = kSaveToFileButton,
      .on_file_button = &SaveToFile,
  };
  return edition;
}

void RegisterResources() {
  // The initializer of a function-local static runs once, so repeated calls, such as one per test,
  // register nothing twice.
  static const bool registered = [] {
    dit::RegisterResources(Resources());
    return true;
  }();
  (void)registered;
}

void SaveToFile(CTzl_DitDlgMain& dialog) {
  dialog.ReadSelectedPrinter();
  DitSettings& settings = dialog.settings();
  // What is written is the last answer of each kind the tool received, as old
  // as it may be; a kind never received is asked for first.
  const PageData held = dialog.LastReceivedData();
  // The proposal replaces the stored path before the user is asked, so it remains in the settings
  // even if the dialog is cancelled.
  settings.report_file = ProposedDataFilePath(settings.report_file, held);
  std::vector<char> path(kPathBufferChars, '\0');
  // At most 259 characters are copied into the zero-filled buffer, which leaves a terminating NUL
  // even for a longer path.
  std::memcpy(path.data(), settings.report_file.data(), std::min(settings.report_file.size(), path.size() - 1));
  if (!Twl_Tb_Lfs_OpenFileName(&dialog, path.data(), kPathBufferChars, kDataFileTitle, kDataFileFilter, 1)) return;
  settings.report_file = std::string(path.data());
  if (!WriteDataFile(settings.report_file, DataFileEntries(held))) {
    platform::ui::MessageBox(&dialog, "COULD NOT WRITE THE DIAGNOSTIC DATA FILE\n" + settings.report_file,
                             "TREVALO DIAGNOSTIC TOOL", platform::ui::mb::kOk | platform::ui::mb::kIconError);
  }
}

}  // namespace twl::dit::first
