// The upload tool in process: what it shows of an upload file, its kept
// state, the upload and reset jobs in a real progress dialog against a
// simulated printer (every phase, refusal status and failure text), and the
// main dialog as a person uses it, with the connection on the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "Twl-UploadTool/upload_dialog.h"
#include "Twl-UploadTool/upload_file_view.h"
#include "Twl-UploadTool/upload_tool_state.h"
#include "Twl-UploadTool/upload_worker.h"
#include "toolkit/printer_jobs/printer_job.h"
#include "common/checksum.h"
#include "common/data_response.h"
#include "common/printer_answer_records.h"
#include "toolkit/testing/progress_dialog_run.h"
#include "toolkit/testing/simulated_printer_opener.h"
#include "toolkit/testing/stored_information.h"
#include "common/upload_file/upload_content.h"
#include "common/upload_file/upload_file_writer.h"
#include "platform/core/tick.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/program_profile_store.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::upload_tool {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using Bytes = std::vector<uint8_t>;
using ui::testing::UiThread;
using ui::testing::User;

// The reset command as the jobs write it. The tests search the written bytes for these four to
// tell whether a reset was sent.
const Bytes kReset = {0x1B, 0xF2, 0x03, 0x00};

// The same size and seed give the same bytes in each run, so a failing upload can be repeated
// exactly.
Bytes Pseudorandom(size_t n, uint32_t seed) {
  Bytes data(n);
  for (uint8_t& byte : data) {
    // A linear congruential step; the unsigned 32-bit product and sum wrap around by design.
    seed = seed * 1664525u + 1013904223u;
    // Takes the top byte, because the low bits of such a generator repeat after short periods.
    byte = static_cast<uint8_t>(seed >> 24);
  }
  return data;
}

// A file of one block as a builder writes it.
Bytes BuiltFile(uint16_t type, size_t data_bytes, upload::UploadBuildTime time = {2024, 5, 6, 7, 8, 9}) {
  // The type goes into the seed, so files of different types carry different data and a mix-up
  // between them shows.
  const Bytes data = Pseudorandom(data_bytes, 17 + type);
  Bytes file;
  const std::string_view word =
      type == upload::kContentImages ? upload::kContentsRegisteredImages : upload::kContentsRegisteredFonts;
  const std::string_view application = type == upload::kContentImages ? "Twl-ImageTool" : "Twl-Firmware";
  // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void.
  EXPECT_EQ(upload::BuildUploadFile({type, word, application, data}, "Upload", time, file),
            upload::UploadFileError::kNone);
  return file;
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  // Truncation matters: the tests write several files of different lengths to the same path, and a
  // leftover tail would make the shorter one invalid.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Sets the time zone of the whole process for one scope and puts the earlier one back. The C
// library reads TZ again at tzset, so each change of the variable is followed by that call.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // Copied into a string before setenv, which may overwrite or free the text that getenv points
    // to.
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (previous_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", previous_.c_str(), 1);
    }
    tzset();
  }

 private:
  std::string previous_;
};

// ---- What the tool shows of a file --------------------------------------------

TEST(UploadFileView, ValidAndDamagedFiles) {
  // The build time is stored in UTC and shown in local time. With a zone of offset zero the text
  // equals the time given to BuiltFile, 07:08:09.
  ScopedTimeZone utc("UTC0");
  const Bytes good = BuiltFile(upload::kContentImages, 100);
  const UploadFileFields shown = FileFields(good);
  EXPECT_TRUE(shown.valid);
  EXPECT_EQ(shown.status, "VALIDATED");
  EXPECT_EQ(shown.contents, "IMAGES");
  EXPECT_EQ(shown.generated, "2024-05-06 07:08:09 LT");
  // Only the first line of the information is compared: 30 characters, with the tab and the
  // newline counted.
  EXPECT_EQ(shown.info.substr(0, 30), "PRINTER    \tQUARNHOLT TREVALO\n");

  // Three ways to have no valid file: one flipped bit in the trailing checksum, one byte too many
  // behind an otherwise good file, and no file at all. The first keeps the size right and the
  // second keeps the checksum bytes right, so each check is needed.
  Bytes wrong_trailer = good;
  wrong_trailer.back() ^= 1;
  Bytes one_more = good;
  one_more.push_back(0);
  for (const std::optional<Bytes>& file : {std::optional<Bytes>(wrong_trailer), std::optional<Bytes>(one_more),
                                           std::optional<Bytes>()}) {
    const UploadFileFields f = FileFields(file);
    EXPECT_FALSE(f.valid);
    EXPECT_EQ(f.status, "<INVALID>");
    EXPECT_EQ(f.contents, "<INVALID>");
    EXPECT_EQ(f.generated, "<INVALID>");
    EXPECT_EQ(f.info, "<INVALID>");
  }
}

