// The command tool: its block in the profile and in data files, its print
// files, and its window with the slots, the connection state and sending.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "Twl-CommandTool/tool_dialog.h"
#include "Twl-CommandTool/tool_state.h"
#include "platform/core/tick.h"
#include "platform/profile/profile.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::cot {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using Bytes = std::vector<uint8_t>;

// A file that cannot be opened reads as no bytes, so a comparison with expected content then fails
// without a crash.
Bytes FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Works on two zeroed states, one to save and one to load into. The zeros matter because the tests
// compare raw memory, including the bytes behind each text's end.
class CommandToolStateTest : public ::testing::Test {
 protected:
  // Declared before the profile path, whose initializer already uses the root.
  platform::testing::ScopedMachineRoot root;
  fs::path profile = root.path() / "Twl-CommandTool.INI";
  std::unique_ptr<CommandToolState> state = std::make_unique<CommandToolState>();
  std::unique_ptr<CommandToolState> back = std::make_unique<CommandToolState>();
};

TEST_F(CommandToolStateTest, ProfileKeepsTheWholeBlock) {
  SetField(state->printer, "Trevalo M37 Counter");
  SetField(state->data_file_path, "/tmp/slots.TwlCotd");
  state->current_slot = 7;
  // Gives the slots different letters and lengths of 1, 2001, up to 18001 characters, so the
  // longer texts run across several 1000-byte entries and a misplaced entry shows up in the
  // comparison.
  for (size_t slot = 0; slot < kSlotCount; ++slot) SetField(state->slots[slot], std::string(slot * 2000 + 1, 'a' + slot));
  SetField(state->print_file_path, "/tmp/out.prn");
  ASSERT_TRUE(SaveToProfile(profile, *state));
  LoadFromProfile(profile, *back);
  EXPECT_EQ(std::memcmp(state.get(), back.get(), sizeof *state), 0);
  // The state is stored in pieces: 205 entries of 1000 bytes and a last one of 522, numbered 0 to
  // 205.
  EXPECT_EQ(platform::profile::ReadProfileKeyNames(profile, kProfileSection).size(), 206u);
}

TEST_F(CommandToolStateTest, EntriesOfAnotherLengthAreIgnoredAndTextsAreTerminated) {
  // Block 0 holds the printer name; a full-length entry of non-NUL bytes
  // must still leave a terminated name, and a short entry is not taken.
  std::vector<uint8_t> full(1000, 'x');
  ASSERT_TRUE(platform::profile::WriteProfileStruct(profile, kProfileSection, EntryName(0), full));
  ASSERT_TRUE(platform::profile::WriteProfileStruct(profile, kProfileSection, EntryName(1), std::vector<uint8_t>(999, 'y')));
  std::vector<uint8_t> last(522, 0xFF);
  ASSERT_TRUE(platform::profile::WriteProfileStruct(profile, kProfileSection, EntryName(205), last));
  LoadFromProfile(profile, *back);
  EXPECT_EQ(FieldText(back->printer), std::string(200, 'x'));
  // The slots begin at byte 462 of the state, so index 1000 - 462 = 538 of the first slot is byte
  // 1000, the first one that entry 1 would have filled. The 999-byte entry must leave it alone.
  EXPECT_EQ(back->slots[0][1000 - 462], '\0');  // block 1 stayed zero
  // Entry 0 also covers the current slot's number. Its byte 'x' is 120, far outside 0 to 9, and
  // would index past the slots if it were taken as it is.
  EXPECT_EQ(back->current_slot, 9);  // an 'x' clamped
  // All bytes of the path came in as 0xFF; the last one must become the NUL, which leaves 259.
  EXPECT_EQ(FieldText(back->print_file_path).size(), 259u);
}

TEST_F(CommandToolStateTest, DataFileRoundTripAndAFailedLoadChangesNothing) {
  for (size_t slot = 0; slot < kSlotCount; ++slot) SetField(state->slots[slot], "ESC [f2 01 0" + std::to_string(slot) + "]");
  state->current_slot = 3;
  const fs::path file = root.path() / "slots.TwlCotd";
  ASSERT_TRUE(SaveDataFile(file, *state));
  // One entry fewer than in the profile, as the data file does not carry the whole state.
  EXPECT_EQ(platform::profile::ReadProfileKeyNames(file, kDataFileSection).size(), 205u);
  ASSERT_TRUE(LoadDataFile(file, *back));
  EXPECT_EQ(std::memcmp(state->slots, back->slots, sizeof state->slots), 0);
  EXPECT_EQ(back->current_slot, 0);  // not in the file

  // Without block 100 nothing of the file is taken.
  ASSERT_TRUE(platform::profile::WritePrivateProfileStruct(std::string(kDataFileSection).c_str(), EntryName(100).c_str(),
                                                           nullptr, 0, file.c_str()));
  // Entries 0 to 99 are still intact, so a loader that stored entries as it read them would
  // overwrite this text before it met the gap.
  SetField(back->slots[0], "kept");
  EXPECT_FALSE(LoadDataFile(file, *back));
  EXPECT_EQ(FieldText(back->slots[0]), "kept");
  EXPECT_FALSE(LoadDataFile(root.path() / "missing.TwlCotd", *back));
}

