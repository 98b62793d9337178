// The tool box's file and folder dialogs: what they prepare before the dialog
// opens, what they ask of it, and what they hand back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Twl-ToolBox/twl_tb_lfs.h"
#include "platform/core/machine_root.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/common_dialogs.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::ScopedResponder;
using platform::ui::ScriptedResponder;

// Plays the user's part with scripted answers. A test puts a path in its own buffer, queues an
// answer, calls the exported dialog function, then checks the recorded request, the return value
// and the buffer. The answer must be queued before the call, which consumes it. The buffer works
// both ways: its text suggests the starting file or folder, and a successful choice overwrites it.
constexpr char kFilter[] = "Binary upload file(*.TwlBin)\0*.TwlBin\0All(*.*)\0*.*\0";

class ToolBoxFileDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::EnsureMachineRoot();
    data_ = root_.path() / "data";
    fs::create_directories(data_);
    std::ofstream(data_ / "firmware.TwlBin") << "x";
  }
  // What the dialog was asked with `path` as the buffer.
  platform::ui::FileDialogRequest Ask(const std::string& path, int save) {
    // Holds 259 characters and the NUL, just enough for the longest name tested, 255 letters plus
    // ".prn"; snprintf would cut anything longer.
    char buffer[260];
    std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
    // An empty optional is a cancelled dialog, so the call returns 0 but its request is still
    // recorded.
    responder_.QueueFileAnswer(std::nullopt);
    EXPECT_EQ(Twl_Tb_Lfs_OpenFileName(nullptr, buffer, sizeof buffer, "SELECT FILE ...", kFilter, save), 0);
    return responder_.file_dialogs().back();
  }

  platform::testing::ScopedMachineRoot root_;
  fs::path data_;
  // Declared before scoped_, which is given its address: members are destroyed in reverse order,
  // so scoped_ goes first.
  ScriptedResponder responder_;
  ScopedResponder scoped_{&responder_};
};

