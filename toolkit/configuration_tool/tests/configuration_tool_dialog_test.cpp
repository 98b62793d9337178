// The shared main dialog of both configuration tools, headless, acted on as a
// person would: the pages show the block, an edit reaches the block at the
// next encoding, a refused length says so, the first edition's controls
// follow the firmware entry, and the state reaches the profile.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/configuration_blocks/configuration_block_layouts.h"
#include "toolkit/configuration_tool/configuration_tool_dialog.h"
#include "toolkit/configuration_exchange/configuration_data_file.h"
#include "toolkit/configuration_tool/configuration_tool_pages.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::configuration {
namespace {

namespace ui = platform::ui;
using ui::testing::UiThread;
using ui::testing::User;

// The tests drive the main dialog on a UI thread of its own: a simulated user acts on it, and
// lambdas handed to that thread read back texts, enabled states and settings. Open builds the
// dialog over a profile file below the scoped machine root, and TearDown takes it away on the same
// thread. Message boxes and file dialogs go to a scripted responder, which records them and gives
// out queued answers, so an answer has to be queued before the click that asks for it.
class ToolDialog : public ::testing::Test {
 protected:
  void Open(Edition edition) {
    RegisterTemplates(edition);
    profile_ = root_.path() / "tool.ini";
    ui_.Run([&] {
      dialog_ = std::make_unique<ConfigurationToolDialog>(edition, profile_);
      // A failed assertion leaves only this lambda: the failure is recorded and Show is skipped.
      ASSERT_TRUE(dialog_->Create(nullptr));
      dialog_->Show(true);
    });
  }
  void TearDown() override {
    // The null check lets this run twice. The font test calls it between editions, and the
    // framework calls it again after the test, when the pointer is already empty.
    if (dialog_) ui_.Run([&] {
        dialog_->DestroyWindow();
        dialog_.reset();
      });
  }
  std::string PageText(size_t page, int id) { return ui_.Run([&] { return dialog_->page(page)->ItemText(id); }); }
  bool PageEnabled(size_t page, int id) {
    return ui_.Run([&] { return dialog_->page(page)->Item(id)->enabled(); });
  }

