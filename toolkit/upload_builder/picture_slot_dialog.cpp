/*
 * Runs the main window of a tool that gathers pictures in slots and writes them to an upload file.
 * `state_` holds the paths and `pictures_` the loaded pictures, both indexed by slot. User input
 * goes from the controls into `state_`, then the affected pictures are loaded from there, then the
 * controls are refreshed; that order matters, as loading and status read `state_`, not the
 * controls. The same state is encoded as a record for the profile and for preference files, and
 * decoded on the way back.
 */
#include "toolkit/upload_builder/picture_slot_dialog.h"

#include <filesystem>
#include <system_error>

#include "Twl-ToolBox/twl_tb_lfs.h"
#include "Twl-ToolBox2/twl_tb2_lfs.h"
#include "platform/core/ascii_case.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"

namespace twl::builder {
namespace ui = platform::ui;

namespace {

constexpr int kDialogWidth = 400;
constexpr int kRowHeight = 14;

bool IsFile(const std::string& path) {
  // With an error code, exists() reports a failed lookup as false where it would otherwise throw.
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

}  // namespace

std::string SlotStatusText(SlotStatus status, std::string_view loaded_text) {
  switch (status) {
    case SlotStatus::kLoaded: return std::string(loaded_text);
    case SlotStatus::kFormatError: return "FORMAT ERROR";
    case SlotStatus::kFileNotFound: return "FILE NOT FOUND";
    case SlotStatus::kUnused: break;
  }
  // Reached for an unused slot, and also for a value outside the enumeration.
  return "UNUSED";
}

// Stacks the slots box, the upload file box, an optional area for the tool's own controls and the
// button row, each placed from the one above. With 4 slots and no extra area, the slots box is 14
// * 4 + 16 = 72 high, the upload box starts at 82, the buttons at 117, and the dialog is 138 high.
PictureToolTemplate MakePictureToolTemplate(const PictureToolDescription& d) {
  using ui::ControlKind;
  namespace style = ui::style;
  const uint32_t kChild = style::kVisible | style::kTabStop;
  ui::DialogTemplate t;
  t.id = d.template_id;
  t.caption = d.caption;
  t.style |= style::kMinimizeBox;
  t.width = kDialogWidth;

  const int slots = static_cast<int>(d.slots.size());
  const int slots_height = kRowHeight * slots + 16;
  t.controls.push_back({ControlKind::kGroupBox, ui::kStaticId, {7, 5, 386, slots_height}, d.slots_title});
  for (int i = 0; i < slots; ++i) {
    const int y = 17 + kRowHeight * i;
    t.controls.push_back({ControlKind::kStatic, ui::kStaticId, {14, y + 2, 30, 8}, d.slots[i].label});
    // Edit, select button and status ids count up from their bases by slot, and OnCommand() gets
    // the slot back by subtracting the base. The id ranges must therefore stay apart for the
    // largest slot count.
    t.controls.push_back({ControlKind::kEdit, kFirstSlotEdit + i, {46, y, 222, 12}, "",
                          kChild | style::kBorder | style::kEditAutoHScroll});
    t.controls.push_back({ControlKind::kButton, kFirstSlotSelect + i, {272, y, 44, 12}, "SELECT", kChild});
    t.controls.push_back({ControlKind::kStatic, kFirstSlotStatus + i, {322, y + 2, 66, 8}, "UNUSED"});
  }

  const int upload_top = 5 + slots_height + 5;
  t.controls.push_back({ControlKind::kGroupBox, ui::kStaticId, {7, upload_top, 386, 30}, "Binary Upload File"});
  t.controls.push_back({ControlKind::kEdit, kUploadPathEdit, {14, upload_top + 12, 254, 12}, "",
                        kChild | style::kBorder | style::kEditAutoHScroll});
  t.controls.push_back({ControlKind::kButton, kUploadPathSelect, {272, upload_top + 12, 44, 12}, "SELECT", kChild});

  const int extra_top = upload_top + 30 + 5;
  // The gap of 5 belongs to the extra area; without one, the buttons move up to `extra_top`
  // itself.
  const int buttons = extra_top + d.extra_height + (d.extra_height ? 5 : 0);
  t.controls.push_back({ControlKind::kButton, kCreateButton, {7, buttons, 120, 14}, d.create_text,
                        kChild | style::kDefaultPushButton});
  t.controls.push_back({ControlKind::kButton, kSavePreferencesButton, {131, buttons, 96, 14},
                        "&Save Preferences To File", kChild});
  t.controls.push_back({ControlKind::kButton, kLoadPreferencesButton, {231, buttons, 104, 14},
                        "&Load Preferences from File", kChild});
  t.controls.push_back({ControlKind::kButton, kExitButton, {343, buttons, 50, 14}, "E&xit", kChild});
  t.height = buttons + 14 + 7;
  // `extra_top` goes back with the template so that the tool can place its own controls in the
  // area left free.
  return {std::move(t), extra_top};
}

PictureSlotDialog::PictureSlotDialog(const PictureToolDescription& description, ui::DialogTemplate dialog_template)
    : FramedMainDialog(std::move(dialog_template), description.frame),
      description_(description),
      pictures_(description.slots.size()) {
  // Paths and pictures get the same count here, and the slot loops index both without further
  // checks.
  state_.slot_paths.resize(description.slots.size());
}

const platform::imaging::Picture* PictureSlotDialog::picture(size_t slot) const {
  // Null for a slot out of range or without a picture. The pointer leads into `pictures_`, so it
  // must not be kept across a reload of the slot.
  return slot < pictures_.size() && pictures_[slot] ? &*pictures_[slot] : nullptr;
}

std::shared_ptr<const SlotGrids> PictureSlotDialog::Grids() const {
  auto grids = std::make_shared<SlotGrids>();
  // The views get their full size before any address is taken, because `grids` points into them
  // and a later resize could move them. Both sit in one shared object, so the pointers last as
  // long as the views. Slots without a picture keep a null pointer.
  grids->views.resize(slot_count());
  grids->grids.resize(slot_count(), nullptr);
  for (size_t i = 0; i < slot_count(); ++i) {
    if (pictures_[i]) grids->grids[i] = &grids->views[i].emplace(*pictures_[i]);
  }
  return grids;
}

// Worked out anew from path, picture and disk at each call. A loaded picture wins even if its file
// has since gone; a file that exists but gave no picture, or one the tool refused, reads as a
// format error.
SlotStatus PictureSlotDialog::status(size_t slot) const {
  if (slot >= slot_count() || state_.slot_paths[slot].empty()) return SlotStatus::kUnused;
  if (pictures_[slot]) return SlotStatus::kLoaded;
  return IsFile(state_.slot_paths[slot]) ? SlotStatus::kFormatError : SlotStatus::kFileNotFound;
}

void PictureSlotDialog::LoadSlotPicture(size_t slot) {
  if (slot >= slot_count()) return;
  // Dropped first, so a missing, unreadable or refused file leaves the slot empty and not with the
  // picture of its former path.
  pictures_[slot].reset();
  const std::string& path = state_.slot_paths[slot];
  if (!IsFile(path)) return;
  std::optional<platform::imaging::Picture> loaded = platform::imaging::LoadPicture(path);
  if (loaded && KeepsPicture(slot, *loaded)) pictures_[slot] = std::move(loaded);
}

void PictureSlotDialog::ReadBackControls() {
  for (size_t i = 0; i < slot_count(); ++i) {
    state_.slot_paths[i] = BoundedPath(ItemText(kFirstSlotEdit + static_cast<int>(i)));
  }
  state_.upload_path = BoundedPath(ItemText(kUploadPathEdit));
  ReadBackOwnControls();
}

void PictureSlotDialog::RefreshControls() {
  for (size_t i = 0; i < slot_count(); ++i) {
    const int slot = static_cast<int>(i);
    // Written just when it differs, as setting the text of the edit being typed in would disturb
    // its caret.
    if (ItemText(kFirstSlotEdit + slot) != state_.slot_paths[i]) SetItemText(kFirstSlotEdit + slot, state_.slot_paths[i]);
    SetItemText(kFirstSlotStatus + slot, SlotStatusText(status(i), description_.loaded_text));
  }
  if (ItemText(kUploadPathEdit) != state_.upload_path) SetItemText(kUploadPathEdit, state_.upload_path);
  RefreshOwnControls();
  EnableItem(kCreateButton, CreateEnabled());
}

bool PictureSlotDialog::OnInitDialog() {
  FramedMainDialog::OnInitDialog();
  LoadRecordFromProfile();
  // Needs the paths from the profile, and the refresh after it needs the pictures, since the
  // status texts depend on them.
  for (size_t i = 0; i < slot_count(); ++i) LoadSlotPicture(i);
  RefreshControls();
  return true;
}

void PictureSlotDialog::OnDestroy() {
  // Picks up the last contents of the controls before the record is stored.
  ReadBackControls();
  StoreRecordInProfile();
}

void PictureSlotDialog::LoadRecordFromProfile() {
  // A record starts out zeroed; each entry found with its size replaces its piece.
  std::vector<uint8_t> record(description_.profile_blocks.TotalSize(), 0);
  LoadProfileRecord(description_.program, description_.profile_blocks, record);
  DecodeRecord(record);
}

void PictureSlotDialog::StoreRecordInProfile() {
  StoreProfileRecord(description_.program, description_.profile_blocks, EncodeRecord());
}

bool PictureSlotDialog::OnCommand(int id, uint16_t code, ui::WindowHandle control) {
  const int slots = static_cast<int>(slot_count());
  if (id >= kFirstSlotEdit && id < kFirstSlotEdit + slots) {
    if (code == ui::notify::kEditChange) {
      const size_t slot = static_cast<size_t>(id - kFirstSlotEdit);
      // Ignores case, so changing "A.bmp" to "a.bmp" reloads nothing. The comparison also ends the
      // round trip when a refresh sets the text: by then edit and state agree.
      if (!platform::EqualsIgnoreCase(ItemText(id), state_.slot_paths[slot])) {
        // Comes first because LoadSlotPicture() takes the path from `state_`.
        ReadBackControls();
        LoadSlotPicture(slot);
        RefreshControls();
      }
    }
    return true;
  }
  if (id == kUploadPathEdit) {
    // Compared exactly, unlike the slot paths: no picture hangs on this path, so a change of case
    // costs just a refresh.
    if (code == ui::notify::kEditChange && ItemText(id) != state_.upload_path) {
      ReadBackControls();
      RefreshControls();
    }
    return true;
  }
  if (code == ui::notify::kButtonClicked) {
    if (id >= kFirstSlotSelect && id < kFirstSlotSelect + slots) {
      SelectSlotPicture(static_cast<size_t>(id - kFirstSlotSelect));
      return true;
    }
    switch (id) {
      case kUploadPathSelect: SelectUploadFile(); return true;
      case kCreateButton:
        // CreateUploadFile() does not read the controls itself, so the state is brought up to date
        // here.
        ReadBackControls();
        CreateUploadFile();
        return true;
      case kSavePreferencesButton: SavePreferences(); return true;
      case kLoadPreferencesButton: LoadPreferences(); return true;
      default: break;
    }
  }
  // The tool's own commands come after the shared ids and before the frame's, so a tool cannot
  // take over a slot edit or a shared button click.
  if (OnOwnCommand(id, code)) return true;
  return FramedMainDialog::OnCommand(id, code, control);
}

bool PictureSlotDialog::ChooseFile(std::string& path, const std::string& title, const std::string& filter,
                                   bool save, bool tool_box2) {
  char buffer[kPathField] = {};
  // The dialog opens on the current path. The result is copied back after a confirmed choice, so
  // cancelling leaves `path` as it was.
  PutTextField(buffer, path);
  const int chosen = tool_box2 ? Twl_Tb2_LfsOpenFileName(this, buffer, kPathField, title.c_str(), filter.c_str(), save)
                               : Twl_Tb_Lfs_OpenFileName(this, buffer, kPathField, title.c_str(), filter.c_str(), save);
  if (!chosen) return false;
  path = TextField(buffer);
  return true;
}

void PictureSlotDialog::SelectSlotPicture(size_t slot) {
  ReadBackControls();
  // Indexed without a check: OnCommand() passes slots inside the range of the select buttons.
  const PictureSlotTexts& texts = description_.slots[slot];
  if (!ChooseFile(state_.slot_paths[slot], texts.select_title, texts.filter, false, true)) return;
  LoadSlotPicture(slot);
  RefreshControls();
}

void PictureSlotDialog::SelectUploadFile() {
  ReadBackControls();
  if (ChooseFile(state_.upload_path, description_.upload_select_title, FilterList(kUploadFileFilter), true, true)) {
    state_.upload_path = BoundedPath(WithDefaultExtension(state_.upload_path, "TwlBin"));
  }
  RefreshControls();
}

void PictureSlotDialog::CreateUploadFile() {
  UploadWriterJob job = MakeWriterJob();
  RunUploadWriterJob(this, job, &last_outcome_);
}

void PictureSlotDialog::SavePreferences() {
  ReadBackControls();
  // The profile is stored before the file is chosen, so it is up to date even if the user cancels
  // the dialog.
  StoreRecordInProfile();
  if (!ChooseFile(state_.data_path, description_.data_file_title, description_.data_file_filter, true, false)) return;
  state_.data_path = BoundedPath(WithDefaultExtension(state_.data_path, description_.data_file_extension));
  WriteToolDataFile(state_.data_path, description_.data_file_blocks, EncodeRecord());
}

void PictureSlotDialog::LoadPreferences() {
  if (!ChooseFile(state_.data_path, description_.data_file_title, description_.data_file_filter, false, false)) return;
  // Starts from the current state and not from zeros, unlike the profile's record.
  std::vector<uint8_t> record = EncodeRecord();
  // A failed read returns before decoding, so slots, pictures and controls stay as they were; the
  // chosen data path is kept.
  if (!ReadToolDataFile(state_.data_path, description_.data_file_blocks, record)) return;
  DecodeRecord(record);
  // Any path may have changed with the record, so all slots are loaded again before their status
  // is shown.
  for (size_t i = 0; i < slot_count(); ++i) LoadSlotPicture(i);
  RefreshControls();
}

}  // namespace twl::builder
