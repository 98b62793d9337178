// The setup program's dialogs, driven headless as a person would: the main
// dialog from its template with its caption, label, picture and skins; each
// button's procedure in its progress dialog on a worker thread, its rows in
// their colours, CLOSE and Esc only after the procedure, the clipboard copy;
// and the package's own install procedure in a fresh machine root.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Twl-SetupWindow/setup_dialog_main.h"
#include "Twl-SetupWindow/setup_dialog_progress.h"
#include "Twl-SetupWindow/setup_dialog_resources.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"
#include "platform/ui/tool_tips.h"

namespace twl::setup {
namespace {
namespace fs = std::filesystem;
namespace ui = platform::ui;
using ui::testing::UiThread;
using ui::testing::User;

// Path fixed at build time. The tests read the version block of this file, which must carry the
// release 8, 2.04 and the module date 2018JUL02 that they expect in the caption and the label.
const fs::path kSetupProgram = TWL_SETUP_PROGRAM;

// Waits (bounded, real time) for what another thread brings about.
template <typename F>
bool Eventually(F condition) {
  // The steady clock does not jump when the system time is set, so the limit stays ten seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The condition is tried before the clock, so one that already holds returns true without
  // sleeping. It runs on the calling thread while another thread changes what it reads, so it has
  // to read atomics or take a lock.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Procedures that write down which one ran, log a few lines of every colour
// and, when asked to, wait for the test to let them finish.
class FakeProcedures final : public SetupProcedures {
 public:
  // Set by the test thread and polled by the worker. While it is true, the procedure stops after
  // its first two rows, but for ten seconds at most, because the wait goes through Eventually.
  std::atomic<bool> hold{false};
  // Becomes true after the call has been recorded and before the first row is logged. A test that
  // sees it true can rely on calls(), but still has to wait for the rows to reach the list.
  std::atomic<bool> running{false};

  // The model's number goes into the name, so the two install buttons can be told apart: "install
  // 0" for the M24 and "install 1" for the M37.
  void Install(SetupLog& log, Model model) override { Run(log, "install " + std::to_string(model)); }
  void Reinstall(SetupLog& log) override { Run(log, "reinstall"); }
  void Uninstall(SetupLog& log) override { Run(log, "uninstall"); }

  // Returns a copy made under the lock, so the caller can compare it while a worker adds another
  // call.
  std::vector<std::string> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::thread::id last_thread() {
    std::lock_guard lock(mu_);
    return thread_;
  }

 private:
  // Logs nine rows in a fixed order: two before the hold, five through the framework callback and
  // two after it. Tests compare this count, the texts and the colours, so a change here has to be
  // made in their expectations too.
  void Run(SetupLog& log, const std::string& name) {
    {
      // The lock covers the record alone and is released before logging and waiting. If it were
      // held for the whole run, calls() would block the test thread during the hold.
      std::lock_guard lock(mu_);
      calls_.push_back(name);
      thread_ = std::this_thread::get_id();
    }
    running = true;
    log.Event("START", "", name, RowColour::kGreen);
    log.Event("REINSTALLING", "", "DRIVER \"C:\\setup\\Driver\\Quarnholt-Trevalo-M24.x64.inf\" 100%",
              RowColour::kBlue);
    // The result is ignored: if the test does not release the hold in time, the procedure still
    // runs to its end, so the worker thread can finish.
    Eventually([&] { return !hold.load(); });
    // The framework's events through the callback the procedure registers.
    const DifxLogCallback callback = log.FrameworkCallback();
    // The five events cover the four named kinds and one unnamed. An error of 0 leaves the error
    // column empty, while 5 becomes "0x5".
    callback(kDifxLogSuccess, 0, "copied", log.FrameworkContext());
    // A null text has to arrive as an empty description, not be read as a string.
    callback(kDifxLogInfo, 0, nullptr, log.FrameworkContext());
    callback(kDifxLogWarning, 5, "unsigned", log.FrameworkContext());
    // A code with its top bit set must be shown as unsigned hex, "0xe0000302". This is also the
    // one row of the nine that the dialog's error count includes.
    callback(kDifxLogError, 0xE0000302, "not in store", log.FrameworkContext());
    // A kind outside the named ones is still shown, with an empty event word and in grey.
    callback(static_cast<DifxLogEvent>(7), 0, "other", log.FrameworkContext());
    log.Event("FAILED", ErrorText(2), "COPYING", RowColour::kRed);
    log.Event("DONE", "", name, RowColour::kGreen);
    running = false;
  }

  // Guards calls_ and thread_, which the worker writes and the test thread reads.
  std::mutex mu_;
  std::vector<std::string> calls_;
  std::thread::id thread_;
};

// One line of the progress list as the tests compare it: the three column texts and the background
// colour. The defaulted comparison covers all four, so whole lists can be compared at once.
struct Row {
  std::string event;
  std::string error;
  std::string description;
  ui::Color background;
  friend bool operator==(const Row&, const Row&) = default;
};

// Runs the main dialog modally on a UI thread while the test body acts as the user from its own
// thread. A test calls OpenMain first, ends the dialog itself and then collects the result with
// EndOfMain.
class SetupDialogTest : public ::testing::Test {
 protected:
  SetupDialogTest() { ui::MessageQueue::SetHeadlessIdleLimit(30000); }
  ~SetupDialogTest() override {
    // Released first, because a progress dialog does not close while its procedure is held.
    procedures_.hold = false;
    // After EndOfMain has taken the result the future is no longer valid and there is nothing to
    // close. The validity test has to come first, since waiting on an invalid future is undefined.
    if (main_.valid() && main_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      // A test that stopped at a failed assertion may leave a progress dialog open above the main
      // one. Each needs an Esc of its own, so one key press would not be enough.
      user_.PressEscape();
      user_.PressEscape();
      user_.PressEscape();
    }
  }

  // The dialog is built, run and destroyed inside the lambda, on the UI thread. The program path
  // is captured by value because the lambda can outlive this call. A failed assertion here returns
  // from OpenMain alone, and the calling test goes on.
  void OpenMain(fs::path program = kSetupProgram) {
    main_ = ui_.Start([this, program] {
      CTwl_SetupWindow_DlgMain dialog(procedures_, program);
      return dialog.DoModal(nullptr);
    });
    // Start returns before the dialog is up, so this wait gives the test's first click or key a
    // target.
    ASSERT_TRUE(user_.WaitUntil([&] { return User::ActiveDialog() != nullptr; }));
  }
  // Waits at most ten seconds for the main dialog's modal result. The value -99 marks a timeout
  // and differs from the OK and Cancel results that the tests expect. Taking the result empties
  // the future, so call this once for each OpenMain.
  int EndOfMain() {
    if (main_.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return -99;
    return main_.get();
  }
  // Copies the list on the UI thread, so no control is touched from the test thread. Without an
  // event list to find, the result is empty. The colour is the background, the second of the pair,
  // taken at the description column.
  std::vector<Row> Rows() {
    return user_.Read([] {
      std::vector<Row> rows;
      auto* list = ui::As<ui::ListView>(User::Find(kEventList));
      if (!list) return rows;
      for (int i = 0; i < list->item_count(); ++i) {
        rows.push_back({list->ItemText(i, 0), list->ItemText(i, 1), list->ItemText(i, 2), list->RowColors(i, 2).second});
      }
      return rows;
    });
  }

  // Declared before the UI thread and so destroyed after it: the dialog running there holds a
  // reference to these procedures.
  FakeProcedures procedures_;
  UiThread ui_;
  User user_{ui_};
  std::future<int> main_;
};

TEST_F(SetupDialogTest, MainDialogHasTheTemplatesControlsTextsAndGeometry) {
  OpenMain();
  struct Expected {
    int id;
    ui::ControlKind kind;
    const char* text;
    ui::Rect pixels;  // 8-point dialog units: 6 by 13 pixels per 4 by 8 units
    bool skinned;
  };
  const Expected table[] = {
      {kWelcomePicture, ui::ControlKind::kPicture, "", {0, 0, 659, 574}, false},
      {kVersionLabel, ui::ControlKind::kStatic, "DRIVER VERSION\nR8-V2.04\n2018JUL02", {465, 509, 648, 562}, true},
      {kInstallM24Button, ui::ControlKind::kButton, "Install tRevalo M24 Driver ", {117, 171, 326, 223}, true},
      {kInstallM37Button, ui::ControlKind::kButton, "Install tRevalo M37 Driver ", {333, 171, 542, 223}, true},
      {kUpdateButton, ui::ControlKind::kButton, "Update tRevalo Driver Packages", {117, 229, 543, 281}, true},
      {kRemoveButton, ui::ControlKind::kButton, "Remove tRevalo Driver Packages", {117, 286, 543, 338}, true},
      {kExitButton, ui::ControlKind::kButton, "Exit", {117, 343, 543, 395}, true},
  };
  // The block runs on the UI thread. A failed ASSERT inside it leaves the block but not the test,
  // so the Exit click below still closes the dialog.
  user_.Read([&] {
    ui::Dialog* d = User::ActiveDialog();
    EXPECT_EQ(d->template_id(), kMainDialogTemplate);
    EXPECT_EQ(d->text(), "TREVALO DRIVER SETUP - R8-V2.04 - 2018JUL02");
    EXPECT_EQ(d->rect().width(), 659);
    EXPECT_EQ(d->rect().height(), 574);
    EXPECT_FALSE(d->HasStyle(ui::style::kCaption));
    EXPECT_TRUE(d->HasStyle(ui::style::kAppWindow));
    // Together with the loop over the table, this catches an additional control as well as a
    // missing one.
    EXPECT_EQ(d->children().size(), std::size(table));
    for (const Expected& e : table) {
      SCOPED_TRACE(e.id);
      ui::Window* w = d->Item(e.id);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->kind(), e.kind);
      EXPECT_EQ(w->text(), e.text);
      EXPECT_EQ(w->rect(), e.pixels);
      // A skin is attached as the control's message filter, so the plain picture must have none.
      EXPECT_EQ(w->message_filter() != nullptr, e.skinned);
    }
    auto* label_skin = dynamic_cast<SkinControl*>(d->Item(kVersionLabel)->message_filter());
    ASSERT_NE(label_skin, nullptr);
    EXPECT_EQ(label_skin->style(), 6u);
    auto* picture = d->ItemAs<ui::Picture>(kWelcomePicture);
    ASSERT_TRUE(picture->image());
    // The picture is 5 pixels smaller than its 659 by 574 control in both directions, which leaves
    // 2.5 pixels on each side and puts the image at 2, 2.
    EXPECT_EQ(picture->image()->width, 654);
    EXPECT_EQ(picture->image()->height, 569);
    // Centred in the dialog: two and a half pixels of margin, rounded down.
    const auto calls = picture->PaintNow();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rect, ui::Rect::FromSize(2, 2, 654, 569));
    ASSERT_TRUE(d->big_icon());
    EXPECT_EQ(d->big_icon()->width, 32);
    ASSERT_TRUE(d->small_icon());
    EXPECT_EQ(d->small_icon()->width, 16);
  });
  // Exit ends the dialog with the OK result, while Esc gives Cancel, as the next test shows.
  ASSERT_TRUE(user_.Click(kExitButton));
  EXPECT_EQ(EndOfMain(), ui::kIdOk);
  EXPECT_TRUE(procedures_.calls().empty());
}

// The path names no file, so no version can be read and the dialog must still open. The label
// keeps the line break after its heading.
TEST_F(SetupDialogTest, MainDialogWithoutAVersionBlockShowsTheFixedTextsOnly) {
  OpenMain("/nonexistent/Twl-SetupWindow");
  EXPECT_EQ(user_.Caption(), "TREVALO DRIVER SETUP");
  EXPECT_EQ(user_.Text(kVersionLabel), "DRIVER VERSION\n");
  ASSERT_TRUE(user_.PressEscape());
  EXPECT_EQ(EndOfMain(), ui::kIdCancel);
}

TEST_F(SetupDialogTest, VersionTextsFollowTheRecord) {
  struct Case {
    std::optional<SetupVersion> version;
    const char* title;
    const char* label;
  };
  // The beta row shows the order of the parts: "8", "2.04", the letter "b", the beta flag and the
  // date give "R8-V2.04b BETA" and then the date. Note the line breaks: without any version the
  // label ends in one, but with a version that has no date it does not.
  const Case cases[] = {
      {std::nullopt, "TREVALO DRIVER SETUP", "DRIVER VERSION\n"},
      {SetupVersion{"8", "2.04", false, "", "2018JUL02"}, "TREVALO DRIVER SETUP - R8-V2.04 - 2018JUL02",
       "DRIVER VERSION\nR8-V2.04\n2018JUL02"},
      // Without a module date: no trailing date part, two lines.
      {SetupVersion{"8", "2.04", false, "", ""}, "TREVALO DRIVER SETUP - R8-V2.04", "DRIVER VERSION\nR8-V2.04"},
      {SetupVersion{"8", "2.04", true, "b", "2019JAN15"}, "TREVALO DRIVER SETUP - R8-V2.04b BETA - 2019JAN15",
       "DRIVER VERSION\nR8-V2.04b BETA\n2019JAN15"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetupTitle(c.version), c.title);
    EXPECT_EQ(VersionLabelText(c.version), c.label);
  }
  const std::optional<SetupVersion> read = ReadSetupVersion(kSetupProgram);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->module_date, "2018JUL02");
  EXPECT_FALSE(ReadSetupVersion(""));
}

TEST_F(SetupDialogTest, ToolTipsOfTheProcedureButtons) {
  OpenMain();
  struct Case {
    int id;
    std::optional<std::string> tip;
  };
  // The texts are compared to the letter, with their uneven spacing: the M24 tip has one space
  // before "XP", the other three have two. An empty optional means that the control has no tip at
  // all, which differs from an empty tip.
  const Case cases[] = {
      {kRemoveButton,
       "By selecting this button,\n this tool will uninstall all tRevalo driver files within windows  XP/7/8"},
      {kInstallM24Button,
       "By selecting this button,\n this tool will install tRevalo M24 driver files within windows XP/7/8"},
      {kUpdateButton,
       "By selecting this button,\n this tool will update all installed tRevalo driver files within windows  XP/7/8"},
      {kInstallM37Button,
       "By selecting this button,\n this tool will install tRevalo M37 driver files within windows  XP/7/8"},
      {kExitButton, std::nullopt},
      {kVersionLabel, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(user_.Read([&] { return ui::ToolTipTextOf(*User::Find(c.id)); }), c.tip);
  }
  // A request for a tool known by an id only is left to others.
  user_.Read([] {
    // The id is that of a button which does have a tip, so the empty answer comes from the tool
    // being marked as an id and not as a window. The dialog must return 0 and leave the text as it
    // was.
    ui::ToolTipTextRecord record;
    record.header.code = ui::nm::kToolTipText;
    record.header.id = kRemoveButton;
    record.tool_is_window = false;
    EXPECT_EQ(User::ActiveDialog()->Send(ui::msg::kNotify, kRemoveButton, reinterpret_cast<int64_t>(&record.header)),
              0);
    EXPECT_EQ(record.text, "");
  });
  ASSERT_TRUE(user_.Click(kExitButton));
  EXPECT_EQ(EndOfMain(), ui::kIdOk);
}

// Uses one main dialog for all four buttons, which also shows that it becomes usable again after
// each procedure.
TEST_F(SetupDialogTest, EachButtonRunsItsProcedureInItsProgressDialog) {
  struct Case {
    int button;
    const char* call;
    int template_id;
    const char* purpose;
  };
  const Case cases[] = {
      {kInstallM24Button, "install 0", kInstallDialogTemplate,
       "The tRevalo printer driver setup tool is\ninstalling all tRevalo driver files within Windows 7/8/10."},
      {kInstallM37Button, "install 1", kInstallDialogTemplate,
       "The tRevalo printer driver setup tool is\ninstalling all tRevalo driver files within Windows 7/8/10."},
      {kUpdateButton, "reinstall", kReinstallDialogTemplate,
       "The tRevalo printer driver setup tool is\nreinstalling all tRevalo driver files within Windows 7/8/10."},
      {kRemoveButton, "uninstall", kUninstallDialogTemplate,
       "The tRevalo printer driver setup tool is\nuninstalling all tRevalo driver files within Windows 7/8/10."},
  };
  OpenMain();
  // Grows by one name per button, so the comparison also fails if a procedure runs twice or an
  // earlier one runs again.
  std::vector<std::string> expected_calls;
  // One procedure after the other while the program runs.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ASSERT_TRUE(user_.Click(c.button));
    ASSERT_TRUE(user_.WaitUntil([&] { return user_.ActiveTemplateId() == c.template_id; }));
    // CLOSE becoming enabled is the sign that the procedure has ended. The row count is checked
    // right after it without another wait, so the dialog must have inserted the last rows before
    // it enables the button.
    ASSERT_TRUE(user_.WaitUntil([&] { return user_.Enabled(kCloseButton); }));
    expected_calls.push_back(c.call);
    EXPECT_EQ(procedures_.calls(), expected_calls);
    EXPECT_NE(procedures_.last_thread(), std::this_thread::get_id());
    EXPECT_EQ(user_.Text(kPurposeText), c.purpose);
    EXPECT_EQ(Rows().size(), 9u);
    EXPECT_EQ(Rows().front().description, c.call);
    ASSERT_TRUE(user_.Click(kCloseButton));
    // The next button is on the main dialog, so the click has to wait until the progress dialog is
    // gone.
    ASSERT_TRUE(user_.WaitUntil([&] { return user_.ActiveTemplateId() == kMainDialogTemplate; }));
    EXPECT_TRUE(user_.Enabled(kExitButton));
  }
  ASSERT_TRUE(user_.Click(kExitButton));
  EXPECT_EQ(EndOfMain(), ui::kIdOk);
}

TEST_F(SetupDialogTest, ProgressDialogShowsTheLogInColoursAndClosesOnlyAfterTheProcedure) {
  // Set before the click; otherwise the procedure could finish before the checks of the running
  // state.
  procedures_.hold = true;
  OpenMain();
  ASSERT_TRUE(user_.Click(kUpdateButton));
  ASSERT_TRUE(Eventually([&] { return procedures_.running.load(); }));
  // The rows travel from the worker to the UI thread, so they can arrive later than the running
  // flag. The hold keeps the count at two.
  ASSERT_TRUE(user_.WaitUntil([&] { return user_.ItemCount(kEventList) == 2; }));
  EXPECT_EQ(user_.ActiveTemplateId(), kReinstallDialogTemplate);
  user_.Read([] {
    ui::Dialog* d = User::ActiveDialog();
    EXPECT_EQ(d->rect().width(), 650);
    EXPECT_EQ(d->rect().height(), 530);
    EXPECT_FALSE(d->HasStyle(ui::style::kCaption));
    auto* list = d->ItemAs<ui::ListView>(kEventList);
    ASSERT_EQ(list->columns().size(), 3u);
    EXPECT_EQ(list->columns()[0].heading, "EVENT");
    EXPECT_EQ(list->columns()[1].heading, "ERROR");
    EXPECT_EQ(list->columns()[2].heading, "DESCRIPTION");
    EXPECT_EQ(list->columns()[2].width, 1500);
    for (int id : {kPurposeText, kEventList, kCopyButton, kCloseButton}) EXPECT_NE(d->Item(id)->message_filter(), nullptr);
    // The list's header is a window of its own and needs its own skin.
    EXPECT_NE(list->header()->message_filter(), nullptr);
    // The skinned background under the controls.
    const auto calls = d->PaintNow();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].brush.color, kSkinFace);
  });

  // Running: CLOSE disabled, and neither Esc nor Enter ends the dialog.
  EXPECT_FALSE(user_.Enabled(kCloseButton));
  // The click is refused because the button is disabled. The two key presses below are delivered,
  // so there it is the dialog itself that has to ignore them.
  EXPECT_FALSE(user_.Click(kCloseButton));
  EXPECT_TRUE(user_.PressEscape());
  EXPECT_TRUE(user_.PressEnter());
  EXPECT_EQ(user_.ActiveTemplateId(), kReinstallDialogTemplate);

  // Copying works while the procedure runs: the rows present now.
  ASSERT_TRUE(user_.Click(kCopyButton));
  // The event takes 15 characters and a space, the error 12 and a space, so each description
  // starts after 29 characters: "START" is followed by 24 blanks here.
  EXPECT_EQ(user_.Read([] { return ui::ClipboardText(); }),
            std::string("START           ")
                + "             reinstall\r\n"
                + "REINSTALLING                 DRIVER \"C:\\setup\\Driver\\Quarnholt-Trevalo-M24.x64.inf\" 100%\r\n");

  procedures_.hold = false;
  ASSERT_TRUE(user_.WaitUntil([&] { return user_.Enabled(kCloseButton); }));
  const ui::Color green = ui::Rgb(128, 255, 128), blue = ui::Rgb(180, 180, 255), red = ui::Rgb(255, 128, 128),
                  yellow = ui::Rgb(255, 255, 128), grey = ui::Rgb(200, 200, 200);
  // Row by row what the fake procedure logs. The first two were already in the list during the
  // hold, and the rest follow in the order of the calls.
  const std::vector<Row> expected = {
      {"START", "", "reinstall", green},
      // Shown whole in the list; only the console cuts the word.
      {"REINSTALLING", "", "DRIVER \"C:\\setup\\Driver\\Quarnholt-Trevalo-M24.x64.inf\" 100%", blue},
      {"SUCCESS", "", "copied", green},
      {"INFO", "", "", grey},
      {"WARNING", "0x5", "unsigned", yellow},
      {"ERROR", "0xe0000302", "not in store", red},
      {"", "", "other", grey},
      {"FAILED", "0x2", "COPYING", red},
      {"DONE", "", "reinstall", green},
  };
  EXPECT_EQ(Rows(), expected);
  user_.Read([] {
    auto* list = ui::As<ui::ListView>(User::Find(kEventList));
    // The item data holds the row colour with red in the lowest byte and the top bit set. Green
    // reads the same both ways; the blue of the next row, 180, 180, 255, shows the order as
    // 0xFFB4B4.
    EXPECT_EQ(list->ItemData(0), 0x80000000u | 0x80FF80u);
    EXPECT_EQ(list->ItemData(1), 0x80000000u | 0xFFB4B4u);
    // The newest row is in view.
    EXPECT_GE(list->top_index() + list->VisibleRowCount(), list->item_count());
    // One error, although two rows are red: the framework's ERROR event counts, the FAILED row
    // logged by the procedure itself does not.
    EXPECT_EQ(dynamic_cast<SetupProgressDialog*>(User::ActiveDialog())->error_count(), 1);
  });

  // The clipboard cuts the event word at 15 and the error at 12 characters.
  ASSERT_TRUE(user_.Click(kCopyButton));
  const std::string copied = user_.Read([] { return ui::ClipboardText().value_or(""); });
  EXPECT_NE(copied.find("WARNING         0x5          unsigned\r\n"), std::string::npos);
  EXPECT_NE(copied.find("ERROR           0xe0000302   not in store\r\n"), std::string::npos);
  // The last row ends with its line break and nothing follows it.
  EXPECT_TRUE(copied.ends_with("DONE                         reinstall\r\n"));

  // Finished: Esc closes it, and the main dialog is usable again.
  ASSERT_TRUE(user_.PressEscape());
  ASSERT_TRUE(user_.WaitUntil([&] { return user_.ActiveTemplateId() == kMainDialogTemplate; }));
  ASSERT_TRUE(user_.Click(kExitButton));
  EXPECT_EQ(EndOfMain(), ui::kIdOk);
}