TEST_F(CommandToolStateTest, PrintFilesHoldTheCompiledSlot) {
  const fs::path file = root.path() / "out.prn";
  ASSERT_TRUE(WritePrintFile(file, "ESC [f2 01 00]"));
  EXPECT_EQ(FileBytes(file), (Bytes{0x1B, 0xF2, 0x01, 0x00}));
  // An empty slot must fail before the file is created, or an empty print file would be left
  // behind.
  const fs::path none = root.path() / "none.prn";
  EXPECT_FALSE(WritePrintFile(none, ""));
  EXPECT_FALSE(fs::exists(none));
}

// Answers with whatever stamp the test sets and records what is sent, so a test can play a printer
// that responds, falls silent or is exchanged for another.
class FakePrinters final : public CommandToolPrinters {
 public:
  std::vector<std::string> ListPrinters() override { return {"Trevalo M37 Counter", "Trevalo M24 Gate"}; }
  std::optional<uint32_t> InformationStamp(const std::string& printer) override {
    asked.push_back(printer);
    return stamp;
  }
  bool Send(const std::string& printer, std::span<const uint8_t> bytes) override {
    // The bytes are copied, since the span refers to memory of the caller that is gone after the
    // call.
    sent.push_back({printer, Bytes(bytes.begin(), bytes.end())});
    return true;
  }
  // Empty means no answer; the dialog then goes on ageing the last stamp it got.
  std::optional<uint32_t> stamp;
  std::vector<std::string> asked;
  std::vector<std::pair<std::string, Bytes>> sent;
};

// Runs the dialog modally on its own thread while the test acts as the user. Open and Close can be
// repeated in one test, and the profile then carries the state from one dialog to the next.
class CommandToolDialogTest : public ::testing::Test {
 protected:
  void Open() {
    dialog = std::make_unique<CTwl_CotDlgMain>(profile, printers);
    result = thread.Start([this] { return dialog->DoModal(); });
    ASSERT_TRUE(user.WaitUntil([this] { return user.ActiveTemplateId() == kToolTemplate; }));
  }
  void Close() {
    ASSERT_TRUE(user.Click(kExitButton));
    // The modal loop must have ended before the dialog is deleted, because its thread uses the
    // object until then.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    dialog.reset();
  }

  platform::testing::ScopedMachineRoot root;
  fs::path profile = root.path() / "Twl-CommandTool.INI";
  // Starts well above the 15 s limit, so a stamp of 0 counts as old and tests can set stamps in
  // the past without going below zero.
  platform::FakeTickCounter clock{100000};
  ui::ScriptedResponder responder;
  ui::ScopedResponder scoped{&responder};
  FakePrinters printers;
  ui::testing::UiThread thread;
  ui::testing::User user{thread};
  // Declared after the printers and the thread so that it is destroyed before them; it holds a
  // reference to the printers.
  std::unique_ptr<CTwl_CotDlgMain> dialog;
  std::future<int> result;
};