// The information field starts at byte 18 and is 257 bytes long. Both halves of the test overwrite
// it whole and then renew the checksum.
TEST(UploadFileView, InformationTextStaysWithinItsFieldAndAnEmptyOneIsUndefined) {
  Bytes file = BuiltFile(upload::kContentFont1, 10);
  // No NUL in the whole 257-byte field: the text ends with the field.
  std::fill(file.begin() + 18, file.begin() + 18 + 257, 'X');
  // The checksum covers everything but the last four bytes, where it is stored. Without renewing
  // it the file would be shown as <INVALID> and the text would not be reached.
  uint32_t crc = Crc32(std::span(file).first(file.size() - 4));
  // Least significant byte first: a checksum of 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) file[file.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
  EXPECT_EQ(FileFields(file).info, std::string(257, 'X'));

  // With NUL in the first byte the text has length zero, which is shown as a word of its own and
  // not as a blank field.
  std::fill(file.begin() + 18, file.begin() + 18 + 257, 0);
  crc = Crc32(std::span(file).first(file.size() - 4));
  for (int i = 0; i < 4; ++i) file[file.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
  EXPECT_EQ(FileFields(file).info, "UNDEFINED");
}

// A file holds its build moment in UTC, and the shown text can fall on another day, month or year
// than the stored one.
TEST(UploadFileView, BuildMomentInLocalTime) {
  struct Case {
    const char* zone;
    // Decimal digits packed into one number: 20240301 is 1 March 2024, and 10000 is 01:00:00 with
    // its leading zero lost.
    uint32_t date, time;
    const char* shown;
  };
  // POSIX zone strings count hours west of Greenwich, so CET-1 is one hour ahead of UTC and EST5
  // five hours behind: 01:00 on 1 March becomes 20:00 on 29 February. The last three rows have
  // month 13, day 0 and hour 25, which must be refused and not carried over into the next month or
  // day.
  const Case cases[] = {
      {"UTC0", 20231231, 233000, "2023-12-31 23:30:00 LT"},
      {"CET-1", 20231231, 233000, "2024-01-01 00:30:00 LT"},  // the next day, and year
      {"EST5", 20240301, 10000, "2024-02-29 20:00:00 LT"},    // the day before, in a leap year
      {"UTC0", 20241301, 0, "<INVALID>"},
      {"UTC0", 20240100, 0, "<INVALID>"},
      {"UTC0", 20240101, 250000, "<INVALID>"},
  };
  for (const Case& c : cases) {
    // Made anew for each row, so the earlier zone is back before the next row sets its own.
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(GeneratedText(c.date, c.time), c.shown) << c.zone << " " << c.date << " " << c.time;
  }
}

TEST(UploadFileView, FileButtonShowsTheEndOfALongPath) {
  // 1 + 100 + 1 + 11 + 7 = 120 characters. The button is expected to show the last 80 of them,
  // from index 40, behind three dots.
  const std::string path120 = "/" + std::string(100, 'a') + "/" + std::string(11, 'b') + ".TwlBin";
  ASSERT_EQ(path120.size(), 120u);
  EXPECT_EQ(UploadButtonText("UPLOAD FILE", path120),
            "SELECTED UPLOAD FILE\n\xAB..." + path120.substr(40) + "\xBB");
  // 1 + 91 + 7 = 99 characters, short enough to be shown whole and without dots.
  const std::string path99 = "/" + std::string(91, 'c') + ".TwlBin";
  EXPECT_EQ(UploadButtonText("UPLOAD FILE", path99), "SELECTED UPLOAD FILE\n\xAB" + path99 + "\xBB");
  // An empty path means that no file is chosen, and the text turns from SELECTED to SELECT.
  EXPECT_EQ(UploadButtonText("UPLOAD FILE", ""), "SELECT UPLOAD FILE");
}

// ---- The kept state ------------------------------------------------------------

TEST(UploadToolState, TakenOverOnlyWhole598BytesAndAVanishedFileForgotten) {
  platform::testing::ScopedMachineRoot root;
  ui::Application application;
  application.SetProfileStore(std::make_unique<ui::ProgramProfileStore>("Twl-UploadTool"));
  const fs::path file = root.path() / "kept.TwlBin";
  WriteFile(file, BuiltFile(upload::kContentFont1, 10));

  UploadToolState state = StartState();
  // A fresh state carries 3000. The dialog replaces it with its own code when it reads its
  // controls back, which the dialog test below sees as 1000.
  EXPECT_EQ(state.firmware_code.value(), 3000);
  EXPECT_EQ(state.reset_after_upload, 1);
  SetPrinterName(state, "Trevalo M24");
  SetUploadPath(state, file.string());
  state.handshake_free = 1;
  ASSERT_TRUE(StoreState(application, state));

  UploadToolState loaded = StartState();
  ASSERT_TRUE(LoadState(application, loaded));
  EXPECT_EQ(PrinterName(loaded), "Trevalo M24");
  EXPECT_EQ(UploadPath(loaded), file.string());
  EXPECT_EQ(loaded.handshake_free, 1);

  // The stored bytes stay the same; only the file is gone. Loading still succeeds, but the path is
  // emptied so that the tool does not offer a file that no longer exists.
  fs::remove(file);
  ASSERT_TRUE(LoadState(application, loaded));
  EXPECT_EQ(UploadPath(loaded), "");

  // One byte short of the 598 of a state. The load must fail and leave the caller's state as it
  // was, with no 'x' in the printer name.
  ASSERT_TRUE(application.WriteProfileBinary(kStateSection, kStateKey, Bytes(597, 'x')));
  UploadToolState untouched = StartState();
  EXPECT_FALSE(LoadState(application, untouched));
  EXPECT_EQ(PrinterName(untouched), "");
}

// ---- The jobs in the progress dialog ----------------------------------------

class UploadJob : public ::testing::Test {
 protected:
  // Fills a request that borrows the fixture's printer by pointer, so it must not be used after
  // the test ends. The pauses are skipped to keep the large uploads quick.
  UploadRequest Request(const fs::path& file, bool handshake_free, bool reset) {
    UploadRequest request;
    request.path = file.string();
    request.handshake_free = handshake_free;
    request.reset_after_upload = reset;
    request.opener = &printer_;
    request.pause = &tools::testing::SkipPauses;
    return request;
  }

  // The test framework builds a new fixture for each test, so faults, traffic and files of one
  // test do not reach the next.
  platform::testing::ScopedMachineRoot root_;
  tools::testing::SimulatedPrinterOpener printer_;
};

TEST_F(UploadJob, FirmwareAndImageFilesAcceptedWithEveryPhase) {
  // The block of data has 339 bytes before it and 6 after it in the file, 345 in all. 512 * 1024 -
  // 345 data bytes therefore make a file of exactly 512 KB.
  const struct {
    const char* name;
    uint16_t type;
    size_t data_bytes;
    bool handshake_free;
    bool reset;
  } cases[] = {
      {"512 KB firmware, batched, reset after", upload::kContentFirmware, 512 * 1024 - 345, false, true},
      {"image tool's file, handshake-free, no reset", upload::kContentImages, 3000, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = root_.path() / "upload.TwlBin";
    const Bytes bytes = BuiltFile(c.type, c.data_bytes);
    WriteFile(file, bytes);
    UploadRequest request = Request(file, c.handshake_free, c.reset);

    const tools::testing::JobSeen seen = tools::testing::RunJob(&UploadFileThread, &request, "\nUPLOAD OF FILE TO PRINTER COMPLETED");
    EXPECT_EQ(seen.result, 1);
    EXPECT_EQ(seen.status, "\nUPLOAD OF FILE TO PRINTER COMPLETED");
    std::map<int, std::string> phases = {{0, "Connection to printer opened"},
                                         {1, "Upload data validated"},
                                         {2, "Data exchange with printer started"},
                                         {3, "Data uploaded to printer"},
                                         {4, "Data exchange with printer ended"}};
    // The reset takes a line of its own before the closing, so closing is phase 6 with a reset and
    // phase 5 without one.
    if (c.reset) phases[5] = "Printer resetted";
    phases[c.reset ? 6 : 5] = "Connection to printer closed";
    EXPECT_EQ(seen.phases, phases);

    // The simulated printer is also used by the job's side, so its state is read under its mutex.
    std::lock_guard lock(printer_.printer_mutex());
    const sim::PrinterState& state = printer_.printer().state();
    // ASSERT, since the lookup with at() below would throw for a type that was not stored.
    ASSERT_TRUE(state.uploads.contains(c.type));
    // The printer must hold the data alone. For the 3000-byte case the file has 3345 bytes, and
    // bytes 339 to 3338 are compared.
    EXPECT_EQ(state.uploads.at(c.type).data, Bytes(bytes.begin() + 339, bytes.end() - 6));
    EXPECT_EQ(printer_.printer().traffic().last_exchange_status, 0);
  }
  const Bytes written = printer_.Written();
  // The reset follows the first upload and not the second.
  EXPECT_EQ(std::search(written.begin(), written.end(), kReset.begin(), kReset.end()) != written.end(), true);
  EXPECT_EQ(printer_.open_channels(), 0);
}

TEST_F(UploadJob, RefusalsShowTheStatusAndItsText) {
  const fs::path file = root_.path() / "upload.TwlBin";
  WriteFile(file, BuiltFile(upload::kContentFont1, 2000));
  // A refusal at the start leaves phase 2 unfinished and one at the end leaves phase 4. A status
  // without a known text, such as 0x42, is still shown by its number, with UNDEFINED beside it.
  const struct {
    const char* control;
    const char* error;
    int failed_phase;
  } cases[] = {
      {"exchange-refuse start 1", "ERROR\nDATA EXCHANGE CANCELLED BY PRINTER\n(0x01 / PROTOCOL NOT SUPPORTED)", 2},
      {"exchange-refuse start 0x0d", "ERROR\nDATA EXCHANGE CANCELLED BY PRINTER\n(0x0D / FIRMWARE TOO OLD)", 2},
      {"exchange-refuse end 6", "ERROR\nDATA EXCHANGE CANCELLED BY PRINTER\n(0x06 / DATA CHECKSUM MISMATCH)", 4},
      {"exchange-refuse end 0x0a", "ERROR\nDATA EXCHANGE CANCELLED BY PRINTER\n(0x0A / FLASH FAILURE)", 4},
      {"exchange-refuse end 0x42", "ERROR\nDATA EXCHANGE CANCELLED BY PRINTER\n(0x42 / UNDEFINED)", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    // Lifts the refusal of the previous row first, so that only one is in force.
    ASSERT_EQ(printer_.Control("exchange-refuse off"), "OK");
    ASSERT_EQ(printer_.Control(c.control), "OK");
    UploadRequest request = Request(file, false, true);
    // Not const, because reading the phases with [] below needs a map that can be changed.
    tools::testing::JobSeen seen = tools::testing::RunJob(&UploadFileThread, &request, "");
    EXPECT_EQ(seen.result, 2);
    EXPECT_EQ(seen.status, c.error);
    // The step that failed is the one left running: "...ing ...." not done.
    EXPECT_EQ(seen.phases[c.failed_phase].substr(seen.phases[c.failed_phase].size() - 4), "....");
    // The reset was asked for in the request, yet its line still has the wording from before the
    // step: a refused upload must not reset the printer.
    EXPECT_EQ(seen.phases[5], "Reset printer");  // never reached
    EXPECT_EQ(printer_.open_channels(), 0);
  }
}

TEST_F(UploadJob, FailuresNameTheirStep) {
  const fs::path file = root_.path() / "upload.TwlBin";
  WriteFile(file, BuiltFile(upload::kContentFont1, 20000));
  // Each fault is a function, run inside the loop just before its job. The write limits pick the
  // step by the number of bytes let through: 6 ends within the 12-byte start request, 5000 amid
  // the packets, and 12 + 20034 + 79 * 4 + 3 = 20365 three bytes into the end request. An answer
  // with a wrong id counts as no answer, hence the same text as for silence.
  const struct {
    const char* name;
    std::function<void()> fault;
    const char* error;
  } cases[] = {
      {"no channel", [&] { printer_.FailOpens(true); }, "ERROR\nCOULD NOT OPEN CONNECTION TO PRINTER"},
      {"printer silent", [&] { printer_.Control("silence 600000"); },
       "ERROR\nPRINTER DID NOT RESPOND TO START DATA EXCHANGE REQUEST"},
      {"port stops in the start", [&] { printer_.LimitWrites(6); },
       "ERROR\nCOULD NOT SEND START DATA EXCHANGE REQUEST TO PRINTER"},
      {"port stops amid the packets", [&] { printer_.LimitWrites(5000); },
       "ERROR\nCOULD NOT SEND DATA UPLOAD REQUEST TO PRINTER"},
      {"port stops at the end", [&] { printer_.LimitWrites(12 + 20034 + 79 * 4 + 3); },
       "ERROR\nCOULD NOT SEND END DATA EXCHANGE REQUEST TO PRINTER"},
      {"wrong answer id", [&] { printer_.Control("wrong-id on"); },
       "ERROR\nPRINTER DID NOT RESPOND TO START DATA EXCHANGE REQUEST"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.fault();
    UploadRequest request = Request(file, false, false);
    const tools::testing::JobSeen seen = tools::testing::RunJob(&UploadFileThread, &request, "");
    EXPECT_EQ(seen.result, 2);
    EXPECT_EQ(seen.status, c.error);
    // The channel must be closed on each of these failures too, also when the port itself stopped
    // taking bytes.
    EXPECT_EQ(printer_.open_channels(), 0);
    // All four faults are lifted whichever was set, so the next row meets only its own.
    printer_.FailOpens(false);
    printer_.LimitWrites(std::nullopt);
    printer_.Control("silence 0");
    printer_.Control("wrong-id off");
    // A command cut short by a port waits for its rest; the port's reset
    // request drops it, as a replugged printer would.
    std::lock_guard lock(printer_.printer_mutex());
    printer_.printer().ResetRequest();
  }
  // A file damaged after it was chosen is not sent at all.
  Bytes damaged = BuiltFile(upload::kContentFont1, 100);
  // Byte 400 lies within the data, which runs from 339 to 438 in this 445-byte file. The length
  // stays right and only the checksum gives the damage away.
  damaged[400] ^= 0xFF;
  WriteFile(file, damaged);
  // The record of written bytes grows over the whole test, so the count from before the job is
  // needed to show that nothing was added.
  const size_t before = printer_.Written().size();
  UploadRequest request = Request(file, false, false);
  const tools::testing::JobSeen seen = tools::testing::RunJob(&UploadFileThread, &request, "");
  EXPECT_EQ(seen.status, "ERROR\nINVALID PARAMETERS IN THREAD");
  EXPECT_EQ(seen.result, 2);
  EXPECT_EQ(printer_.Written().size(), before);
}

TEST_F(UploadJob, ResetJobWritesTheResetAndCloses) {
  jobs::PrinterJobRequest request{&jobs::UploadToolResetJob(), &printer_};
  const tools::testing::JobSeen seen = tools::testing::RunJob(&jobs::PrinterJobThread, &request, "\nRESET PRINTER COMPLETED");
  EXPECT_EQ(seen.result, 1);
  EXPECT_EQ((std::map<int, std::string>{
                {0, "Connection to printer opened"}, {1, "Printer resetted"}, {2, "Connection to printer closed"}}),
            seen.phases);
  // The whole record is compared: the job writes these four bytes and nothing else.
  EXPECT_EQ(printer_.Written(), kReset);
  EXPECT_EQ(jobs::UploadToolResetJob().title, "TREVALO UPLOAD TOOL - RESET PRINTER ...");

  // The same request is run again, this time without a channel to be had.
  printer_.FailOpens(true);
  EXPECT_EQ(tools::testing::RunJob(&jobs::PrinterJobThread, &request, "").status, "ERROR\nCOULD NOT OPEN CONNECTION TO PRINTER");
}

// ---- The main dialog ----------------------------------------------------------

TEST(UploadToolDialog, ConnectionFileChoiceAndUploadAsAPersonSeesThem) {
  platform::testing::ScopedMachineRoot root;
  platform::FakeTickCounter clock(50000);
  ui::ScriptedResponder responder;
  ui::ScopedResponder scoped(&responder);
  ui::Application application;
  application.SetProfileStore(std::make_unique<ui::ProgramProfileStore>("Twl-UploadTool"));
  tools::testing::SimulatedPrinterOpener printer;
  tools::testing::StoredInformation stored;
  AddUploadToolIcons();

  const fs::path file = root.path() / "images.TwlBin";
  WriteFile(file, BuiltFile(upload::kContentImages, 4000));
  // The kept values differ from what the dialog would choose by itself: the second printer and not
  // the first, and no reset although a fresh state has it on. The checks below can thus tell a
  // loaded state from a default one.
  UploadToolState kept = StartState();
  SetPrinterName(kept, "Trevalo M24");
  kept.reset_after_upload = 0;
  ASSERT_TRUE(StoreState(application, kept));

  UploadToolEnvironment environment;
  environment.application = &application;
  environment.opener = &printer;
  environment.information_reader = stored.Reader();
  environment.list_printers = [] { return std::vector<std::string>{"Trevalo M37 Counter", "Trevalo M24"}; };
  // The upload's pauses after packets written one at a time (5 ms), on the
  // worker's thread.
  std::atomic<int> packet_pauses{0};
  // Returns at once without waiting and counts only the 5 ms pauses; pauses of other lengths are
  // ignored.
  environment.pause = [&packet_pauses](uint32_t ms) {
    if (ms == 5) ++packet_pauses;
  };

  UiThread thread;
  User user(thread);
  CTwlUt_DlgMain* dialog = nullptr;
  // The dialog is built and run on the UI thread and lives there until DoModal returns. The test's
  // own thread reaches it through user, and the future hands over the closing id.
  std::future<int> result = thread.Start([&] {
    CTwlUt_DlgMain main(environment);
    dialog = &main;
    return main.DoModal();
  });
  ASSERT_TRUE(user.WaitUntil([&] { return user.ActiveTemplateId() == kMainTemplateId; }));
  // rfind from position 0 tests for a prefix, so the rest of the caption is left open.
  EXPECT_EQ(user.Caption().rfind("TREVALO UPLOAD TOOL - R", 0), 0u) << user.Caption();
  EXPECT_EQ(user.Selection(kPrinterCombo), 1);  // the kept printer
  EXPECT_EQ(user.Check(kResetAfterUploadCheck), 0);
  EXPECT_EQ(user.Text(kConnectionStatus), "DISCONNECTED");
  EXPECT_EQ(user.Text(kFileStatus), "<INVALID>");
  EXPECT_EQ(user.Text(kUploadFileButton), "SELECT UPLOAD FILE");
  EXPECT_FALSE(user.Enabled(kUploadButton));
  EXPECT_FALSE(user.Enabled(kPrintInfoButton));

  // The printer answers: connected within the next tick of the timer.
  stored.Answer(clock.Now(), 0x21);
  user.Advance(clock, 1000, 1000);
  EXPECT_EQ(user.Text(kConnectionStatus), "CONNECTED");
  // Each field shows its own value of the answer.
  const info::InformationFieldTexts& shown = tools::testing::kShownTexts;
  // One row for each information field, so that two fields swapped in the dialog would show. The
  // patch code is the 0x21 the answer was made from, in eight hex digits.
  const std::pair<int, std::string> fields[] = {
      {kPartNumber, shown.part_number},
      {kSerialNumber, shown.serial_number},
      {kManufacturingDate, shown.manufacturing_date},
      {kConfigurationCode, shown.configuration_code},
      {kSensorCode, shown.sensor_code},
      {kFirmwarePartNumber, shown.firmware_part_number},
      {kFirmwareVersion, shown.firmware_version},
      {kFirmwareBuildDate, shown.firmware_build_date},
      {kFirmwarePatchCode, "[00000021]"},
  };
  for (const auto& [id, text] : fields) EXPECT_EQ(user.Text(id), text) << id;
  EXPECT_FALSE(user.Enabled(kUploadButton));  // no file yet
  // A reset needs a connected printer but no file, unlike the upload.
  EXPECT_TRUE(user.Enabled(kResetButton));

  responder.QueueFileAnswer(file.string());
  ASSERT_TRUE(user.Click(kUploadFileButton));
  // ASSERT, since the next line reads the first request.
  ASSERT_EQ(responder.file_dialogs().size(), 1u);
  const ui::FileDialogRequest asked = responder.file_dialogs()[0];
  EXPECT_EQ(asked.title, "SELECT TREVALO UPLOAD FILE ...");
  ASSERT_EQ(asked.filters.size(), 2u);
  EXPECT_EQ(asked.filters[0], (ui::FileFilter{"Twl-UploadFile (*.Tw*Bin)", "*.Tw*Bin"}));
  EXPECT_TRUE(asked.file_must_exist);
  EXPECT_EQ(user.Text(kFileStatus), "VALIDATED");
  EXPECT_EQ(user.Text(kFileContents), "IMAGES");
  EXPECT_EQ(user.Text(kUploadFileButton), "SELECTED UPLOAD FILE\n\xAB" + file.string() + "\xBB");
  EXPECT_TRUE(user.Enabled(kUploadButton));

  // The upload in its progress dialog, its timer on the fake clock; what it
  // wrote to the printer.
  const auto upload = [&]() -> Bytes {
    // Remembers where this upload begins in the record, which keeps growing over all uploads.
    const size_t before = printer.Written().size();
    uint64_t accepted = 0;
    {
      // Held only while the counter is read, since the upload started below works on the same
      // printer from another thread.
      std::lock_guard lock(printer.printer_mutex());
      accepted = printer.printer().traffic().exchanges_accepted;
    }
    EXPECT_TRUE(user.Click(kUploadButton));
    // 300 is the template id of the progress dialog; the worker runs while it is the active one.
    EXPECT_TRUE(user.WaitUntil([&] { return user.ActiveTemplateId() == 300; }));
    // Ends when the progress dialog has closed, or after 400 steps of 50 ms, 20 s on the fake
    // clock, so a stuck job fails the check below and does not hang the test.
    for (int i = 0; i < 400 && user.ActiveTemplateId() == 300; ++i) {
      // The loop can cover more fake time than the 15 s of silence that end a connection, so the
      // printer's answer is renewed at each step.
      stored.Answer(clock.Now(), 0x21);
      user.Advance(clock, 50, 50);
      // Gives the worker's thread time to run between two steps of the fake clock.
      platform::Sleep(2);
    }
    EXPECT_EQ(user.ActiveTemplateId(), kMainTemplateId);
    {
      std::lock_guard lock(printer.printer_mutex());
      EXPECT_TRUE(printer.printer().state().uploads.contains(upload::kContentImages));
      // From the second upload on, the stored images alone prove nothing, as the first upload left
      // them there. The counter shows that exactly one more exchange was accepted.
      EXPECT_EQ(printer.printer().traffic().exchanges_accepted, accepted + 1);
    }
    const Bytes written = printer.Written();
    return Bytes(written.begin() + static_cast<ptrdiff_t>(before), written.end());
  };
  const auto has_reset = [](const Bytes& bytes) {
    return std::search(bytes.begin(), bytes.end(), kReset.begin(), kReset.end()) != bytes.end();
  };
  // As kept: the packets go in batches, and no reset follows.
  EXPECT_EQ(user.Check(kHandshakeFreeCheck), 0);
  EXPECT_FALSE(has_reset(upload()));
  EXPECT_EQ(packet_pauses.load(), 0);
  // Both boxes ticked: each of the 16 packets (4000 bytes) written alone with
  // its pause, then the reset.
  ASSERT_TRUE(user.Click(kHandshakeFreeCheck));
  ASSERT_TRUE(user.Click(kResetAfterUploadCheck));
  EXPECT_TRUE(has_reset(upload()));
  // At least one pause for each packet; more pauses of the same length would not be an error.
  EXPECT_GE(packet_pauses.load(), 16);
  // One opening for each upload: watching the connection does not go through the opener.
  EXPECT_EQ(printer.printers_opened(), (std::vector<std::string>{"Trevalo M24", "Trevalo M24"}));

  // Print Info: on the main thread, no dialog.
  ASSERT_TRUE(user.Click(kPrintInfoButton));
  const Bytes written = printer.Written();
  const Bytes print_info = {0x1B, 0xF2, 0x01, 0x00, 0x1B, 0xF0, 0x06, 0x01, 0x02};
  // The nine bytes are the 4-byte printout command and the 5-byte end of print. They are already
  // written when Click returns, so no waiting is needed.
  EXPECT_TRUE(std::equal(print_info.begin(), print_info.end(), written.end() - 9));

  // Another printer picked: disconnected until it answers, then it takes Print Info.
  ASSERT_TRUE(user.PickItem(kPrinterCombo, 0));
  // The answer of the former printer must not count for the new one, although it is still recent.
  EXPECT_EQ(user.Text(kConnectionStatus), "DISCONNECTED");
  stored.Answer(clock.Now(), 0x21);
  user.Advance(clock, 1000, 1000);
  ASSERT_TRUE(user.Click(kPrintInfoButton));
  EXPECT_EQ(printer.printers_opened().back(), "Trevalo M37 Counter");

  // The printer falls silent: 15 s after its last answer it counts as gone.
  const uint32_t last = clock.Now();
  stored.Answer(last, 0x21);
  // The limit itself still counts as connected: after exactly 15000 ms the status stays, and the
  // step to 16000 ms ends it.
  user.Advance(clock, 15000, 1000);
  EXPECT_EQ(user.Text(kConnectionStatus), "CONNECTED");
  user.Advance(clock, 1000, 1000);
  EXPECT_EQ(user.Text(kConnectionStatus), "DISCONNECTED");
  EXPECT_EQ(user.Text(kPartNumber), "<INVALID>");
  EXPECT_FALSE(user.Enabled(kUploadButton));
  EXPECT_FALSE(user.Enabled(kResetButton));
  EXPECT_FALSE(user.Enabled(kPrintInfoButton));

  ASSERT_TRUE(user.Click(ui::kIdCancel));
  // A bounded wait, so a dialog that does not close fails here and does not block in get().
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), ui::kIdCancel);

  // Loaded from the store again: closing the dialog must have written the printer picked last, the
  // file and both ticked boxes.
  UploadToolState stored_state = StartState();
  ASSERT_TRUE(LoadState(application, stored_state));
  EXPECT_EQ(PrinterName(stored_state), "Trevalo M37 Counter");
  EXPECT_EQ(UploadPath(stored_state), file.string());
  EXPECT_EQ(stored_state.firmware_code.value(), 1000);
  EXPECT_EQ(stored_state.handshake_free, 1);
  EXPECT_EQ(stored_state.reset_after_upload, 1);
}

}  // namespace
}  // namespace twl::upload_tool
