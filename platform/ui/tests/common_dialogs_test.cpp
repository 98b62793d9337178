#include "platform/ui/common_dialogs.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/testing/user.h"
#include "recording_dialog.h"

namespace platform::ui::testing {
namespace {

// A dialog that asks before it closes, as tools do before losing data.
class AskingDialog : public RecordingDialog {
 public:
  int answers_seen = 0;

 protected:
  void OnCancel() override {
    const int answer = MessageBox(this, "Discard the changes?", "DEMO", mb::kYesNoCancel | mb::kIconQuestion);
    ++answers_seen;
    if (answer == kIdYes) EndDialog(kIdCancel);
  }
};

TEST(ScriptedAnswers, MessageBoxesAreAnsweredInOrderAndRecorded) {
  UseHeadlessUnlessAsked();
  ScriptedResponder responder;
  ScopedResponder installed(&responder);
  responder.QueueMessageBoxAnswer(kIdNo);
  responder.QueueMessageBoxAnswer(kIdYes);
  User user;
  AskingDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.Show(true);

  ASSERT_TRUE(user.PressEscape());
  EXPECT_FALSE(dialog.ended());
  ASSERT_TRUE(user.PressEscape());
  EXPECT_TRUE(dialog.ended());
  EXPECT_EQ(dialog.end_code(), kIdCancel);

  const auto asked = responder.message_boxes();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, "Discard the changes?");
  EXPECT_EQ(asked[0].caption, "DEMO");
  EXPECT_EQ(asked[0].owner, dialog.handle());
  EXPECT_EQ(asked[0].type & mb::kIconMask, mb::kIconQuestion);
}

TEST(ScriptedAnswers, UnscriptedBoxesTakeTheirDefaultButton) {
  struct Case {
    uint32_t type;
    int answer;
  };
  const Case cases[] = {
      {mb::kOk, kIdOk},
      {mb::kYesNo, kIdYes},
      {mb::kYesNoCancel | mb::kDefaultButton3, kIdCancel},
      {mb::kRetryCancel | mb::kDefaultButton2, kIdCancel},
      {mb::kOkCancel | mb::kDefaultButton3, kIdOk},  // no third button: the first
  };
  ScriptedResponder responder;
  ScopedResponder installed(&responder);
  for (const Case& c : cases) EXPECT_EQ(MessageBox(nullptr, "x", "y", c.type), c.answer) << c.type;
}

TEST(ScriptedAnswers, FileAndFolderDialogsAnswerOrCancel) {
  ScriptedResponder responder;
  ScopedResponder installed(&responder);
  responder.QueueFileAnswer("/tmp/report.xml");
  FileDialogRequest save;
  save.save = true;
  save.title = "SELECT EXCEL XML FILE ...";
  save.filters = ParseFilterList("Excel XML File(*.xml)\0*.xml\0All(*.*)\0*.*\0");
  EXPECT_EQ(ShowFileDialog(save), std::optional<std::string>("/tmp/report.xml"));
  EXPECT_EQ(ShowFileDialog(save), std::nullopt);  // nothing scripted: cancelled
  ASSERT_EQ(responder.file_dialogs().size(), 2u);
  EXPECT_TRUE(responder.file_dialogs()[0].save);
  EXPECT_EQ(responder.file_dialogs()[0].filters.size(), 2u);

  responder.QueueFolderAnswer("/var/log/twl");
  FolderDialogRequest folder;
  folder.instruction = "SELECT DATA LOGGING DIRECTORY";
  EXPECT_EQ(ShowFolderDialog(folder), std::optional<std::string>("/var/log/twl"));
  EXPECT_EQ(responder.folder_dialogs()[0].instruction, "SELECT DATA LOGGING DIRECTORY");
}

// A person who moves through the folder tree and notes the status text the
// dialog shows at each step, then cancels.
class PersonInTheFolderTree : public ScriptedResponder {
 public:
  std::vector<std::string> walk;
  std::vector<std::string> status_texts;  // as opened, then after each step