TEST(ClipboardText, RowsAreCutAndPaddedAndAnEmptyListCopiesNothing) {
  // The 21 characters of the event are cut to 15 and the 14 of the error to 12. A space still
  // follows each, so columns cut to their full width do not run together.
  EXPECT_EQ(ClipboardLine("UNINSTALLING_LONGWORD", "0x123456789abc", "A description longer than sixty characters "
                                                                      "is kept whole in the copy"),
            "UNINSTALLING_LO 0x123456789a A description longer than sixty characters is kept whole in the copy\r\n");
  // Empty columns are padded as well: 15 + 1 + 12 + 1 gives the 29 blanks.
  EXPECT_EQ(ClipboardLine("", "", ""), std::string(29, ' ') + "\r\n");
  EXPECT_EQ(RowColourValue(RowColour::kRed), 0x80000000u | 0x8080FFu);
  EXPECT_EQ(RowColourValue(RowColour::kYellow), 0x80000000u | 0x80FFFFu);

  // The variable has the same name as the namespace alias. This works because a name before "::"
  // is looked up among namespaces and types only, so ui:: below still means the namespace.
  UiThread ui;
  ui.Run([] {
    // Puts a known text on the clipboard, so the test can tell that an empty list leaves it alone
    // and does not clear it.
    ASSERT_TRUE(ui::SetClipboardText("before"));
    ui::ListView list(kEventList, ui::style::kVisible | ui::style::kListReport);
    EXPECT_FALSE(CopyEventsToClipboard(list));
    EXPECT_EQ(ui::ClipboardText(), "before");
  });
}

