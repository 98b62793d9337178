/*
 * Adds the image tool's own parts to the general picture slot dialog: its texts and block layout,
 * the firmware radio buttons, the image area display and the record it is stored in. The base
 * class gets the description and template at construction, and the overridden methods work on the
 * shared state_. The pictures from Grids() and the firmware kind in state_.option feed both the
 * occupation display and the build step of the upload job, while EncodeRecord and DecodeRecord
 * turn the state into bytes and back.
 */
#include "Twl-ImageTool/image_tool_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/upload_file/upload_content.h"
#include "common/upload_pictures/image_capacity.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"

namespace twl::image_tool {
namespace ui = platform::ui;

namespace {

// The position is the value: entry i labels the radio button kFirstFirmwareRadio + i, and choosing
// it sets state_.option to i. Reordering the texts would change what stored options mean.
constexpr const char* kFirmwareTexts[] = {
    "Trevalo Firmware",
    "Trevalo-QZ Firwmare with 2 MB flash memory",
    "Trevalo-QZ Firmware with 4 MB flash memory",
};

// Gathers what the general dialog needs to know about this tool. ImageToolDescription calls it
// once and keeps the result.
builder::PictureToolDescription MakeDescription() {
  builder::PictureToolDescription d;
  d.program = "Twl-ImageTool";
  d.caption = "TREVALO IMAGE TOOL";
  d.frame.info_entry_text = "Info on TREVALO IMAGE TOOL ...";
  d.frame.build_text = __DATE__;
  d.slots_title = "Images";
  for (size_t i = 0; i < kImageSlots; ++i) {
    char label[8];
    // Slots count from zero, so the first one is labelled #00.
    std::snprintf(label, sizeof label, "#%02zu", i);
    d.slots.push_back({label, "SELECT IMAGE FILE TO LOAD FROM ...", builder::FilterList(builder::kPictureFilters)});
  }
  d.loaded_text = "IMAGE LOADED";
  d.upload_select_title = "SELECT BINARY IMAGE UPLOAD FILE TO CREATE ... ";
  d.data_file_title = "SELECT TREVALO IMAGE TOOL DATA FILE TO SAVE INTO ...";
  // Text and pattern are separated by zero characters inside the literal, so reading it as an
  // ordinary C string would stop after the text.
  d.data_file_filter = builder::FilterList("Trevalo Image Tool Data (*.TwlItd)\0*.TwlItd\0");
  d.create_text = "&Create Image Upload File";
  // Profile and data file cut the record alike: four blocks of 1000 bytes and one of 684, 4684
  // bytes together.
  d.profile_blocks = {"Twl-ImageTool-Data", {1000, 1000, 1000, 1000, 684}};
  d.data_file_blocks = {"ImageToolData", {1000, 1000, 1000, 1000, 684}};
  // Equals the height of the two group boxes that MakeTemplate places from extra_top on; change
  // them together.
  d.extra_height = 48;
  return d;
}

ui::DialogTemplate MakeTemplate() {
  builder::PictureToolTemplate t = builder::MakePictureToolTemplate(ImageToolDescription());
  const int top = t.extra_top;
  auto& controls = t.dialog.controls;
  controls.push_back({ui::ControlKind::kGroupBox, ui::kStaticId, {7, top, 230, 48}, "Printer Firmware"});
  for (int i = 0; i < 3; ++i) {
    // The rows start at 10, 22 and 34 below top and are 12 high, so the last ends at 46, inside
    // the 48 of the box. The group style on the first button makes the three one group, in which
    // choosing one clears the others.
    controls.push_back({ui::ControlKind::kButton, kFirstFirmwareRadio + i, {14, top + 10 + 12 * i, 216, 12},
                        kFirmwareTexts[i],
                        ui::style::kVisible | ui::style::kTabStop | ui::style::kRadioButton |
                            (i == 0 ? ui::style::kGroup : 0u)});
  }
  controls.push_back({ui::ControlKind::kGroupBox, ui::kStaticId, {243, top, 150, 48}, "Image Area"});
  controls.push_back({ui::ControlKind::kStatic, ui::kStaticId, {250, top + 11, 20, 8}, "0%"});
  controls.push_back({ui::ControlKind::kProgressBar, kOccupationBar, {250, top + 22, 90, 12}, "",
                      ui::style::kVisible | ui::style::kBorder});
  controls.push_back({ui::ControlKind::kStatic, kCapacityLabel, {346, top + 18, 44, 18}, "100%\n512 KB"});
  return std::move(t.dialog);
}

// The slots' pictures as the image data's builder takes them.
SlotPictures ToSlotPictures(const builder::SlotGrids& grids) {
  SlotPictures slots{};
  // Copies as many grids as both sides have room for; slots beyond that stay empty.
  std::copy_n(grids.grids.begin(), std::min(grids.grids.size(), slots.size()), slots.begin());
  return slots;
}

}  // namespace

const builder::PictureToolDescription& ImageToolDescription() {
  // Built on first use, so the constructor and MakeTemplate can both ask for it in either order
  // and get the same object.
  static const builder::PictureToolDescription description = MakeDescription();
  return description;
}

CTwl_ImtDlgMain::CTwl_ImtDlgMain() : PictureSlotDialog(ImageToolDescription(), MakeTemplate()) {}

std::vector<uint8_t> CTwl_ImtDlgMain::EncodeRecord() const {
  // Starts zeroed, so bytes that no field fills are stored as zero.
  ImageToolData record{};
  for (size_t i = 0; i < kImageSlots; ++i) builder::PutTextField(record.picture_paths[i], state_.slot_paths[i]);
  builder::PutTextField(record.upload_path, state_.upload_path);
  builder::PutTextField(record.data_path, state_.data_path);
  record.firmware_kind.set(state_.option);
  std::vector<uint8_t> bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

void CTwl_ImtDlgMain::DecodeRecord(std::span<const uint8_t> bytes) {
  ImageToolData record{};
  // Takes bytes of any length: a short block leaves the remaining fields zero, which means empty
  // paths and option 0, and anything beyond the record is ignored.
  std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
  for (size_t i = 0; i < kImageSlots; ++i) state_.slot_paths[i] = builder::TextField(record.picture_paths[i]);
  state_.upload_path = builder::TextField(record.upload_path);
  state_.data_path = builder::TextField(record.data_path);
  state_.option = record.firmware_kind.value();
}

bool CTwl_ImtDlgMain::KeepsPicture(size_t, const platform::imaging::Picture& picture) const {
  // The entry head holds 16-bit sides: a larger picture is refused, not cut.
  return picture.width() <= kMaxPictureSide && picture.height() <= kMaxPictureSide;
}

// Needs both an upload path and a number of used bytes that permits creating the file.
bool CTwl_ImtDlgMain::CreateEnabled() const {
  return !state_.upload_path.empty() && pictures::UsedBytesAllowCreate(UsedBytes(ToSlotPictures(*Grids())));
}

builder::UploadWriterJob CTwl_ImtDlgMain::MakeWriterJob() const {
  builder::UploadWriterJob job;
  job.texts.title = "TREVALO IMAGE TOOL - CREATING IMAGE UPLOAD FILE ...";
  job.texts.phase_texts = {"Process selected images", "Open binary upload file",
                           "Write image data to binary upload file", "Close binary upload file"};
  job.texts.processing_active = "Processing images ....";
  job.texts.processing_status = "\nPROCESSING IMAGES";
  job.texts.processing_done = "Images processed";
  job.texts.completed_status = "\nCREATING IMAGE UPLOAD FILE COMPLETED";
  job.texts.cancelled_status = "\nWRITING CONFIGURATION DATA TO FILE CANCELLED";
  job.upload_path = state_.upload_path;
  job.block_type = upload::kContentImages;
  job.contents_word = std::string(upload::kContentsRegisteredImages);
  job.application = "Twl-ImageTool";
  // Pictures and kind are captured when the job is made and the dialog itself is not, so choosing
  // another radio button afterwards does not reach this job.
  job.build = [grids = Grids(), kind = state_.option](const builder::ProcessingProgress& progress) {
    return BuildImageBlockData(ToSlotPictures(*grids), kind, progress);
  };
  return job;
}

void CTwl_ImtDlgMain::RefreshOwnControls() {
  // An option above the last known kind is shown as kFirmwareTrevalo; state_.option itself keeps
  // its value.
  const uint32_t kind = state_.option <= pictures::kFirmwareQz4Mb ? state_.option : pictures::kFirmwareTrevalo;
  for (int i = 0; i < 3; ++i) {
    if (auto* radio = ItemAs<ui::Button>(kFirstFirmwareRadio + i)) radio->SetCheck(static_cast<uint32_t>(i) == kind);
  }
  char label[32];
  std::snprintf(label, sizeof label, "100%%\n%u KB", pictures::ImageAreaKilobytes(kind));
  SetItemText(kCapacityLabel, label);
  if (auto* bar = ItemAs<ui::ProgressBar>(kOccupationBar)) {
    bar->SetRange(0, 1000);
    // The position is in thousandths, matching the range above: an area filled to one half gives
    // 500.
    bar->SetPosition(pictures::OccupationPerMille(UsedBytes(ToSlotPictures(*Grids())), kind));
  }
}

// Handles clicks on the three radio buttons and returns false for anything else. The full refresh
// is needed because the capacity, and with it the bar, depends on the kind.
bool CTwl_ImtDlgMain::OnOwnCommand(int id, uint16_t code) {
  if (code != ui::notify::kButtonClicked || id < kFirstFirmwareRadio || id > kFirstFirmwareRadio + 2) return false;
  state_.option = static_cast<uint32_t>(id - kFirstFirmwareRadio);
  RefreshControls();
  return true;
}

}  // namespace twl::image_tool