  std::optional<std::string> AnswerFolderDialog(FolderDialogState& dialog) override {
    status_texts.push_back(dialog.status_text());
    for (const std::string& folder : walk) {
      dialog.Select(folder);
      status_texts.push_back(dialog.status_text());
    }
    return std::nullopt;
  }
};

// The owner hears of each new selection, the preselected folder first, and
// may show it as the status text; a dialog asked for no status line shows
// none.
TEST(FolderDialog, OwnerHearsEachNewSelectionAndSetsTheStatusText) {
  PersonInTheFolderTree person;
  ScopedResponder installed(&person);
  person.walk = {"/var/log", "/var/log", "/var/log/twl"};  // (the second click changes nothing)
  std::vector<std::string> heard;
  FolderDialogRequest request;
  request.initial_folder = "/var";
  request.selection_changed = [&](FolderDialogState& dialog, const std::string& folder) {
    heard.push_back(folder);
    EXPECT_EQ(dialog.selection(), folder);
    dialog.SetStatusText("at " + folder);
  };

  request.status_text = true;
  EXPECT_EQ(ShowFolderDialog(request), std::nullopt);
  EXPECT_EQ(heard, (std::vector<std::string>{"/var", "/var/log", "/var/log/twl"}));
  EXPECT_EQ(person.status_texts,
            (std::vector<std::string>{"at /var", "at /var/log", "at /var/log", "at /var/log/twl"}));

  heard.clear();
  person.status_texts.clear();
  request.status_text = false;
  request.initial_folder.clear();  // nothing preselected: nothing to hear as it opens
  EXPECT_EQ(ShowFolderDialog(request), std::nullopt);
  EXPECT_EQ(heard, (std::vector<std::string>{"/var/log", "/var/log/twl"}));
  EXPECT_EQ(person.status_texts, (std::vector<std::string>(4, "")));

  // A scripted answer is selected before it is chosen.
  ScriptedResponder scripted;
  ScopedResponder scripted_installed(&scripted);
  scripted.QueueFolderAnswer("/srv");
  heard.clear();
  EXPECT_EQ(ShowFolderDialog(request), std::optional<std::string>("/srv"));
  EXPECT_EQ(heard, (std::vector<std::string>{"/srv"}));
}

TEST(ScriptedAnswers, ClipboardHoldsTextUnlessAnotherProgramHasIt) {
  UseHeadlessUnlessAsked();
  ScriptedResponder responder;
  ScopedResponder installed(&responder);
  ASSERT_TRUE(SetClipboardText("START  0x0  text\r\n"));
  EXPECT_EQ(ClipboardText(), std::optional<std::string>("START  0x0  text\r\n"));
  responder.SetClipboardAvailable(false);
  EXPECT_FALSE(SetClipboardText("other"));
  responder.SetClipboardAvailable(true);
  EXPECT_EQ(ClipboardText(), std::optional<std::string>("START  0x0  text\r\n"));
}

// A matcher that minds case (the toolkit's) takes names with the rewritten
// patterns as the system's dialogs take them: without regard to case.
TEST(FilterLists, PatternsMatchWithoutRegardToCase) {
  const struct {
    const char* patterns;
    const char* name;
    bool shown;
  } cases[] = {
      {"*.PRN", "ticket.prn", true},     {"*.prn", "TICKET.PRN", true}, {"*.TwlCftd", "a.twlcftd", true},
      {"*.prn;*.TXT", "notes.txt", true}, {"*.prn", "ticket.prn2", false}, {"*.*", "Any.Thing", true},
      {"file[0-9].bin", "FILE7.BIN", true}, {"*.prn", "ticket.pdf", false},
  };
  for (const auto& c : cases) {
    const std::string rewritten = CaseFreePattern(c.patterns);
    bool shown = false;
    size_t start = 0;
    while (start <= rewritten.size()) {
      const size_t end = std::min(rewritten.find(';', start), rewritten.size());
      shown = shown || fnmatch(rewritten.substr(start, end - start).c_str(), c.name, 0) == 0;
      start = end + 1;
    }
    EXPECT_EQ(shown, c.shown) << c.patterns << " " << c.name << " as " << rewritten;
  }
  EXPECT_EQ(OverwriteQuestion("/home/u/4711-0815.TwlDitd"), "4711-0815.TwlDitd already exists.\nDo you want to replace it?");
}

TEST(FilterLists, ReadThePairsOfTheSystemForm) {
  struct Case {
    std::string list;  // with its NULs
    std::vector<FileFilter> expected;
  };
  const Case cases[] = {
      {std::string("Image File (*.jpg;*.bmp)\0*.jpg;*.bmp\0\0", 38), {{"Image File (*.jpg;*.bmp)", "*.jpg;*.bmp"}}},
      {std::string("A\0*.a\0B\0*.b\0\0", 14), {{"A", "*.a"}, {"B", "*.b"}}},
      {std::string("A\0*.a\0Lonely\0\0", 15), {{"A", "*.a"}}},
      {std::string("\0", 1), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFilterList(c.list.data()), c.expected) << c.list.size();
  // Without its closing NULs the list is read no further than the bound.
  const char unterminated[6] = {'A', '\0', '*', '.', 'a', 'x'};
  EXPECT_EQ(ParseFilterList(unterminated, sizeof unterminated), std::vector<FileFilter>{});
  EXPECT_EQ(ParseFilterList(nullptr), std::vector<FileFilter>{});
}

}  // namespace
}  // namespace platform::ui::testing
