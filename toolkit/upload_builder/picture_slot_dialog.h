// The main dialog the picture-based upload-file builders share (image tool,
// font tool, wide font tool): numbered slots, each a picture path edit, a
// SELECT button and a status text; the upload file's path with its SELECT;
// "Create", "Save Preferences To File", "Load Preferences from File" and
// "Exit". The tools differ in data (texts, slot count, record layout,
// profile entries) and in a few hooks (which pictures a slot keeps, when
// "Create" is offered, their own controls, their writer), which each tool
// gives by deriving from PictureSlotDialog.
//
// Control ids are the same in all three tools; slot i uses the edit 1150 + i,
// the SELECT button 1040 + i and the status text 1250 + i.
//
// Threads: the dialog lives on the user-interface thread; the tools' writers
// read the loaded pictures from the worker thread of the progress dialog
// while the dialog waits inside it and changes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "toolkit/dialog_program_frame/dialog_program_frame.h"
#include "toolkit/upload_builder/tool_state.h"
#include "toolkit/upload_builder/upload_writer_job.h"
#include "common/upload_pictures/pixel_grid.h"
#include "platform/imaging/picture.h"
#include "platform/ui/dialog_template.h"

namespace twl::builder {

inline constexpr int kCreateButton = 5;
inline constexpr int kSavePreferencesButton = 3;
inline constexpr int kLoadPreferencesButton = 4;
inline constexpr int kExitButton = 2;
inline constexpr int kFirstSlotEdit = 1150;
inline constexpr int kFirstSlotSelect = 1040;
inline constexpr int kFirstSlotStatus = 1250;
inline constexpr int kUploadPathEdit = 1166;
inline constexpr int kUploadPathSelect = 1056;

// The picture patterns every slot's open dialog ends with.
inline constexpr char kPictureFilters[] =
    "Windows Bitmap (*.bmp)\0*.bmp\0JPEG File Interchange(*.jpg)\0*.jpg\0Compuserve Bitmap (*.gif)\0*.gif\0"
    "Compuserve PNG (*.png)\0*.png\0All(*.*)\0*.*\0";

struct PictureSlotTexts {
  std::string label;   // shown before the slot's edit: "#00", "08x16", ...
  std::string select_title;
  std::string filter;  // the system's form: pairs ending with NULs, and one NUL more
};

// The data of one picture tool's dialog.
struct PictureToolDescription {
  std::string program;     // "Twl-ImageTool": its profile's name
  int template_id = 102;
  std::string caption;     // "TREVALO IMAGE TOOL"
  frame::FrameValues frame;
  std::string slots_title;  // the group box around the slots
  std::vector<PictureSlotTexts> slots;
  std::string loaded_text;  // "IMAGE LOADED" / "FONT LOADED"
  std::string upload_select_title;
  std::string data_file_title;   // both the save and the load dialog
  std::string data_file_filter;  // the system's form
  std::string data_file_extension = "TwlItd";
  std::string create_text;       // "&Create Image Upload File"
  RecordBlocks profile_blocks;   // the ToolState in the program's profile
  RecordBlocks data_file_blocks; // the record in a tool-data file
  int extra_height = 0;          // dialog units the tool's own controls take
};

// What every picture tool's record holds.
struct PictureToolState {
  std::vector<std::string> slot_paths;
  std::string upload_path;
  std::string data_path;
  uint32_t option = 0;  // the firmware kind or the font group; unused by the wide font tool
};

enum class SlotStatus { kLoaded, kFormatError, kFileNotFound, kUnused };

// The status text of a slot ("IMAGE LOADED" or "FONT LOADED" for kLoaded).
std::string SlotStatusText(SlotStatus status, std::string_view loaded_text);

// The dialog's template and where the tool's own controls go (the top, in
// dialog units, of a band `extra_height` high across the dialog).
struct PictureToolTemplate {
  platform::ui::DialogTemplate dialog;
  int extra_top = 0;
};
PictureToolTemplate MakePictureToolTemplate(const PictureToolDescription& description);

// The kept pictures seen as pixel grids, by slot (null for an empty slot).
// It refers to the dialog's pictures, which must outlive it.
struct SlotGrids {
  std::vector<std::optional<pictures::PicturePixels>> views;
  std::vector<const pictures::PixelGrid*> grids;
};

class PictureSlotDialog : public frame::FramedMainDialog {
 public:
  // `description` must outlive the dialog.
  PictureSlotDialog(const PictureToolDescription& description, platform::ui::DialogTemplate dialog_template);

  const PictureToolDescription& description() const { return description_; }
  const PictureToolState& state() const { return state_; }
  size_t slot_count() const { return description_.slots.size(); }
  // The picture a slot keeps, or null.
  const platform::imaging::Picture* picture(size_t slot) const;
  SlotStatus status(size_t slot) const;
  // The kept pictures as grids, for the tool's writer and its capacity.
  std::shared_ptr<const SlotGrids> Grids() const;

  // How the last "Create" ended.
  UploadJobOutcome last_outcome() const { return last_outcome_; }

  // The steps of the dialog, public for the tools' tests.
  void LoadSlotPicture(size_t slot);
  void ReadBackControls();
  void RefreshControls();

 protected:
  // ---- What each tool gives ----
  // The record bytes of the state (the tool's packed layout).
  virtual std::vector<uint8_t> EncodeRecord() const = 0;
  // Takes the state from record bytes (as long as EncodeRecord's).
  virtual void DecodeRecord(std::span<const uint8_t> record) = 0;
  // Whether a picture that loaded is kept in `slot`.
  virtual bool KeepsPicture(size_t slot, const platform::imaging::Picture& picture) const = 0;
  virtual bool CreateEnabled() const = 0;
  // The job "Create" runs in the progress dialog: the tool's writer on the
  // current state and pictures.
  virtual UploadWriterJob MakeWriterJob() const = 0;
  // The tool's own controls.
  virtual void RefreshOwnControls() {}
  virtual void ReadBackOwnControls() {}
  virtual bool OnOwnCommand(int id, uint16_t code) {
    (void)id;
    (void)code;
    return false;
  }

  bool OnInitDialog() override;
  void OnDestroy() override;
  bool OnCommand(int id, uint16_t code, platform::ui::WindowHandle control) override;

  PictureToolState state_;

 private:
  void LoadRecordFromProfile();
  void StoreRecordInProfile();
  void SelectSlotPicture(size_t slot);
  void SelectUploadFile();
  void SavePreferences();
  void LoadPreferences();
  void CreateUploadFile();
  // Shows the open or save file dialog on `path`; true with `path` changed
  // when a file was chosen.
  bool ChooseFile(std::string& path, const std::string& title, const std::string& filter, bool save, bool tool_box2);

  const PictureToolDescription& description_;
  std::vector<std::optional<platform::imaging::Picture>> pictures_;
  UploadJobOutcome last_outcome_ = UploadJobOutcome::kNotRun;
};

}  // namespace twl::builder