// --- the package's own procedure, in a fresh machine root ---------------------

// The framework as the install procedure sees it: one package, refused with
// an error event.
DifxLogCallback g_callback = nullptr;
// Kept in a global, like the callback, because the framework functions are plain function pointers
// with no context argument of their own.
void* g_callback_context = nullptr;
// Reports the failure in both ways, as an event through the callback and as the return value. The
// test expects a row for each: ERROR "refused" and then FAILED, both with 0x57.
uint32_t RefusingInstall(const char*, uint32_t, const DifxInstallerInfo*, int32_t*) {
  if (g_callback) g_callback(kDifxLogError, 0x57, "refused", g_callback_context);
  return 0x57;
}
uint32_t NoUninstall(const char*, uint32_t, const DifxInstallerInfo*, int32_t*) { return 0; }
// Replaces what was kept before. A null callback clears it, which the test checks after the
// procedure has ended.
void KeepCallback(DifxLogCallback callback, void* context) {
  g_callback = callback;
  g_callback_context = context;
}

// Reports success for stopping and starting without touching a service, so the test does not
// depend on the machine's print spooler.
class NoSpooler final : public SpoolerControl {
 public:
  uint32_t StopSpooler() override { return 0; }
  uint32_t StartSpooler() override { return 0; }
};

