// The image tool's main dialog (template 102, "TREVALO IMAGE TOOL"): sixteen
// picture slots, the firmware kind that fixes the image area, the area's
// occupation bar, and "Create Image Upload File", on the picture tools'
// shared dialog. The logic lives in image_upload_data.h; the dialog reads
// its controls into the record and runs the writer.
//
// Threads: the user-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "toolkit/upload_builder/picture_slot_dialog.h"
#include "Twl-ImageTool/image_upload_data.h"

namespace twl::image_tool {

inline constexpr int kOccupationBar = 1266;
inline constexpr int kFirstFirmwareRadio = 1267;  // 1267, 1268, 1269 for kinds 0, 1, 2
inline constexpr int kCapacityLabel = 1270;

// The tool's texts, slots, profile and data-file entries.
const builder::PictureToolDescription& ImageToolDescription();

class CTwl_ImtDlgMain : public builder::PictureSlotDialog {
 public:
  CTwl_ImtDlgMain();

  uint32_t firmware_kind() const { return state_.option; }

 protected:
  std::vector<uint8_t> EncodeRecord() const override;
  void DecodeRecord(std::span<const uint8_t> record) override;
  bool KeepsPicture(size_t slot, const platform::imaging::Picture& picture) const override;
  bool CreateEnabled() const override;
  builder::UploadWriterJob MakeWriterJob() const override;
  void RefreshOwnControls() override;
  bool OnOwnCommand(int id, uint16_t code) override;

};

}  // namespace twl::image_tool