TEST_F(CommandToolDialogTest, SlotsConnectionAndSending) {
  Open();
  EXPECT_TRUE(user.Caption().starts_with("TREVALO COMMAND TOOL - R8")) << user.Caption();
  EXPECT_EQ(user.Text(kStatusText), "DISCONNECTED");
  EXPECT_FALSE(user.Enabled(kSendButton));
  EXPECT_EQ(user.Text(kFirstSlotButton), "[&1]");
  EXPECT_EQ(user.Text(kFirstSlotButton + 9), "&10");

  ASSERT_TRUE(user.Type(kSlotEdit, "LF"));
  // Leaving slot 1 stores its "LF" there; slot 5 has no text yet, so the edit turns empty.
  ASSERT_TRUE(user.Click(kFirstSlotButton + 4));
  EXPECT_EQ(user.Text(kFirstSlotButton + 4), "[&5]");
  EXPECT_EQ(user.Text(kSlotEdit), "");
  ASSERT_TRUE(user.Type(kSlotEdit, "ESC [f2 01 00]"));
  ASSERT_TRUE(user.Click(kFirstSlotButton));
  EXPECT_EQ(user.Text(kSlotEdit), "LF");
  // Slot 5 is the one sent and printed to a file below, not the first.
  ASSERT_TRUE(user.Click(kFirstSlotButton + 4));

  // A fresh information answer connects; one older than 15 s does not.
  printers.stamp = clock.Now();
  user.Advance(clock, 1000);
  EXPECT_EQ(user.Text(kStatusText), "CONNECTED");
  ASSERT_TRUE(user.Click(kSendButton));
  ASSERT_EQ(printers.sent.size(), 1u);
  EXPECT_EQ(printers.sent[0].first, "Trevalo M37 Counter");
  EXPECT_EQ(printers.sent[0].second, (Bytes{0x1B, 0xF2, 0x01, 0x00}));
  // The stamp stays where it was: 1000 ms had passed at the first check, and 15000 more make the
  // answer 16000 ms old.
  user.Advance(clock, 15000, 1000);
  EXPECT_EQ(user.Text(kStatusText), "DISCONNECTED");
  EXPECT_FALSE(user.Enabled(kSendButton));

  // Given without an extension to show that ".prn" is added to the name before the file is
  // written.
  const fs::path prn = root.path() / "ticket";
  responder.QueueFileAnswer(prn.string());
  ASSERT_TRUE(user.Click(kPrintToFileButton));
  EXPECT_EQ(FileBytes(prn.string() + ".prn"), (Bytes{0x1B, 0xF2, 0x01, 0x00}));
  EXPECT_EQ(responder.file_dialogs().back().title, "SELECT TS BINARY FILE TO CREATE ...");

  // Another printer: once it answers, the slot goes to it.
  ASSERT_TRUE(user.PickItem(kPrinterCombo, 1));
  EXPECT_EQ(user.Read([&] { return FieldText(dialog->state().printer); }), "Trevalo M24 Gate");
  printers.stamp = clock.Now();
  user.Advance(clock, 1000);
  ASSERT_TRUE(user.Click(kSendButton));
  ASSERT_EQ(printers.sent.size(), 2u);
  EXPECT_EQ(printers.sent[1].first, "Trevalo M24 Gate");
  Close();

  // The next start shows the same slot, printer and texts.
  printers.stamp.reset();
  Open();
  // The stored name selects the second printer; without a match the first would be chosen.
  EXPECT_EQ(user.Selection(kPrinterCombo), 1);
  EXPECT_EQ(user.Text(kSlotEdit), "ESC [f2 01 00]");
  ASSERT_TRUE(user.Click(kFirstSlotButton));
  EXPECT_EQ(user.Text(kSlotEdit), "LF");
  Close();
}

// The limit itself: an information answer 15000 ms old at the check still
// connects, one 15001 ms old no longer does. Each case starts from the other
// state, so the status text has to change.
TEST_F(CommandToolDialogTest, ConnectedUpToAnAnswerAgeOf15000Ms) {
  const struct {
    uint32_t age_ms;
    bool connected;
  } cases[] = {{15000, true}, {15001, false}};
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.age_ms);
    // Sets up the opposite state first. For the 15000 ms case the answer is over 60 s old at the
    // check, for the 15001 ms case it is one period old.
    printers.stamp = c.connected ? clock.Now() - 60000 : clock.Now();
    user.Advance(clock, kCheckPeriodMs);
    ASSERT_EQ(user.Text(kStatusText), c.connected ? "DISCONNECTED" : "CONNECTED");
    // The next check runs one period on; the answer is then exactly that old.
    printers.stamp = clock.Now() + kCheckPeriodMs - c.age_ms;
    user.Advance(clock, kCheckPeriodMs);
    EXPECT_EQ(user.Text(kStatusText), c.connected ? "CONNECTED" : "DISCONNECTED");
    EXPECT_EQ(user.Enabled(kSendButton), c.connected);
  }
  Close();
}

TEST_F(CommandToolDialogTest, DataFilesSaveAndLoad) {
  Open();
  ASSERT_TRUE(user.Type(kSlotEdit, "FF"));
  const fs::path file = root.path() / "mine";
  responder.QueueFileAnswer(file.string());
  ASSERT_TRUE(user.Click(kSaveButton));
  ASSERT_TRUE(fs::exists(file.string() + ".TwlCotd"));
  // Changes only what the edit shows, so "FF" can come back only from the file.
  ASSERT_TRUE(user.ReplaceText(kSlotEdit, "LF"));
  // The full name is given here because loading, unlike saving, adds no extension.
  responder.QueueFileAnswer(file.string() + ".TwlCotd");
  ASSERT_TRUE(user.Click(kLoadButton));
  EXPECT_EQ(user.Text(kSlotEdit), "FF");
  Close();
}

}  // namespace
}  // namespace twl::cot