TEST_F(ToolBoxFileDialog, PreparesTheInitialNameForEachForm) {
  const std::string existing = (data_ / "firmware.TwlBin").string();
  struct Case {
    std::string buffer;
    int save;
    std::string initial;
  };
  // With save 0 a path survives only if it names an existing file. With save 1 the file may be new
  // but its folder must exist; otherwise the bare name is kept, so "C:\\missing\\out.prn" becomes
  // "out.prn".
  const Case cases[] = {
      {existing, 0, existing},
      {(data_ / "missing.TwlBin").string(), 0, ""},
      {data_.string(), 0, ""},  // a folder is not a file
      {(data_ / "new.TwlBin").string(), 1, (data_ / "new.TwlBin").string()},
      {(root_.path() / "missing" / "out.prn").string(), 1, "out.prn"},
      {"C:\\missing\\out.prn", 1, "out.prn"},
      {"C:\\Windows\\out.prn", 1, "C:\\Windows\\out.prn"},
      {"out.prn", 1, "out.prn"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(c.buffer, c.save).initial_path, c.initial) << c.buffer;

  const platform::ui::FileDialogRequest open = Ask(existing, 0);
  EXPECT_TRUE(open.file_must_exist);
  EXPECT_TRUE(open.path_must_exist);
  EXPECT_FALSE(open.overwrite_prompt);
  EXPECT_EQ(open.title, "SELECT FILE ...");
  // kFilter holds two label and pattern pairs, each part ended by a NUL; the literal's own
  // terminator adds the second NUL that closes the list.
  ASSERT_EQ(open.filters.size(), 2u);
  EXPECT_EQ(open.filters[0].pattern, "*.TwlBin");
  EXPECT_EQ(open.filter_index, 0);
  const platform::ui::FileDialogRequest save = Ask("out.prn", 1);
  EXPECT_TRUE(save.save);
  EXPECT_TRUE(save.overwrite_prompt);
  EXPECT_FALSE(save.file_must_exist);

  // A name no file can have is dropped and the dialog shown with none.
  EXPECT_EQ(Ask(std::string(255, 'n') + ".prn", 1).initial_path, "");
}

TEST_F(ToolBoxFileDialog, HandsBackTheChosenPathWhenItFits) {
  char buffer[64] = "";
  responder_.QueueFileAnswer("/home/service/tickets/out.prn");
  EXPECT_EQ(Twl_Tb_Lfs_OpenFileName(nullptr, buffer, sizeof buffer, "T", kFilter, 1), 1);
  EXPECT_STREQ(buffer, "/home/service/tickets/out.prn");

  // The chosen path has 29 characters and needs 30 bytes with its NUL. In 8 bytes it does not fit,
  // so the call returns 0 as for a cancel and leaves the old text, not a cut path.
  char small[8] = "abc";
  responder_.QueueFileAnswer("/home/service/tickets/out.prn");
  EXPECT_EQ(Twl_Tb_Lfs_OpenFileName(nullptr, small, sizeof small, "T", kFilter, 1), 0);
  EXPECT_STREQ(small, "abc");

  EXPECT_EQ(Twl_Tb_Lfs_OpenFileName(nullptr, nullptr, 10, "T", kFilter, 0), 0);
  EXPECT_EQ(Twl_Tb_Lfs_OpenFileName(nullptr, buffer, 0, "T", kFilter, 0), 0);
}

TEST_F(ToolBoxFileDialog, FolderDialogPreselectsAnExistingFolderAndKeepsTheBufferOnCancel) {
  char buffer[260];
  std::snprintf(buffer, sizeof buffer, "%s", data_.string().c_str());
  responder_.QueueFolderAnswer(std::nullopt);
  EXPECT_EQ(Twl_Tb_Lfs_BrowseForFolder(nullptr, buffer, sizeof buffer, "SELECT THE DRIVER FOLDER"), 0);
  EXPECT_EQ(std::string(buffer), data_.string());
  ASSERT_EQ(responder_.folder_dialogs().size(), 1u);
  const platform::ui::FolderDialogRequest asked = responder_.folder_dialogs()[0];
  EXPECT_EQ(asked.caption, "TREVALO FOLDER SELECTION");
  EXPECT_EQ(asked.instruction, "SELECT THE DRIVER FOLDER");
  EXPECT_EQ(asked.initial_folder, data_.string());

  // A folder that does not exist is not preselected, but the dialog still opens and its answer is
  // handed back.
  std::snprintf(buffer, sizeof buffer, "%s", "/no/such/folder");
  responder_.QueueFolderAnswer("/srv/drivers");
  EXPECT_EQ(Twl_Tb_Lfs_BrowseForFolder(nullptr, buffer, sizeof buffer, "T"), 1);
  EXPECT_STREQ(buffer, "/srv/drivers");
  EXPECT_EQ(responder_.folder_dialogs().back().initial_folder, "");

  EXPECT_EQ(Twl_Tb_Lfs_BrowseForFolder(nullptr, nullptr, 10, "T"), 0);
  EXPECT_EQ(Twl_Tb_Lfs_BrowseForFolder(nullptr, buffer, 0, "T"), 0);
}

// The status text names the selected folder from the moment the dialog opens
// and follows the selection.
TEST_F(ToolBoxFileDialog, FolderDialogStatusTextFollowsTheSelection) {
  const fs::path logs = data_ / "logs";
  fs::create_directories(logs);
  // Answers the dialog while it is open, which a queued answer cannot do: it notes the status text
  // before and after selecting target, so each call adds two entries to seen.
  struct Walker : ScriptedResponder {
    std::vector<std::string> seen;
    std::string target;
    std::optional<std::string> AnswerFolderDialog(platform::ui::FolderDialogState& dialog) override {
      seen.push_back(dialog.status_text());
      dialog.Select(target);
      seen.push_back(dialog.status_text());
      return target;
    }
  } walker;
  walker.target = logs.string();
  ScopedResponder installed(&walker);
  char buffer[260];
  std::snprintf(buffer, sizeof buffer, "%s", data_.string().c_str());
  EXPECT_EQ(Twl_Tb_Lfs_BrowseForFolder(nullptr, buffer, sizeof buffer, "SELECT DATA LOGGING DIRECTORY"), 1);
  EXPECT_EQ(walker.seen, (std::vector<std::string>{data_.string(), logs.string()}));
  EXPECT_STREQ(buffer, logs.string().c_str());

  // Nothing preselected: no path until one is selected.
  std::snprintf(buffer, sizeof buffer, "%s", "/no/such/folder");
  EXPECT_EQ(Twl_Tb_Lfs_BrowseForFolder(nullptr, buffer, sizeof buffer, "T"), 1);
  // Entries 0 and 1 came from the first call; 2 and 3 are the before and after of this one.
  EXPECT_EQ(walker.seen[2], "");
  EXPECT_EQ(walker.seen[3], logs.string());
}

}  // namespace
