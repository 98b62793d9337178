/*
 * Fits the shared picture-slot dialog to the wide font: one description supplies its texts,
 * filters and record sizes, and the overrides supply the rules. The paths in state_ travel to and
 * from a fixed 780-byte record. A picture that passes the size check enables creation once an
 * upload path is set. The writer job then turns that picture into block data through
 * BuildWideFontBlockData.
 */
#include "Twl-WideFontTool/wide_font_tool_dialog.h"

#include <algorithm>
#include <cstring>

#include "Twl-WideFontTool/wide_font_tool_records.h"
#include "Twl-WideFontTool/wide_font_upload_data.h"
#include "common/upload_file/upload_content.h"
#include "common/upload_pictures/glyph_grids.h"

namespace twl::wide_font_tool {

namespace {

builder::PictureToolDescription MakeDescription() {
  builder::PictureToolDescription d;
  d.program = "Twl-WideFontTool";
  d.caption = "TREVALO WIDE FONT TOOL";
  d.frame.info_entry_text = "Info on TREVALO FONT TOOL ...";
  d.frame.build_text = __DATE__;
  d.slots_title = "Wide Character Set";
  // The tool's own filter comes before the general picture filters, so it is the first one in the
  // file dialog.
  d.slots.push_back({"Font", "SELECT FONT FILE TO LOAD FROM ...",
                     builder::FilterList("Trevalo 20x20 or 24x24 Wide Character Set (*.TwlWcs)\0*.TwlWcs\0") +
                         builder::FilterList(builder::kPictureFilters)});
  d.loaded_text = "FONT LOADED";
  d.upload_select_title = "SELECT BINARY FONT UPLOAD FILE TO CREATE ... ";
  d.data_file_title = "SELECT TREVALO FONT TOOL DATA FILE TO SAVE INTO ...";
  d.data_file_filter = builder::FilterList("Trevalo Wide Font Tool Data (*.TwlItd)\0*.TwlItd\0");
  d.create_text = "&Create Wide Font Upload File";
  // Both lengths are the size of WideFontToolData, three path fields of 260 bytes; they have to
  // change together with that record.
  d.profile_blocks = {"Twl-WideFontTool-Data", {780}};
  d.data_file_blocks = {"FontToolData", {780}};
  return d;
}

}  // namespace

// Built on the first call and kept until the program ends, so the two calls in the constructor
// below see the same object.
const builder::PictureToolDescription& WideFontToolDescription() {
  static const builder::PictureToolDescription description = MakeDescription();
  return description;
}

CTwl_WftDlgMain::CTwl_WftDlgMain()
    : PictureSlotDialog(WideFontToolDescription(), builder::MakePictureToolTemplate(WideFontToolDescription()).dialog) {}

std::vector<uint8_t> CTwl_WftDlgMain::EncodeRecord() const {
  // Zeroed first, so that no stray memory contents reach the stored bytes.
  WideFontToolData record{};
  builder::PutTextField(record.picture_path, state_.slot_paths[0]);
  builder::PutTextField(record.upload_path, state_.upload_path);
  builder::PutTextField(record.data_path, state_.data_path);
  std::vector<uint8_t> bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

void CTwl_WftDlgMain::DecodeRecord(std::span<const uint8_t> bytes) {
  WideFontToolData record{};
  // Copies at most one record. Shorter input leaves the fields past its end zero: 520 bytes fill
  // the first two paths and leave data_path zero. Longer input is cut at 780.
  std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
  state_.slot_paths[0] = builder::TextField(record.picture_path);
  state_.upload_path = builder::TextField(record.upload_path);
  state_.data_path = builder::TextField(record.data_path);
}

// The slot number is ignored because the tool has a single slot.
bool CTwl_WftDlgMain::KeepsPicture(size_t, const platform::imaging::Picture& picture) const {
  return pictures::WideFontSizeOf(picture.width(), picture.height()).has_value();
}

bool CTwl_WftDlgMain::CreateEnabled() const { return !state_.upload_path.empty() && picture(0) != nullptr; }

builder::UploadWriterJob CTwl_WftDlgMain::MakeWriterJob() const {
  builder::UploadWriterJob job;
  job.texts = builder::FontJobTexts();
  job.upload_path = state_.upload_path;
  job.block_type = upload::kContentWideFont;
  job.contents_word = std::string(upload::kContentsWideFont);
  job.application = "Twl-WideFontTool-V1.00";
  // Grids() is called here, when the job is made, and the function holds its result instead of the
  // dialog, so building reads nothing from the dialog's state.
  job.build = [grids = Grids()](const builder::ProcessingProgress& progress) {
    builder::BlockDataResult result;
    if (grids->grids.empty() || grids->grids[0] == nullptr) {
      // Never offered by the dialog: it ends without writing anything.
      result.error = "ERROR\nFORMAT ERROR";
      return result;
    }
    return BuildWideFontBlockData(*grids->grids[0], progress);
  };
  return job;
}

}  // namespace twl::wide_font_tool
