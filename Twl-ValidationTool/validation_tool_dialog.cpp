/*
 * Keeps one record and two paths in step with a tabbed dialog, the stored tool state and the
 * preference files. Opening loads the state, builds the pages and shows the record. From then on
 * data moves in two directions: ReadBack takes all pages and the upload path into the members, and
 * ShowRecord writes the members to the controls. Storing, saving and building an upload use the
 * members, not the controls, so ReadBack has to run before them. Showing the record again
 * afterwards replaces what was typed by its clamped and formatted value.
 */
#include "Twl-ValidationTool/validation_tool_dialog.h"

#include <cstring>
#include <vector>

#include "Twl-ToolBox/twl_tb_lfs.h"
#include "Twl-ToolBox2/twl_tb2_lfs.h"
#include "Twl-ValidationTool/validation_data.h"
#include "toolkit/upload_builder/tool_state.h"
#include "common/upload_file/upload_content.h"
#include "platform/core/ascii_case.h"
#include "platform/ui/message.h"

namespace twl::validation_tool {
namespace ui = platform::ui;

namespace {

constexpr const char* kProgram = "Twl-ValidationTool";
// Lies within the range 16 to 31 that OnSysCommand swallows, so choosing the entry has no effect.
constexpr uint32_t kInfoCommand = 16;

// The two sizes add up to the 1209 bytes of ValidationToolState, so a change to that layout has to
// be matched here. Loading and storing share this description and must agree on it.
const builder::RecordBlocks& ProfileBlocks() {
  static const builder::RecordBlocks blocks{"Twl-Validation-Data", {1000, 209}};
  return blocks;
}

// A data file carries the bare record of 673 bytes as one block, without the paths that the tool
// state holds beside it.
const builder::RecordBlocks& DataFileBlocks() {
  static const builder::RecordBlocks blocks{"ValidationData", {sizeof(ValidationRecord)}};
  return blocks;
}

// A description and its pattern, each ended by a NUL. The literal's own terminator supplies the
// second NUL at the end of the list, and being an array keeps the full length known despite the
// embedded NULs.
constexpr char kDataFileFilter[] = "Trevalo Validation Tool Data (*.TwlCftd)\0*.TwlCftd\0";

frame::FrameValues Frame() {
  frame::FrameValues values;
  values.info_entry_text = "Info on TREVALO TICKET VALIDATION TOOL ...";
  values.info_command_id = kInfoCommand;
  values.build_text = __DATE__;
  return values;
}

ui::DialogTemplate MainTemplate() {
  namespace style = ui::style;
  const uint32_t child = style::kVisible | style::kTabStop;
  ui::DialogTemplate t;
  t.id = 102;
  t.width = 420;
  t.height = 268;
  t.caption = "TREVALO VALIDATION TOOL";
  t.style |= style::kMinimizeBox;
  t.controls = {
      {ui::ControlKind::kTabControl, kTabControl, {7, 7, 406, 200}, "", child},
      {ui::ControlKind::kGroupBox, ui::kStaticId, {7, 212, 406, 30}, "Binary Upload File"},
      {ui::ControlKind::kEdit, kUploadPathEdit, {14, 224, 330, 12}, "", child | style::kBorder | style::kEditAutoHScroll},
      {ui::ControlKind::kButton, kUploadPathSelect, {350, 224, 56, 12}, "SELECT", child},
      {ui::ControlKind::kButton, kCreateButton, {7, 247, 124, 14}, "Create Validation Upload File", child},
      {ui::ControlKind::kButton, kLoadButton, {135, 247, 112, 14}, "Load Preferences from File", child},
      {ui::ControlKind::kButton, kSaveButton, {251, 247, 112, 14}, "Save Preferences to File", child},
      {ui::ControlKind::kButton, ui::kIdCancel, {373, 247, 40, 14}, "E&xit", child},
  };
  return t;
}

// Builds the one-row settings page or the nine-row entry page. All 16 entry pages use the same
// control ids, and kCentreCombo even has the same number as kTabControl, so a page's control must
// be looked up through its page and never through the main dialog.
ui::DialogTemplate PageTemplate(int id) {
  namespace style = ui::style;
  const uint32_t child = style::kVisible | style::kTabStop;
  const uint32_t edit = child | style::kBorder | style::kEditAutoHScroll;
  const uint32_t combo = child | style::kComboDropDownList | style::kVScroll;
  ui::DialogTemplate t;
  t.id = id;
  t.width = 390;
  t.height = 170;
  t.style = style::kChild | style::kControlParent;
  auto row = [&](int y, const char* label, ui::ControlKind kind, int control, uint32_t control_style) {
    t.controls.push_back({ui::ControlKind::kStatic, ui::kStaticId, {10, y + 2, 136, 10}, label});
    t.controls.push_back({kind, control, {150, y, 230, kind == ui::ControlKind::kComboBox ? 80 : 13}, "", control_style});
  };
  if (id == kSettingsTemplate) {
    row(10, "Top of Ticket Correction", ui::ControlKind::kEdit, kCorrectionEdit, edit);
    return t;
  }
  row(8, "Availability", ui::ControlKind::kComboBox, kAvailabilityCombo, combo);
  row(26, "Image Number", ui::ControlKind::kEdit, kImageNumberEdit, edit);
  row(44, "Sensor Voltage", ui::ControlKind::kEdit, kVoltageEdit, edit);
  row(62, "X-Offset Image (mm)", ui::ControlKind::kEdit, kXOffsetEdit, edit);
  row(80, "Y-Offset Image (mm)", ui::ControlKind::kEdit, kYOffsetEdit, edit);
  row(98, "Double Image Width", ui::ControlKind::kComboBox, kDoubleWidthCombo, combo);
  row(116, "Double Image Height", ui::ControlKind::kComboBox, kDoubleHeightCombo, combo);
  row(134, "Image Rotation", ui::ControlKind::kComboBox, kRotationCombo, combo);
  row(152, "Center Image", ui::ControlKind::kComboBox, kCentreCombo, combo);
  return t;
}

// Every control of every page: fixed pitch, 16 units high, 8 wide, medium.
ui::Font ToolFont() {
  ui::Font font;
  font.height = 16;
  font.width = 8;
  font.weight = 500;
  font.pitch_and_family = 0x31;  // fixed pitch, modern family
  return font;
}

// Walks the children depth first. The window passed in does not get the font itself, only its
// descendants do.
void SetFontOfTree(ui::Window& window, const ui::Font& font) {
  for (ui::Window* child : window.children()) {
    child->SetFont(font);
    SetFontOfTree(*child, font);
  }
}

// The order of the items is the stored value: ShowRecord selects by index and ReadBack stores the
// index, so "ROTATE 180 DEGREES" at index 2 means rotation 2. Reordering a list would change the
// meaning of existing records.
void FillCombo(ui::ComboBox* combo, std::initializer_list<const char*> items) {
  if (!combo) return;
  combo->ResetContent();
  for (const char* item : items) combo->AddString(item);
}

std::vector<uint8_t> Bytes(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

}  // namespace

CTwl_VatTabDialog::CTwl_VatTabDialog(ui::DialogTemplate page_template) : Dialog(std::move(page_template)) {}

// Offers the command to the top-level window first; a nonzero answer means it was handled there.
// Without the test against this, a page that is its own top level would send the command to itself
// without end.
bool CTwl_VatTabDialog::OnCommand(int id, uint16_t code, ui::WindowHandle control) {
  ui::Window* top = TopLevel();
  if (top != nullptr && top != this &&
      top->Send(ui::msg::kCommand, ui::PackCommand(id, code), ui::HandleParam(control)) != 0) {
    return true;
  }
  return Dialog::OnCommand(id, code, control);
}

CTwl_VatDlgMain::CTwl_VatDlgMain() : FramedMainDialog(MainTemplate(), Frame()) {}

// Done here and not left to the base destructor: by then the members would be gone and a virtual
// call would no longer reach this class's OnDestroy.
CTwl_VatDlgMain::~CTwl_VatDlgMain() {
  // The pages are children of this window: they go with it first.
  DestroyWindow();
}

bool CTwl_VatDlgMain::OnInitDialog() {
  record_ = ValidationRecord{};
  upload_path_.clear();
  data_path_.clear();
  FramedMainDialog::OnInitDialog();
  // Only fills the members. The controls follow in the ShowRecord call at the end, once the pages
  // exist and their combo boxes have items to select.
  LoadToolState();

  auto* tabs = ItemAs<ui::TabControl>(kTabControl);
  const ui::Rect tab_rect = tabs ? tabs->rect() : ui::Rect{};
  const ui::Rect display = tabs ? tabs->DisplayRect() : ui::Rect{};
  // The display area is relative to the tab control, while the pages are children of the dialog,
  // so the control's origin is added. A control at 10 with a display area starting at 4 puts the
  // page at 14.
  const ui::Rect page_rect{tab_rect.left + display.left, tab_rect.top + display.top, tab_rect.left + display.right,
                           tab_rect.top + display.bottom};
  const ui::Font font = ToolFont();
  // Page 0 is "Settings" and page i shows entry i - 1, so the tab "#0" is page 1. Pages start
  // hidden and disabled; after the loop just the current one is shown and enabled, a state
  // ChangePage maintains.
  for (size_t i = 0; i < kPageCount; ++i) {
    if (tabs) tabs->InsertItem(static_cast<int>(i), i == 0 ? "Settings" : "#" + std::to_string(i - 1));
    pages_[i] = std::make_unique<CTwl_VatTabDialog>(PageTemplate(i == 0 ? kSettingsTemplate : kEntryTemplate));
    if (!pages_[i]->Create(this)) continue;
    pages_[i]->Move(page_rect);
    pages_[i]->Show(false);
    pages_[i]->Enable(false);
    SetFontOfTree(*pages_[i], font);
  }
  current_page_ = 0;
  if (tabs) tabs->SetCurSel(0);
  pages_[0]->Enable(true);
  pages_[0]->Show(true);

  for (size_t i = 1; i < kPageCount; ++i) {
    FillCombo(PageCombo(i, kAvailabilityCombo), {"NOT USED", "VALIDATION BY PRINTING AN IMAGE"});
    FillCombo(PageCombo(i, kDoubleWidthCombo), {"DISABLED", "ENABLED"});
    FillCombo(PageCombo(i, kDoubleHeightCombo), {"DISABLED", "ENABLED"});
    FillCombo(PageCombo(i, kRotationCombo),
              {"ROTATE   0 DEGREES", "ROTATE  90 DEGREES", "ROTATE 180 DEGREES", "ROTATE 270 DEGREES"});
    FillCombo(PageCombo(i, kCentreCombo), {"DISABLED", "ENABLED"});
  }
  ShowRecord();
  return true;
}

// Catches edits made since the last ReadBack, so closing the window keeps them. It relies on the
// pages still being alive: a dead page yields empty texts, which would be stored as zeros.
void CTwl_VatDlgMain::OnDestroy() {
  ReadBack();
  StoreToolState();
  ShowRecord();
}

void CTwl_VatDlgMain::OnSysCommand(uint32_t command, int64_t parameter) {
  // The "Info on" entry and the rest of its range open nothing here.
  if (command >= 16 && command <= 31) return;
  FramedMainDialog::OnSysCommand(command, parameter);
}

// Gives null for a page that was not created or is already destroyed, as well as for an unknown
// id, so callers test just the result.
ui::ComboBox* CTwl_VatDlgMain::PageCombo(size_t page, int id) const {
  return pages_[page] && pages_[page]->alive() ? pages_[page]->ItemAs<ui::ComboBox>(id) : nullptr;
}

void CTwl_VatDlgMain::SetPageText(size_t page, int id, const std::string& text) {
  if (pages_[page] && pages_[page]->alive() && pages_[page]->ItemText(id) != text) pages_[page]->SetItemText(id, text);
}

std::string CTwl_VatDlgMain::PageText(size_t page, int id) const {
  return pages_[page] && pages_[page]->alive() ? pages_[page]->ItemText(id) : std::string();
}

// Writes the members to the controls of all pages, hidden ones included. Flags are split over four
// combo boxes: 0x90 selects rotation index 1 (0x90 & 0x30 = 0x10, shifted right by 4) and enables
// centring through 0x80.
void CTwl_VatDlgMain::ShowRecord() {
  SetPageText(0, kCorrectionEdit, MillimetreText(record_.top_of_ticket_correction));
  for (size_t k = 0; k < kValidationEntries; ++k) {
    const size_t page = k + 1;
    const ValidationEntry& entry = record_.entries[k];
    auto select = [&](int id, int index) {
      if (ui::ComboBox* combo = PageCombo(page, id)) combo->SetCurSel(index);
    };
    select(kAvailabilityCombo, entry.availability);
    SetPageText(page, kImageNumberEdit, NumberText(entry.image_number));
    SetPageText(page, kVoltageEdit, VoltText(entry.sensor_voltage));
    SetPageText(page, kXOffsetEdit, MillimetreText(entry.x_offset.value()));
    SetPageText(page, kYOffsetEdit, MillimetreText(entry.y_offset.value()));
    select(kDoubleWidthCombo, (entry.flags & kFlagDoubleWidth) ? 1 : 0);
    select(kDoubleHeightCombo, (entry.flags & kFlagDoubleHeight) ? 1 : 0);
    select(kRotationCombo, (entry.flags & kRotationMask) >> kRotationShift);
    select(kCentreCombo, (entry.flags & kFlagCentre) ? 1 : 0);
  }
  // The edit receives the text already held in upload_path_, so a change notification raised by
  // this finds both equal in OnCommand and does not start another round.
  if (ItemText(kUploadPathEdit) != upload_path_) SetItemText(kUploadPathEdit, upload_path_);
}

// The reverse of ShowRecord: overwrites the members with what the controls hold. After changing
// record_ in code, call ShowRecord first, or the old control contents win.
void CTwl_VatDlgMain::ReadBack() {
  record_.top_of_ticket_correction = CorrectionFromText(PageText(0, kCorrectionEdit));
  for (size_t k = 0; k < kValidationEntries; ++k) {
    const size_t page = k + 1;
    ValidationEntry& entry = record_.entries[k];
    // A missing combo box and one without a selection both give -1, which the code below stores as
    // 0, the first item.
    auto selection = [&](int id) {
      const ui::ComboBox* combo = PageCombo(page, id);
      return combo ? combo->cur_sel() : -1;
    };
    const int availability = selection(kAvailabilityCombo);
    entry.availability = static_cast<uint8_t>(availability < 0 ? 0 : availability);
    entry.image_number = ImageNumberFromText(PageText(page, kImageNumberEdit));
    entry.sensor_voltage = VoltageFromText(PageText(page, kVoltageEdit));
    entry.x_offset.set(OffsetFromText(PageText(page, kXOffsetEdit)));
    entry.y_offset.set(OffsetFromText(PageText(page, kYOffsetEdit)));
    // Starts from the old flags so that bits without a control survive. With old flags 0x4C,
    // double width enabled and rotation index 2, the width bit gives 0x4D, clearing the rotation
    // leaves 0x4D, and adding 0x20 gives 0x6D.
    uint8_t flags = entry.flags;
    auto bit = [&](int id, uint8_t mask) { flags = static_cast<uint8_t>(selection(id) > 0 ? flags | mask : flags & ~mask); };
    bit(kDoubleWidthCombo, kFlagDoubleWidth);
    bit(kDoubleHeightCombo, kFlagDoubleHeight);
    bit(kCentreCombo, kFlagCentre);
    const int rotation = selection(kRotationCombo);
    flags = static_cast<uint8_t>((flags & ~kRotationMask) |
                                 ((rotation > 0 && rotation <= 3 ? rotation : 0) << kRotationShift));
    entry.flags = flags;
  }
  upload_path_ = builder::BoundedPath(ItemText(kUploadPathEdit));
}

// The buffer starts as a zeroed state, so bytes the load does not fill stay zero: empty paths and
// unused entries. It must keep its size, as the whole state is copied back out of it.
void CTwl_VatDlgMain::LoadToolState() {
  ValidationToolState state{};
  std::vector<uint8_t> bytes = Bytes(&state, sizeof state);
  builder::LoadProfileRecord(kProgram, ProfileBlocks(), bytes);
  std::memcpy(&state, bytes.data(), sizeof state);
  data_path_ = builder::TextField(state.data_path);
  upload_path_ = builder::TextField(state.upload_path);
  record_ = state.record;
}

void CTwl_VatDlgMain::StoreToolState() {
  ValidationToolState state{};
  builder::PutTextField(state.data_path, data_path_);
  builder::PutTextField(state.upload_path, upload_path_);
  state.record = record_;
  builder::StoreProfileRecord(kProgram, ProfileBlocks(), Bytes(&state, sizeof state));
}

bool CTwl_VatDlgMain::OnNotify(int id, ui::NotifyHeader& header, int64_t& result) {
  if (id == kTabControl && header.code == ui::nm::kTabSelChange) {
    const auto* tabs = ItemAs<ui::TabControl>(kTabControl);
    if (tabs) ChangePage(tabs->cur_sel());
    result = 0;
    return true;
  }
  return FramedMainDialog::OnNotify(id, header, result);
}

// Reads and stores all pages before switching, so leaving a page commits its edits. Showing the
// record at the end normalises them: "12.34" typed as an offset is kept as 123 and comes back as
// "12.3 mm". Indexes outside 0 to 16, such as -1 for no selection, change nothing.
void CTwl_VatDlgMain::ChangePage(int index) {
  if (index < 0 || static_cast<size_t>(index) >= kPageCount) return;
  ReadBack();
  StoreToolState();
  if (CTwl_VatTabDialog* old_page = pages_[current_page_].get()) {
    old_page->Show(false);
    old_page->Enable(false);
  }
  current_page_ = index;
  if (CTwl_VatTabDialog* new_page = pages_[current_page_].get()) {
    new_page->Show(true);
    new_page->Enable(true);
  }
  ShowRecord();
}

bool CTwl_VatDlgMain::OnCommand(int id, uint16_t code, ui::WindowHandle control) {
  if (id == kUploadPathEdit) {
    // The path is the one edit taken over while typing. A change of letter case alone does not
    // count here and waits for the next ReadBack.
    if (code == ui::notify::kEditChange && !platform::EqualsIgnoreCase(ItemText(id), upload_path_)) {
      ReadBack();
      ShowRecord();
    }
    return true;
  }
  // Commands from the pages arrive here too, passed up by CTwl_VatTabDialog; those not matched go
  // on to the frame.
  if (code == ui::notify::kButtonClicked) {
    switch (id) {
      case kUploadPathSelect: SelectUploadFile(); return true;
      case kCreateButton: CreateUploadFile(); return true;
      case kLoadButton: LoadPreferences(); return true;
      case kSaveButton: SavePreferences(); return true;
      default: break;
    }
  }
  return FramedMainDialog::OnCommand(id, code, control);
}

// The path buffer serves both ways: it offers the current path, typed edits included, and receives
// the chosen one. Cancelling leaves upload_path_ as ReadBack set it.
void CTwl_VatDlgMain::SelectUploadFile() {
  ReadBack();
  char path[builder::kPathField] = {};
  builder::PutTextField(path, upload_path_);
  const std::string filter = builder::FilterList(builder::kUploadFileFilter);
  if (Twl_Tb2_LfsOpenFileName(this, path, sizeof path, "SELECT BINARY UPLOAD FILE TO CREATE ... ", filter.c_str(),
                              1)) {
    upload_path_ = builder::BoundedPath(builder::WithDefaultExtension(builder::TextField(path), "TwlBin"));
  }
  ShowRecord();
}

void CTwl_VatDlgMain::CreateUploadFile() {
  ReadBack();
  builder::UploadWriterJob job;
  job.texts.title = "TREVALO TICKET VALIDATION - CREATING UPLOAD FILE ...";
  job.texts.phase_texts = {"Open binary upload file", "Write ticket validation data to binary upload file",
                           "Close binary upload file"};
  job.texts.completed_status = "\nCREATING VALIDATION UPLOAD FILE COMPLETED";
  job.texts.cancelled_status = "\nCreating validation upload data failed";
  job.upload_path = upload_path_;
  job.block_type = upload::kContentTicketValidation;
  job.contents_word = std::string(upload::kContentsTicketValidation);
  job.application = "Twl-ValidationTool";
  // Captures a copy of the record, so the job builds from the values read back above and does not
  // depend on this dialog's members.
  job.build = [record = record_](const builder::ProcessingProgress&) {
    builder::BlockDataResult result;
    result.data = ValidationUploadBytes(record);
    return result;
  };
  builder::RunUploadWriterJob(this, job, &last_outcome_);
}

void CTwl_VatDlgMain::LoadPreferences() {
  char path[builder::kPathField] = {};
  builder::PutTextField(path, data_path_);
  const std::string filter = builder::FilterList(kDataFileFilter);
  if (!Twl_Tb_Lfs_OpenFileName(this, path, sizeof path, "SELECT TREVALO CONFIGURATION TOOL DATA FILE TO LOAD FROM ...",
                               filter.c_str(), 0)) {
    return;
  }
  data_path_ = builder::TextField(path);
  // The file is read into a copy, and record_ is replaced only when the read succeeds. The chosen
  // path is remembered either way.
  std::vector<uint8_t> bytes = Bytes(&record_, sizeof record_);
  if (builder::ReadToolDataFile(data_path_, DataFileBlocks(), bytes)) std::memcpy(&record_, bytes.data(), sizeof record_);
  // The record must be shown before it is read back, or the old control contents would overwrite
  // what was loaded. The round trip brings loaded values into range: an x offset of 6000 shows as
  // "600.0 mm", reads back as 5000 and is then shown as "500.0 mm".
  ShowRecord();
  ReadBack();
  ShowRecord();
}

// The tool state is stored before the file is chosen, so cancelling the selection still keeps the
// edits. A newly chosen data path reaches the tool state with the next store, for instance on a
// page change or on closing.
void CTwl_VatDlgMain::SavePreferences() {
  ReadBack();
  StoreToolState();
  ShowRecord();
  char path[builder::kPathField] = {};
  builder::PutTextField(path, data_path_);
  const std::string filter = builder::FilterList(kDataFileFilter);
  if (!Twl_Tb_Lfs_OpenFileName(this, path, sizeof path, "SELECT TREVALO CONFIGURATION TOOL DATA FILE TO SAVE INTO ...",
                               filter.c_str(), 1)) {
    return;
  }
  data_path_ = builder::BoundedPath(builder::WithDefaultExtension(builder::TextField(path), "TwlCftd"));
  builder::WriteToolDataFile(data_path_, DataFileBlocks(), Bytes(&record_, sizeof record_));
}

}  // namespace twl::validation_tool