  // The order of these members matters. They are destroyed from the last to the first, so the
  // dialog goes before its thread, and the scoped registration goes before the responder it points
  // to.
  platform::testing::ScopedMachineRoot root_;
  ui::ScriptedResponder responder_;
  ui::ScopedResponder scoped_responder_{&responder_};
  std::filesystem::path profile_;
  UiThread ui_;
  User user_{ui_};
  std::unique_ptr<ConfigurationToolDialog> dialog_;
};

TEST_F(ToolDialog, QzPagesShowTheBlockAndTakeEdits) {
  Open(Edition::kQz);
  // No profile has been saved yet, so the dialog shows the initial settings. With no printer
  // connected, the identity field has nothing valid to show and a request cannot be made.
  EXPECT_EQ(ui_.Run([&] { return dialog_->ItemText(kStatusText); }), "DISCONNECTED");
  EXPECT_EQ(PageText(qz_page::kPrintSettings, 1055), "130 mm/s");
  EXPECT_EQ(PageText(qz_page::kPrinterInfo, 1025), "<INVALID>");
  EXPECT_FALSE(ui_.Run([&] { return dialog_->Item(kRequestButton)->enabled(); }));

  ASSERT_TRUE(user_.PickTab(kTabControl, qz_page::kPaperSettings));
  EXPECT_EQ(ui_.Run([&] { return dialog_->visible_page(); }), qz_page::kPaperSettings);
  ASSERT_TRUE(user_.ReplaceText(1021, "80.0"));
  // The park position list shares its id with the main dialog's tab control,
  // so it is set on its page.
  ui_.Run([&] { dialog_->page(qz_page::kPaperSettings)->ItemAs<ui::ComboBox>(1904)->SetCurSel(2); });  // ROLL
  ASSERT_TRUE(user_.PickTab(kTabControl, qz_page::kFontSettings));  // a change of tab encodes and saves
  const std::vector<uint8_t> block = ui_.Run([&] { return dialog_->settings().block; });
  // The length is kept in tenths of a millimetre, low byte first: 80.0 mm is 800, or 0x0320, so
  // byte 105 holds 0x20 and byte 106 holds 0x03.
  EXPECT_EQ(block[105] | block[106] << 8, 800);
  EXPECT_EQ(block[61], 2);
  EXPECT_TRUE(ChecksumMatches(block));
  // The page is filled again from the encoded block, so the typed "80.0" comes back with its sign
  // and unit.
  EXPECT_EQ(PageText(qz_page::kPaperSettings, 1021), "+80.0 mm");
  // The profile is read while the dialog is still open, which shows that the change of tab saved
  // the state and not the closing.
  EXPECT_EQ(LoadToolState(profile_, Edition::kQz).block, block);
}

TEST_F(ToolDialog, FirstEditionControlsFollowTheFirmwareEntry) {
  Open(Edition::kFirst);
  // Every start is at "V2.01i and up".
  EXPECT_EQ(ui_.Run([&] { return dialog_->ItemAs<ui::ComboBox>(kFirmwareList)->cur_sel(); }), 6);
  // The initial code 1030 is raised to 2019 at the start, and under that code this control is
  // enabled.
  EXPECT_TRUE(PageEnabled(first_page::kPaperSettings, 1018));
  ASSERT_TRUE(user_.PickItem(kFirmwareList, 3));  // "V2.00"
  EXPECT_EQ(ui_.Run([&] { return dialog_->settings().firmware_code; }), 2000);
  EXPECT_FALSE(PageEnabled(first_page::kPaperSettings, 1018));
  EXPECT_FALSE(PageEnabled(first_page::kSensorSettings, 1025));
  EXPECT_TRUE(PageEnabled(first_page::kPrintSettings, 1056));
  EXPECT_FALSE(PageEnabled(first_page::kControlSettings2, 1052));
  ASSERT_TRUE(user_.PickItem(kFirmwareList, 0));
  EXPECT_FALSE(PageEnabled(first_page::kControlSettings1, 1070));
  // This control is off under entry 3 but on under entry 0, so the set of enabled controls does
  // not simply grow along the list.
  EXPECT_TRUE(PageEnabled(first_page::kControlSettings2, 1052));
}

TEST_F(ToolDialog, EveryPageControlWithAnIdTakesThePageFont) {
  for (const Edition edition : {Edition::kQz, Edition::kFirst}) {
    Open(edition);
    const size_t pages = ToolPages(edition).size();
    for (size_t page = 0; page < pages; ++page) {
      ui_.Run([&] {
        int with_id = 0;
        for (const ui::Window* control : dialog_->page(page)->children()) {
          const bool page_font = control->font() == PageFont();
          // The comparison works in both directions: a control with an id must have the page font,
          // and one with the static id must not.
          EXPECT_EQ(page_font, control->id() != ui::kStaticId) << "page " << page << " control " << control->id();
          with_id += control->id() != ui::kStaticId;
        }
        // Without this, a page that had lost its controls would pass, as the loop would have
        // nothing to compare.
        EXPECT_GT(with_id, 0);
      });
    }
    // The dialog must be closed before Open builds the next one into the same pointer. Both
    // editions use the same file, but each has its own section in it.
    TearDown();
  }
  EXPECT_EQ(PageFont().height, 16);
  EXPECT_EQ(PageFont().width, 8);
  EXPECT_EQ(PageFont().weight, 500);
  EXPECT_TRUE(PageFont().fixed_pitch());
  EXPECT_TRUE(PageFont().face.empty());
}

TEST_F(ToolDialog, FirstEditionRefusesAMarkLengthItsFieldCannotHold) {
  Open(Edition::kFirst);
  ASSERT_TRUE(user_.PickTab(kTabControl, first_page::kPaperSettings));
  ASSERT_TRUE(user_.ReplaceText(1017, "80.0"));
  // Leaving the page is what encodes it, so the refusal appears here and not while typing.
  ASSERT_TRUE(user_.PickTab(kTabControl, first_page::kPrintSettings));
  ASSERT_EQ(responder_.message_boxes().size(), 1u);
  EXPECT_NE(responder_.message_boxes()[0].text.find("Mark Length (mm)"), std::string::npos);
  const std::vector<uint8_t> block = ui_.Run([&] { return dialog_->settings().block; });
  // The refused length never reaches the block, and the page then shows the block's 0 again in
  // place of the typed text.
  EXPECT_EQ(block[75] | block[76] << 8, 0);
  EXPECT_EQ(PageText(first_page::kPaperSettings, 1017), "000.0 mm");
}

TEST_F(ToolDialog, DataFilesAreSavedUnderTheDescriptionLoadedBackAndOtherEditionsRefused) {
  Open(Edition::kQz);
  ASSERT_TRUE(user_.PickTab(kTabControl, qz_page::kPrinterSettings));
  ASSERT_TRUE(user_.ReplaceText(1902, "Desk/4"));
  // The name is chosen without an extension; the tool adds its own, as the read below expects.
  const std::string chosen = (root_.path() / "desk").string();
  responder_.QueueFileAnswer(chosen);
  // No tab was changed since the edit, so saving has to encode the open page itself for the new
  // description to reach the file.
  ASSERT_TRUE(user_.Click(kSaveButton));
  ASSERT_EQ(responder_.file_dialogs().size(), 1u);
  EXPECT_EQ(responder_.file_dialogs()[0].title, std::string(kSaveDialogTitle));
  // The slash cannot stand in a file name, so the proposed name has an underscore there, while the
  // description keeps its slash.
  EXPECT_NE(responder_.file_dialogs()[0].initial_path.find("Desk_4.TzlCftd"), std::string::npos)
      << responder_.file_dialogs()[0].initial_path;
  std::vector<uint8_t> saved(kQzBlockLength);
  ASSERT_EQ(ReadConfigurationDataFile(chosen + ".TzlCftd", Edition::kQz, saved), DataFileVerdict::kLoaded);
  EXPECT_EQ(saved, ui_.Run([&] { return dialog_->settings().block; }));

  // Loaded after another description reached the block, the file brings its own back.
  ASSERT_TRUE(user_.ReplaceText(1902, "Desk/5"));
  ASSERT_TRUE(user_.PickTab(kTabControl, qz_page::kPrintSettings));
  ASSERT_NE(ui_.Run([&] { return dialog_->settings().block; }), saved);
  responder_.QueueFileAnswer(chosen + ".TzlCftd");
  ASSERT_TRUE(user_.Click(kLoadButton));
  EXPECT_EQ(PageText(qz_page::kPrinterSettings, 1902), "Desk/4");
  EXPECT_EQ(ui_.Run([&] { return dialog_->settings().block; }), saved);

  const std::string first = (root_.path() / "first.TwlCftd").string();
  // This is a well-formed file of the other edition, so it is refused for its edition; the block
  // must stay as the last load left it.
  ASSERT_TRUE(WriteConfigurationDataFile(first, InitialFirstEditionBlock()));
  responder_.QueueFileAnswer(first);
  ASSERT_TRUE(user_.Click(kLoadButton));
  ASSERT_EQ(responder_.message_boxes().size(), 1u);
  EXPECT_NE(responder_.message_boxes()[0].text.find("first edition"), std::string::npos);
  EXPECT_EQ(ui_.Run([&] { return dialog_->settings().block; }), saved);
}

}  // namespace
}  // namespace twl::configuration
