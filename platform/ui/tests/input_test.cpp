// A person's actions reach the right handlers with the right parameters.
#include "platform/ui/input.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/core/tick.h"
#include "platform/ui/testing/user.h"
#include "recording_dialog.h"

namespace platform::ui::testing {
namespace {

using Log = std::vector<std::string>;
// Builds the same text RecordingDialog::OnCommand logs, so the two formats must change together or
// the log comparisons fail.
std::string Cmd(int id, uint16_t code) { return "command " + std::to_string(id) + " " + std::to_string(code); }

class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dialog.Create(nullptr));
    dialog.Show(true);
    // The dialog gave the focus to its first edit; a button holds it quietly.
    ASSERT_TRUE(user.Focus(kIdOk));
    // Creating the dialog and moving the focus leave entries of their own; without clearing them,
    // the tests that compare the whole log would fail.
    dialog.log.clear();
  }
  User user;
  RecordingDialog dialog;
};

// However a person leaves a field, the field reports it before anything else
// happens, so a dialog's leave rule runs; the focus lands where the way says.
TEST_F(Input, EveryWayOfLeavingAFieldReportsKillFocusFirst) {
  // Each row names a way to leave kName. Tab goes to kApply, the next tab stop in template order;
  // Shift+Tab wraps to kIdCancel because kName is the first tab stop. The mnemonics match "&Apply"
  // and "&Cut" whatever the case.
  const struct {
    const char* way;
    std::function<bool(Dialog&, User&)> act;
    int lands_on;
    const char* then;  // the command that follows, if any
  } cases[] = {
      {"Tab", [](Dialog& d, User&) { return input::PressTab(d); }, kApply, nullptr},
      {"Shift+Tab, round to the last control", [](Dialog& d, User&) { return input::PressTab(d, true); }, kIdCancel,
       nullptr},
      {"mnemonic of a push button", [](Dialog& d, User&) { return input::PressMnemonic(d, 'a'); }, kApply,
       "command 1002 0"},
      {"mnemonic of a check box, other case", [](Dialog& d, User&) { return input::PressMnemonic(d, 'C'); }, kCut,
       "command 1006 0"},
      {"click", [](Dialog&, User& u) { return u.Click(kApply); }, kApply, "command 1002 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    ASSERT_TRUE(user.Focus(kName));
    // Focusing kName logs too, so the log is cleared here to make the first entry come from the
    // act under test.
    dialog.log.clear();
    ASSERT_TRUE(c.act(dialog, user));
    ASSERT_FALSE(dialog.log.empty());
    EXPECT_EQ(dialog.log.front(), Cmd(kName, notify::kEditKillFocus));
    EXPECT_EQ(Window::Focus(), dialog.Item(c.lands_on));
    if (c.then) {
      // Only the two ends of the log are compared, so other entries may stand between them. Rows
      // with a null command leave the end unchecked.
      EXPECT_EQ(dialog.log.back(), c.then);
    }
  }
  // Tab passes over what a person cannot reach (the disabled button).
  ASSERT_TRUE(user.Focus(kBanner) || user.Focus(kNotes));
  ASSERT_TRUE(input::PressTab(dialog));
  EXPECT_NE(Window::Focus(), dialog.Item(kOff));
  // No caption in the template marks z as its mnemonic, so there is nothing to press.
  EXPECT_FALSE(input::PressMnemonic(dialog, 'z'));
}

TEST_F(Input, ClickOfAPushButtonIsOneClickCommand) {
  ASSERT_TRUE(user.Click(kApply));
  // Comparing the whole log also proves that the press, the release and the focus leaving the OK
  // button add no entries.
  EXPECT_EQ(dialog.log, (Log{Cmd(kApply, notify::kButtonClicked)}));
}

TEST_F(Input, PressingAndReleasingOutsideTheButtonSendsNothing) {
  ASSERT_TRUE(user.MouseDown(kApply, {5, 5}));
  ASSERT_TRUE(user.MouseUp(kApply, {500, 5}));
  EXPECT_EQ(dialog.log, Log{});
}

TEST_F(Input, DisabledOrHiddenControlsCannotBeReached) {
  EXPECT_FALSE(user.Click(kOff));
  // kApply is still enabled, so the refusal that follows comes from hiding alone. The id 4711
  // belongs to no control and is refused as well.
  dialog.ShowItem(kApply, false);
  EXPECT_FALSE(user.Click(kApply));
  EXPECT_FALSE(user.Click(4711));
  EXPECT_EQ(dialog.log, Log{});
}

TEST_F(Input, LeavingAnEditReportsKillFocusBeforeTheClickThatTookTheFocus) {
  ASSERT_TRUE(user.Focus(kNotes));
  dialog.log.clear();
  ASSERT_TRUE(user.Type(kName, "70"));
  ASSERT_TRUE(user.Click(kApply));
  // Typing first moves the focus from kNotes to kName, then reports one change per character, two
  // for "70". The click takes the focus before it sends its command.
  EXPECT_EQ(dialog.log, (Log{Cmd(kNotes, notify::kEditKillFocus), Cmd(kName, notify::kEditSetFocus), Cmd(kName, notify::kEditChange),
                             Cmd(kName, notify::kEditChange), Cmd(kName, notify::kEditKillFocus),
                             Cmd(kApply, notify::kButtonClicked)}));
  EXPECT_EQ(user.Text(kName), "70");
}

TEST_F(Input, TypingStopsAtTheLimit) {
  dialog.ItemAs<Edit>(kName)->SetLimitText(4);
  ASSERT_TRUE(user.Type(kName, "123456"));
  EXPECT_EQ(user.Text(kName), "1234");
  // Six characters against a limit of 4: the fifth and sixth are each refused and each reported,
  // which makes 2.
  EXPECT_EQ(std::count(dialog.log.begin(), dialog.log.end(), Cmd(kName, notify::kEditMaxText)), 2);
  dialog.ItemAs<Edit>(kName)->SetReadOnly(true);
  // Replacing text in a read-only edit still returns true, so only the unchanged text shows that
  // it had no effect.
  ASSERT_TRUE(user.ReplaceText(kName, "x"));
  EXPECT_EQ(user.Text(kName), "1234");
}

TEST_F(Input, TrackbarDragReportsEachStepWithTheTrackbarAsSender) {
  ASSERT_TRUE(user.DragTrackbar(kSpeed, 400));
  EXPECT_EQ(user.Position(kSpeed), 350);  // clamped to the range
  // Each entry holds the scroll code and the position. The closing entry carries 0, not the
  // thumb's place, so a handler must not take that 0 for the trackbar's value.
  EXPECT_EQ(dialog.log, (Log{"hscroll 5 350", "hscroll 4 350", "hscroll 8 0"}));
  for (Window* sender : dialog.scroll_senders) EXPECT_EQ(sender, dialog.Item(kSpeed));
  dialog.log.clear();
  dialog.ItemAs<Trackbar>(kSpeed)->SetPageSize(10);
  ASSERT_TRUE(user.StepTrackbar(kSpeed, ScrollCode::kPageUp));
  EXPECT_EQ(user.Position(kSpeed), 340);
  // A page step carries no position either: the thumb went from 350 to 340, yet both entries say
  // 0. The new value has to be read from the trackbar.
  EXPECT_EQ(dialog.log, (Log{"hscroll 2 0", "hscroll 8 0"}));
}

TEST_F(Input, ChecksToggleAndRadioButtonsShareOneTick) {
  ASSERT_TRUE(user.Click(kCut));
  EXPECT_EQ(user.Check(kCut), 1);
  ASSERT_TRUE(user.Click(kCut));
  EXPECT_EQ(user.Check(kCut), 0);
  ASSERT_TRUE(user.Click(kRadioA));
  // kRadioB has no group style of its own, so it belongs to the group kRadioA starts, and ticking
  // it clears kRadioA.
  ASSERT_TRUE(user.Click(kRadioB));
  EXPECT_EQ(user.Check(kRadioA), 0);
  EXPECT_EQ(user.Check(kRadioB), 1);
}

TEST_F(Input, PickingAComboItemSelectsItAndTellsTheDialog) {
  auto* combo = dialog.ItemAs<ComboBox>(kEngine);
  combo->AddString("NO CUT");
  combo->AddString("PARTIAL CUT");
  ASSERT_TRUE(user.PickItemText(kEngine, "PARTIAL CUT"));
  // The combo box lacks the sort style, so items keep the order they were added in and "PARTIAL
  // CUT" has index 1.
  EXPECT_EQ(user.Selection(kEngine), 1);
  EXPECT_EQ(user.Text(kEngine), "PARTIAL CUT");
  EXPECT_EQ(dialog.log.back(), Cmd(kEngine, notify::kComboSelChange));
  EXPECT_FALSE(user.PickItem(kEngine, 5));
}

TEST_F(Input, TabPickAsksFirstAndAChangeIsReported) {
  auto* tabs = dialog.ItemAs<TabControl>(kTabs);
  tabs->InsertItem(0, "Info", 11);
  tabs->InsertItem(1, "Status", 22);
  ASSERT_TRUE(user.PickTab(kTabs, 1));
  EXPECT_EQ(user.Selection(kTabs), 1);
  // The first code asks whether the tab may be left, the second reports the change. They are
  // negative because OnNotify logs them as signed numbers.
  EXPECT_EQ(dialog.log, (Log{"notify 1010 -552", "notify 1010 -551"}));
  EXPECT_EQ(tabs->Item(1)->data, 22u);
}

TEST_F(Input, EnterEscapeAndTheCloseBoxEndTheDialog) {
  ASSERT_TRUE(user.PressEnter());
  EXPECT_EQ(dialog.log, (Log{Cmd(kIdOk, 0), "ok"}));
  EXPECT_TRUE(dialog.ended());
  EXPECT_EQ(dialog.end_code(), kIdOk);
  dialog.Show(true);
  dialog.log.clear();
  ASSERT_TRUE(user.CloseBox());
  // The close box runs through the whole chain: system command, close, cancel command, cancel.
  // Each override logs before it calls its base, so the entries stand in call order.
  EXPECT_EQ(dialog.log, (Log{"syscommand 61536", "close", Cmd(kIdCancel, 0), "cancel"}));
  EXPECT_EQ(dialog.end_code(), kIdCancel);
}

TEST_F(Input, TimersFireWhenTheReplacedClockPassesTheirPeriod) {
  // The counter starts 256 ms before its wrap. Advancing 249 stays below both the wrap and the
  // first period; the next 250 ms step crosses them.
  platform::FakeTickCounter clock(0xFFFFFF00u);  // across the counter's wrap
  dialog.SetTimer(1, 250);
  dialog.SetTimer(2, 1000);
  user.Advance(clock, 249);
  EXPECT_EQ(dialog.log, Log{});
  // Steps of 250 reach 499, 749, 999 and 1249 ms after the start. Timer 1 fires at each step,
  // timer 2 only at the last, once its 1000 ms have passed.
  user.Advance(clock, 1000, 250);
  EXPECT_EQ(dialog.log, (Log{"timer 1", "timer 1", "timer 1", "timer 1", "timer 2"}));
  dialog.log.clear();
  EXPECT_TRUE(dialog.KillTimer(1));
  user.Advance(clock, 5000);  // a jump fires a timer once, not once per period
  EXPECT_EQ(dialog.log, (Log{"timer 2"}));
}

}  // namespace
}  // namespace platform::ui::testing