TEST(SetupDialogWithPackageProcedures, InstallOfAModelShowsItsStepsAndTheFrameworksErrorInRed) {
  platform::testing::ScopedMachineRoot root;
  const fs::path folder = root.path() / "setup";
  fs::create_directories(folder / "Driver");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the procedure looks for it. Its content does not matter to the fake framework.
  std::ofstream(folder / "Driver" / "Quarnholt-Trevalo-M37.x64.inf") << "x";
  NoSpooler spooler;
  // The context points to the spooler, and the dialog below refers to the procedures. Both are
  // declared before the UI thread and so outlive it.
  PackageProcedures procedures(SetupContext{folder, {&RefusingInstall, &NoUninstall, &KeepCallback}, &spooler});

  UiThread ui;
  User user(ui);
  std::future<int> main = ui.Start([&] {
    CTwl_SetupWindow_DlgMain dialog(procedures, kSetupProgram);
    return dialog.DoModal(nullptr);
  });
  ASSERT_TRUE(user.WaitUntil([&] { return user.ActiveTemplateId() == kMainDialogTemplate; }));
  ASSERT_TRUE(user.Click(kInstallM37Button));
  // Both conditions are needed: the template shows that the progress dialog is the active one, and
  // the enabled CLOSE shows that its procedure has finished.
  ASSERT_TRUE(user.WaitUntil([&] { return user.ActiveTemplateId() == kInstallDialogTemplate && user.Enabled(kCloseButton); }));
  const std::string inf = ".\\Driver\\Quarnholt-Trevalo-M37.x64.inf";
  // One refused package gives two red rows but counts as one error in the summary. The closing
  // DONE row appears in spite of the failure.
  const std::vector<std::vector<std::string>> expected = {
      {"START", "", "TREVALO DRIVER PACKAGE INSTALLATION"},
      {"INSTALLING", "", "DRIVER \"" + inf + "\""},
      {"ERROR", "0x57", "refused"},
      {"FAILED", "0x57", "DRIVER \"" + inf + "\""},
      {"ERROR", "", "1 ERRORS DURING TREVALO DRIVER PACKAGE INSTALLATION"},
      {"DONE", "", "TREVALO DRIVER PACKAGE INSTALLATION"},
  };
  const std::vector<ui::Color> colours = {ui::Rgb(128, 255, 128), ui::Rgb(180, 180, 255), ui::Rgb(255, 128, 128),
                                          ui::Rgb(255, 128, 128), ui::Rgb(255, 128, 128), ui::Rgb(128, 255, 128)};
  user.Read([&] {
    auto* list = ui::As<ui::ListView>(User::Find(kEventList));
    // Must stop the block on a mismatch, because the row number is used below as an index into
    // both expectation lists.
    ASSERT_EQ(list->item_count(), static_cast<int>(expected.size()));
    for (int i = 0; i < list->item_count(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ((std::vector<std::string>{list->ItemText(i, 0), list->ItemText(i, 1), list->ItemText(i, 2)}),
                expected[static_cast<size_t>(i)]);
      EXPECT_EQ(list->RowColors(i).second, colours[static_cast<size_t>(i)]);
    }
  });
  // The callback was taken back when the procedure ended.
  EXPECT_EQ(g_callback, nullptr);
  ASSERT_TRUE(user.Click(kCloseButton));
  ASSERT_TRUE(user.WaitUntil([&] { return user.ActiveTemplateId() == kMainDialogTemplate; }));
  ASSERT_TRUE(user.Click(kExitButton));
  // Asserted before get(), which would otherwise block without limit if the dialog did not end.
  ASSERT_EQ(main.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(main.get(), ui::kIdOk);
}

}  // namespace
}  // namespace twl::setup
