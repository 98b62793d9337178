// The firmware patch tool: the mask and its six check boxes, the kept state,
// the data files of masks (a bad file changes nothing), the three jobs in a
// real progress dialog against a simulated printer (the patch command byte
// for byte), the main dialog on the fake clock, and end to end through
// spoolsv: the patch sent and its code seen in the printer's next
// information answer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "Twl-FwPatchTool/fw_patch_dialog.h"
#include "toolkit/printer_jobs/printer_job.h"
#include "Twl-FwPatchTool/fw_patch_state.h"
#include "Twl-Api/twl_api.h"
#include "Twl-ToolBox/twl_tb_dat.h"
#include "toolkit/data_exchange/tests/access_road.h"
#include "common/data_response.h"
#include "common/printer_answer_records.h"
#include "toolkit/testing/progress_dialog_run.h"
#include "toolkit/testing/simulated_printer_opener.h"
#include "toolkit/testing/stored_information.h"
#include "platform/core/tick.h"
#include "platform/profile/profile.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/program_profile_store.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::fw_patch {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using Bytes = std::vector<uint8_t>;
using ui::testing::UiThread;
using ui::testing::User;

// Runs each mask through both conversions, so a swapped bit order would show: 0x14 has bits 2 and
// 4 set and must give the third and fifth box, not the second and fourth.
TEST(PatchMask, CheckBoxesAndBack) {
  const struct {
    uint32_t mask;
    std::array<bool, kPatchCount> boxes;
  } cases[] = {
      {0x00, {false, false, false, false, false, false}}, {0x01, {true, false, false, false, false, false}},
      {0x21, {true, false, false, false, false, true}},   {0x3F, {true, true, true, true, true, true}},
      {0x14, {false, false, true, false, true, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BoxesOfMask(c.mask), c.boxes) << c.mask;
    EXPECT_EQ(MaskOfBoxes(c.boxes), c.mask);
  }
  EXPECT_EQ(BoxesOfMask(0xFFFFFFC0u), (std::array<bool, kPatchCount>{}));  // no box for other bits
}

// Stores a state and loads it back through the same profile entry, then replaces that entry with a
// block of the wrong length.
TEST(FwPatchToolState, TakenOverWholeWithTheFirmwareCodeRaised) {
  platform::testing::ScopedMachineRoot root;
  ui::Application application;
  application.SetProfileStore(std::make_unique<ui::ProgramProfileStore>("Twl-FwPatchTool"));
  FwPatchToolState state = StartState();
  SetPrinterName(state, "Trevalo M24");
  // Lower than kFirmwareCode on purpose: the load must turn 7 into 1000 and leave the name and the
  // mask as they were stored.
  state.firmware_code.set(7);
  state.firmware_patch_mask.set(0x21);
  ASSERT_TRUE(StoreState(application, state));
  FwPatchToolState loaded = StartState();
  ASSERT_TRUE(LoadState(application, loaded));
  EXPECT_EQ(PrinterName(loaded), "Trevalo M24");
  EXPECT_EQ(loaded.firmware_code.value(), 1000);
  EXPECT_EQ(loaded.firmware_patch_mask.value(), 0x21u);

  // One byte short of the 728 that LoadState wants. The bytes are all 1, so a partial copy would
  // reach the mask at offset 724 and leave it nonzero; the mask still being 0 below shows that
  // nothing was copied.
  ASSERT_TRUE(application.WriteProfileBinary(kStateSection, kBlockKey, Bytes(727, 1)));
  FwPatchToolState untouched = StartState();
  EXPECT_FALSE(LoadState(application, untouched));
  EXPECT_EQ(untouched.firmware_patch_mask.value(), 0u);
}

// Writes one good file and then five bad ones, each made differently, and adds a path that does
// not exist. The good file comes first to show that reading works at all, as otherwise every
// refusal below would pass for the wrong reason.
TEST(MaskFile, WrittenAndReadAndBadFilesRefused) {
  platform::testing::ScopedMachineRoot root;
  const fs::path good = root.path() / "patches.TwlFptd";
  ASSERT_TRUE(WriteMaskFile(good, 0x21));
  EXPECT_EQ(ReadMaskFile(good), 0x21u);

  const fs::path wrong_size = root.path() / "wrong-size.TwlFptd";
  // The first four bytes alone would be the valid mask 1, so it is the length of the entry that
  // has to refuse this file.
  const uint8_t eight[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(platform::profile::WriteProfileStruct(wrong_size, kDataFileSection, kBlockKey, eight));
  const fs::path unknown_bits = root.path() / "unknown-bits.TwlFptd";
  // 0x40 is bit 6, the first one above the six patches; length and key are right here.
  const uint8_t bits[4] = {0x40, 0, 0, 0};
  ASSERT_TRUE(platform::profile::WriteProfileStruct(unknown_bits, kDataFileSection, kBlockKey, bits));
  const fs::path other_key = root.path() / "other-key.TwlFptd";
  ASSERT_TRUE(platform::profile::WriteProfileStruct(other_key, kDataFileSection, "Block-01", bits));
  const fs::path damaged = root.path() / "damaged.TwlFptd";
  // Written by hand instead of through WriteProfileStruct: the four mask bytes 21 00 00 00 are
  // followed by 22, although they add up to 21, so the checksum does not match.
  std::ofstream(damaged) << "[FwPatchToolData]\nBlock-00=2100000022\n";
  const fs::path text = root.path() / "text.TwlFptd";
  std::ofstream(text) << "not a profile at all\n";
  for (const fs::path& bad : {wrong_size, unknown_bits, other_key, damaged, text, root.path() / "missing.TwlFptd"}) {
    EXPECT_FALSE(ReadMaskFile(bad).has_value()) << bad;
  }
  EXPECT_EQ(WithDataFileExtension("/a/masks"), "/a/masks.TwlFptd");
  EXPECT_EQ(WithDataFileExtension("/a/masks.ini"), "/a/masks.ini");
}

// Every test of this fixture gets a new machine root and a new simulated printer, so the bytes
// written in one test do not show up in another. The root is declared first and therefore outlives
// the printer.
class PatchJobs : public ::testing::Test {
 protected:
  platform::testing::ScopedMachineRoot root_;
  tools::testing::SimulatedPrinterOpener printer_;
};

TEST_F(PatchJobs, ThePatchCommandByteExactAndTheMaskKept) {
  const jobs::PrinterJob job = jobs::FwPatchToolSendPatchJob(0x21);
  // The request holds plain pointers, so the job and the printer have to live until RunJob has
  // returned.
  jobs::PrinterJobRequest request{&job, &printer_};
  const tools::testing::JobSeen seen =
      tools::testing::RunJob(&jobs::PrinterJobThread, &request, "\nSENDING FIRMWARE PATCH TO PRINTER COMPLETED");
  EXPECT_EQ(seen.result, 1);
  EXPECT_EQ(seen.phases, (std::map<int, std::string>{{0, "Connection to printer opened"},
                                                      {1, "Firmware patch sent to printer"},
                                                      {2, "Connection to printer closed"}}));
  // The mask's low byte 0x21 comes last on the wire, whereas a data file holds it first. The whole
  // record is compared, which works because this printer has received nothing before.
  EXPECT_EQ(printer_.Written(), (Bytes{0x1B, 0xF1, 0x03, 0x05, 0x00, 0x00, 0x00, 0x00, 0x21}));
  std::lock_guard lock(printer_.printer_mutex());
  // The printer's own state is read under its mutex; it shows that the command was understood and
  // not merely received.
  EXPECT_EQ(printer_.printer().state().firmware_patch_mask, 0x21u);
}

// Runs the two jobs with fixed bytes one after the other on the same printer, then lets a send job
// fail on that printer too. The write limit has to come last because it would cut the earlier jobs
// as well.
TEST_F(PatchJobs, PrintInfoResetAndFailures) {
  const struct {
    const jobs::PrinterJob* job;
    const char* completed;
    Bytes written;
  } cases[] = {
      {&jobs::FwPatchToolPrintInfoJob(), "\nPRINT INFO COMPLETED", {0x1B, 0xF2, 0x01, 0x00, 0x1B, 0xF0, 0x06, 0x01, 0x02}},
      {&jobs::FwPatchToolResetJob(), "\nRESET PRINTER COMPLETED", {0x1B, 0xF2, 0x03, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job->title);
    // Written() keeps growing over both cases, so each one compares just what came after this
    // mark: the reset's 4 bytes start behind the 9 bytes of the information printout.
    const size_t before = printer_.Written().size();
    jobs::PrinterJobRequest request{c.job, &printer_};
    const tools::testing::JobSeen seen = tools::testing::RunJob(&jobs::PrinterJobThread, &request, c.completed);
    EXPECT_EQ(seen.result, 1);
    const Bytes written = printer_.Written();
    EXPECT_EQ(Bytes(written.begin() + static_cast<ptrdiff_t>(before), written.end()), c.written);
  }
  // The port stops taking bytes amid the command: the error, never success.
  printer_.LimitWrites(5);
  const jobs::PrinterJob job = jobs::FwPatchToolSendPatchJob(0x3F);
  jobs::PrinterJobRequest request{&job, &printer_};
  // No completed text is given, since this run must end in the error status with result 2, where
  // the successful runs above give 1.
  const tools::testing::JobSeen seen = tools::testing::RunJob(&jobs::PrinterJobThread, &request, "");
  EXPECT_EQ(seen.status, "ERROR\nCOULD NOT SEND FIRMWARE PATCH TO PRINTER");
  EXPECT_EQ(seen.result, 2);
  // The failed write must not leave the channel open.
  EXPECT_EQ(printer_.open_channels(), 0);
}

// Plays one whole session with the dialog on its own thread: start with the kept mask, connect,
// load files, tick boxes, send, save, lose the connection and close. The steps build on each
// other, as the boxes left by one step are the starting point of the next.
TEST(FwPatchToolDialog, BoxesFilesSendingAndTheConnectionLimit) {
  platform::testing::ScopedMachineRoot root;
  platform::FakeTickCounter clock(20000);
  ui::ScriptedResponder responder;
  ui::ScopedResponder scoped(&responder);
  ui::Application application;
  application.SetProfileStore(std::make_unique<ui::ProgramProfileStore>("Twl-FwPatchTool"));
  tools::testing::SimulatedPrinterOpener printer;
  tools::testing::StoredInformation stored;
  AddFwPatchToolIcons();
  FwPatchToolState kept = StartState();
  // 0x05 is patches 1 and 3. It differs from the 0x24 of the data file and from the 0x21 sent
  // later, so each check can tell which source filled the boxes.
  kept.firmware_patch_mask.set(0x05);
  ASSERT_TRUE(StoreState(application, kept));
  const fs::path masks = root.path() / "masks.TwlFptd";
  ASSERT_TRUE(WriteMaskFile(masks, 0x24));
  const fs::path bad = root.path() / "bad.TwlFptd";
  // The section is there but has no entry, so ReadMaskFile finds no mask in it.
  std::ofstream(bad) << "[FwPatchToolData]\n";

  FwPatchToolEnvironment environment;
  environment.application = &application;
  environment.opener = &printer;
  environment.information_reader = stored.Reader();
  environment.list_printers = [] { return std::vector<std::string>{"Trevalo M37 Counter"}; };
  UiThread thread;
  User user(thread);
  // The dialog runs modally on the other thread and the future becomes ready when it closes. The
  // lambda takes the environment by reference, so the environment has to live until then.
  std::future<int> result = thread.Start([&] { return CTwl_FptDlgMain(environment).DoModal(); });
  // Start does not wait for the dialog, so the test must not touch controls before the main
  // template is active.
  ASSERT_TRUE(user.WaitUntil([&] { return user.ActiveTemplateId() == kMainTemplateId; }));
  // rfind with position 0 asks whether the caption begins with this text; what follows is left
  // open.
  EXPECT_EQ(user.Caption().rfind("TREVALO FIRMWARE PATCH TOOL - R", 0), 0u) << user.Caption();
  // Reads the six check boxes, controls 1046 to 1051, and folds them into a mask, so one number
  // compares them all: the first and the third ticked give 0x05.
  auto boxes = [&] {
    std::array<bool, kPatchCount> b{};
    for (size_t i = 0; i < kPatchCount; ++i) b[i] = user.Check(kFirstPatchCheck + static_cast<int>(i)) != 0;
    return MaskOfBoxes(b);
  };
  EXPECT_EQ(boxes(), 0x05u);
  EXPECT_EQ(user.Text(kConnectionStatus), "DISCONNECTED");
  EXPECT_FALSE(user.Enabled(kSendButton));

  // The answer carries the present fake time, and the advance by one poll period lets the dialog's
  // timer pick it up.
  stored.Answer(clock.Now(), 0x05);
  user.Advance(clock, 1000, 1000);
  EXPECT_EQ(user.Text(kConnectionStatus), "CONNECTED");
  // Each field shows its own value of the answer.
  const info::InformationFieldTexts& shown = tools::testing::kShownTexts;
  const std::pair<int, std::string> fields[] = {
      {kPartNumber, shown.part_number},
      {kSerialNumber, shown.serial_number},
      {kManufacturingDate, shown.manufacturing_date},
      {kConfigurationCode, shown.configuration_code},
      {kSensorCode, shown.sensor_code},
      {kFeatureCode, shown.feature_code},
      {kFirmwarePartNumber, shown.firmware_part_number},
      {kFirmwareVersion, shown.firmware_version},
      {kFirmwareBuildDate, shown.firmware_build_date},
      {kFirmwarePatchCode, "[00000005]"},
  };
  for (const auto& [id, text] : fields) EXPECT_EQ(user.Text(id), text) << id;
  EXPECT_TRUE(user.Enabled(kSendButton));

  // A bad file changes nothing; a good one sets the boxes.
  responder.QueueFileAnswer(bad.string());
  // The file answer is queued before the click, because the file dialog opened by the click takes
  // it from the responder.
  ASSERT_TRUE(user.Click(kLoadButton));
  EXPECT_EQ(boxes(), 0x05u);
  responder.QueueFileAnswer(masks.string());
  ASSERT_TRUE(user.Click(kLoadButton));
  EXPECT_EQ(boxes(), 0x24u);
  EXPECT_EQ(responder.file_dialogs()[0].title, "SELECT TREVALO FIRMWARE PATCH TOOL DATA FILE TO LOAD FROM ...");
  // Patch 3 off and patch 1 on, as a person ticks them: patches 1 and 6 are sent.
  ASSERT_TRUE(user.Click(kFirstPatchCheck + 2));
  // From 0x24, clearing 0x04 and setting 0x01 gives 0x21.
  ASSERT_TRUE(user.Click(kFirstPatchCheck));
  EXPECT_EQ(boxes(), 0x21u);

  // Send: the progress dialog's timer runs on the fake clock.
  ASSERT_TRUE(user.Click(kSendButton));
  ASSERT_TRUE(user.WaitUntil([&] { return user.ActiveTemplateId() == 300; }));
  // Each turn moves the fake clock by 50 ms until the progress dialog is gone. The bound of 3000
  // turns, 150 seconds of fake time, makes a hanging job fail the check below instead of blocking
  // the test.
  for (int i = 0; i < 3000 && user.ActiveTemplateId() == 300; ++i) {
    // Renewed in each turn, so the last answer does not grow older than the connection limit while
    // the clock runs on.
    stored.Answer(clock.Now(), 0x21);
    user.Advance(clock, 50, 50);
    // A real pause: the job's worker is a thread of its own and needs actual time, not just fake
    // ticks.
    platform::Sleep(2);
  }
  ASSERT_EQ(user.ActiveTemplateId(), kMainTemplateId);
  const Bytes written = printer.Written();
  // Compares the last 9 bytes, the length of one patch command.
  EXPECT_EQ(Bytes(written.end() - 9, written.end()), (Bytes{0x1B, 0xF1, 0x03, 0x05, 0x00, 0x00, 0x00, 0x00, 0x21}));
  EXPECT_EQ(boxes(), 0x21u);
  // One more poll period, so that the dialog reads the answer with the new code.
  user.Advance(clock, 1000, 1000);
  EXPECT_EQ(user.Text(kFirmwarePatchCode), "[00000021]");

  // Save into a name without extension.
  responder.QueueFileAnswer((root.path() / "saved").string());
  ASSERT_TRUE(user.Click(kSaveButton));
  EXPECT_EQ(ReadMaskFile(root.path() / "saved.TwlFptd"), 0x21u);

  // The printer's last answer: 10 s later it is gone and the buttons off.
  stored.Answer(clock.Now(), 0x21);
  // Ten polls later the answer is 10000 ms old, just under kConnectedLimitMs of 10001, so the
  // printer still counts as connected. The next poll finds it 11000 ms old and over the limit.
  user.Advance(clock, 10000, 1000);
  EXPECT_EQ(user.Text(kConnectionStatus), "CONNECTED");
  user.Advance(clock, 1000, 1000);
  EXPECT_EQ(user.Text(kConnectionStatus), "DISCONNECTED");
  EXPECT_EQ(user.Text(kFirmwarePatchCode), "<INVALID>");
  EXPECT_FALSE(user.Enabled(kSendButton));
  EXPECT_FALSE(user.Enabled(kPrintInfoButton));
  EXPECT_FALSE(user.Enabled(kResetButton));

  // Closing has to store the state: the profile held 0x05 and no printer name at the start, so the
  // values read back below can only come from this session.
  ASSERT_TRUE(user.Click(ui::kIdCancel));
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  FwPatchToolState saved = StartState();
  ASSERT_TRUE(LoadState(application, saved));
  EXPECT_EQ(saved.firmware_patch_mask.value(), 0x21u);
  EXPECT_EQ(PrinterName(saved), "Trevalo M37 Counter");
}

// End to end: the patch job through spoolsv, and its code in the
// information answer the print monitor stores next.
TEST(FwPatchToolRoad, ThePatchShowsInTheNextInformationAnswer) {
  // Here the job goes through the real printer link and the print system, where the tests above
  // use a simulated opener.
  dx::testing::AccessRoad road;
  std::string error;
  ASSERT_TRUE(road.Start(error)) << error;
  // Opens and closes a channel before the job, so a road that does not work fails here and not in
  // the middle of the job.
  void* warm = road.OpenChannel(30000);
  ASSERT_NE(warm, nullptr);
  Twl_Api_Pio_PrinterClose(warm);

  link::ApiPrinterLink opener;
  const jobs::PrinterJob job = jobs::FwPatchToolSendPatchJob(0x21);
  jobs::PrinterJobRequest request{&job, &opener};
  const tools::testing::JobSeen seen =
      tools::testing::RunJob(&jobs::PrinterJobThread, &request, "\nSENDING FIRMWARE PATCH TO PRINTER COMPLETED",
                             dx::testing::kRoadPrinter, 60);
  EXPECT_EQ(seen.result, 1);
  // The first half of the proof: the printer itself reports the new mask. The loop below then
  // waits for the same code to arrive in an answer.
  EXPECT_EQ(road.printer().Status()["firmware-patch-mask"], "0x00000021");

  // Each read asks the monitor for a fresh answer; it comes within seconds.
  std::string shown;
  // Real time this time, as no fake clock reaches the other processes: up to 30 seconds, with 200
  // ms between tries.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    uint8_t answer[109] = {};
    // No answer yet is no failure, and neither is an answer with an older code; the loop tries
    // again in both cases. The last text seen stays in shown, so a failed check prints it.
    if (Twl_Tb_Dat_GetPrinterInfo(dx::testing::kRoadPrinter, answer, sizeof answer) != kNoDataResponse) {
      shown = info::InformationTexts(answer, true).firmware_patch_code;
      if (shown == "[00000021]") break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(shown, "[00000021]");
  EXPECT_TRUE(road.Stop());
}

}  // namespace
}  // namespace twl::fw_patch
