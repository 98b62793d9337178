/*
 * Fits the general picture-slot dialog to character sets: one slot per font size and a choice
 * between primary and secondary font. The description is built once and feeds both the window
 * template and the base class. After that everything goes through state_, which the radio buttons,
 * the stored record and the upload job share. The job takes what it needs when it is made, so the
 * option has to be read back from the buttons before that.
 */
#include "Twl-FontTool/font_tool_dialog.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Twl-FontTool/font_tool_records.h"
#include "common/upload_file/upload_content.h"
#include "platform/ui/controls.h"

namespace twl::font_tool {
namespace ui = platform::ui;

namespace {

// A filter is a row of label and pattern pairs, each ended by a zero character. Those zeros are
// appended singly, because appending a plain literal stops at its first zero.
builder::PictureToolDescription MakeDescription() {
  builder::PictureToolDescription d;
  d.program = "Twl-FontTool";
  d.caption = "TREVALO FONT TOOL";
  d.frame.info_entry_text = "Info on TREVALO FONT TOOL ...";
  d.frame.build_text = __DATE__;
  d.slots_title = "Character Sets";
  for (const pictures::FontSize& size : pictures::kFontSizes) {
    const std::string name(size.name);
    const std::string pattern = "*." + name + ".TwlCs";
    std::string filter = "Trevalo " + name + " Character Set (" + pattern + ")";
    filter += '\0';
    filter += pattern;
    filter += '\0';
    filter += builder::FilterList("Trevalo Character Set (*.TwlCs)\0*.TwlCs\0");
    filter += builder::FilterList(builder::kPictureFilters);
    d.slots.push_back({name, "SELECT FONT FILE TO LOAD FROM ...", filter});
  }
  d.loaded_text = "FONT LOADED";
  d.upload_select_title = "SELECT BINARY FONT UPLOAD FILE TO CREATE ... ";
  d.data_file_title = "SELECT TREVALO FONT TOOL DATA FILE TO SAVE INTO ...";
  d.data_file_filter = builder::FilterList("Trevalo Font Tool Data (*.TwlItd)\0*.TwlItd\0");
  d.create_text = "&Create Font Upload File";
  d.profile_blocks = {"Twl-FontTool-Data", {1000, 564}};
  d.data_file_blocks = {"FontToolData", {1000, 564}};
  // Matches the height of the Font Group box in MakeTemplate; change both together.
  d.extra_height = 26;
  return d;
}

ui::DialogTemplate MakeTemplate() {
  builder::PictureToolTemplate t = builder::MakePictureToolTemplate(FontToolDescription());
  const int top = t.extra_top;
  const uint32_t radio = ui::style::kVisible | ui::style::kTabStop | ui::style::kAutoRadioButton;
  auto& controls = t.dialog.controls;
  controls.push_back({ui::ControlKind::kGroupBox, ui::kStaticId, {7, top, 386, 26}, "Font Group"});
  // Only the first button starts a group, so the two belong together and checking one clears the
  // other.
  controls.push_back({ui::ControlKind::kButton, kPrimaryRadio, {14, top + 10, 120, 12}, "Primary font",
                      radio | ui::style::kGroup});
  controls.push_back({ui::ControlKind::kButton, kSecondaryRadio, {140, top + 10, 120, 12}, "Secondary font", radio});
  return std::move(t.dialog);
}

// Slot i becomes size i. Sizes without a slot keep their empty initial value, and surplus slots
// are dropped.
SizePictures ToSizePictures(const builder::SlotGrids& grids) {
  SizePictures sizes{};
  std::copy_n(grids.grids.begin(), std::min(grids.grids.size(), sizes.size()), sizes.begin());
  return sizes;
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid and the
// constructor's two arguments may be evaluated in either order.
const builder::PictureToolDescription& FontToolDescription() {
  static const builder::PictureToolDescription description = MakeDescription();
  return description;
}

CTwl_FntDlgMain::CTwl_FntDlgMain() : PictureSlotDialog(FontToolDescription(), MakeTemplate()) {}

// The bytes are the memory image of FontToolData, so changing that struct changes the stored
// format.
std::vector<uint8_t> CTwl_FntDlgMain::EncodeRecord() const {
  FontToolData record{};
  for (size_t i = 0; i < pictures::kFontSizeCount; ++i) {
    builder::PutTextField(record.picture_paths[i], state_.slot_paths[i]);
  }
  record.font_group.set(state_.option);
  builder::PutTextField(record.upload_path, state_.upload_path);
  builder::PutTextField(record.data_path, state_.data_path);
  std::vector<uint8_t> bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

void CTwl_FntDlgMain::DecodeRecord(std::span<const uint8_t> bytes) {
  FontToolData record{};
  // A short record leaves the remaining fields zero, and bytes beyond the struct are ignored.
  std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
  for (size_t i = 0; i < pictures::kFontSizeCount; ++i) {
    state_.slot_paths[i] = builder::TextField(record.picture_paths[i]);
  }
  state_.option = record.font_group.value();
  state_.upload_path = builder::TextField(record.upload_path);
  state_.data_path = builder::TextField(record.data_path);
}

bool CTwl_FntDlgMain::KeepsPicture(size_t slot, const platform::imaging::Picture& picture) const {
  // The slot is tested first because it indexes kFontSizes.
  return slot < pictures::kFontSizeCount &&
         pictures::IsCharacterSetGridValid(picture.width(), picture.height(), pictures::kFontSizes[slot]);
}

// Needs an upload path and at least one loaded picture; empty slots are allowed.
bool CTwl_FntDlgMain::CreateEnabled() const {
  if (state_.upload_path.empty()) return false;
  for (size_t i = 0; i < slot_count(); ++i) {
    if (picture(i)) return true;
  }
  return false;
}

builder::UploadWriterJob CTwl_FntDlgMain::MakeWriterJob() const {
  builder::UploadWriterJob job;
  job.texts = builder::FontJobTexts();
  job.upload_path = state_.upload_path;
  job.block_type = FontBlockType(state_.option);
  job.contents_word = std::string(upload::kContentsRegisteredFonts);
  job.application = "Twl-FontTool-V1.00";
  // Captures the grids and not the dialog, so building does not reach back into state_.
  job.build = [grids = Grids()](const builder::ProcessingProgress& progress) {
    return BuildFontBlockData(ToSizePictures(*grids), progress);
  };
  return job;
}

void CTwl_FntDlgMain::RefreshOwnControls() {
  // A stored option that is neither value shows as primary, and ReadBackOwnControls then stores it
  // as kPrimaryFont.
  if (auto* primary = ItemAs<ui::Button>(kPrimaryRadio)) primary->SetCheck(state_.option != kSecondaryFont);
  if (auto* secondary = ItemAs<ui::Button>(kSecondaryRadio)) secondary->SetCheck(state_.option == kSecondaryFont);
}

void CTwl_FntDlgMain::ReadBackOwnControls() {
  const auto* secondary = ItemAs<ui::Button>(kSecondaryRadio);
  state_.option = secondary && secondary->check() ? kSecondaryFont : kPrimaryFont;
}

}  // namespace twl::font_tool