namespace platform::ui::testing {
namespace {

TEST_F(Input, SystemMenuEntriesAndMinimizingArriveAsSystemCommands) {
  Menu* menu = dialog.SystemMenu();
  ASSERT_NE(menu, nullptr);
  menu->AppendSeparator();
  // The id keeps its low four bits zero so that it survives the masking: 0x13 masked gives 0x10
  // again. The log shows the unmasked value, 19.
  menu->AppendString(0x10, "Info on DEMO ...");
  ASSERT_NE(menu->Find(0x10), nullptr);
  // The system may set the low four bits; handlers mask them off.
  ASSERT_TRUE(user.SystemCommand(0x13));
  ASSERT_TRUE(user.SystemCommand(syscmd::kMinimize));
  EXPECT_TRUE(dialog.minimized());
  ASSERT_TRUE(user.SystemCommand(syscmd::kRestore));
  EXPECT_FALSE(dialog.minimized());
  EXPECT_EQ(dialog.log, (Log{"syscommand 19", "syscommand 61472", "syscommand 61728"}));
}

TEST_F(Input, MultiLineEditKeepsTheCaretLineInView) {
  auto* notes = dialog.ItemAs<Edit>(kNotes);  // 49 pixels high: 3 lines of 13
  ASSERT_EQ(notes->VisibleLineCount(), 3);
  std::string text;
  for (int i = 0; i < 10; ++i) text += "line " + std::to_string(i) + "\r\n";
  notes->SetText(text);
  EXPECT_EQ(notes->LineCount(), 11);
  EXPECT_EQ(notes->LineIndex(2), 16);
  notes->SetSelection(static_cast<size_t>(notes->LineIndex(9)), static_cast<size_t>(notes->LineIndex(9)));
  notes->ScrollCaret();
  EXPECT_EQ(notes->first_visible_line(), 7);
  notes->SetSelection(0, 0);
  notes->ScrollCaret();
  EXPECT_EQ(notes->first_visible_line(), 0);
  // A line break typed into a multi-line edit is CR LF.
  ASSERT_TRUE(user.Type(kNotes, "\n"));
  EXPECT_EQ(notes->text().substr(0, 2), "\r\n");
}

TEST(ControlState, SortedListsKeepTheirOrderIgnoringCase) {
  ComboBox combo(1, style::kComboDropDownList | style::kComboSort);
  for (const char* item : {"printer b", "Printer A", "PRINTER C", "printer a"}) combo.AddString(item);
  std::vector<std::string> order;
  for (int i = 0; i < combo.count(); ++i) order.push_back(combo.ItemText(i));
  // Items that differ only in case keep the order they were added in: "Printer A" came before
  // "printer a".
  EXPECT_EQ(order, (std::vector<std::string>{"Printer A", "printer a", "printer b", "PRINTER C"}));
  // A start of -1 searches from the first item. The whole text must match, ignoring case, so the
  // bare "printer" finds nothing.
  EXPECT_EQ(combo.FindStringExact(-1, "PRINTER B"), 2);
  EXPECT_EQ(combo.FindStringExact(-1, "printer"), -1);
  EXPECT_EQ(combo.SelectString(-1, "printer c"), 3);
  EXPECT_EQ(combo.text(), "PRINTER C");
  // An index past the end returns -1 and also clears the selection, which was 3 before.
  EXPECT_EQ(combo.SetCurSel(9), -1);
  EXPECT_EQ(combo.cur_sel(), -1);
}

}  // namespace
}  // namespace platform::ui::testing
