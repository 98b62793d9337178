// The font tool's main dialog (template 102, "TREVALO FONT TOOL"): one
// character-set picture per glyph size (08x16, 12x24, 16x32, 20x40), the
// font group (primary or secondary) and "Create Font Upload File", on the
// picture tools' shared dialog. A slot keeps only a picture whose grid fits
// its glyph size. The logic lives in font_upload_data.h.
//
// Threads: the user-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Twl-FontTool/font_upload_data.h"
#include "toolkit/upload_builder/picture_slot_dialog.h"

namespace twl::font_tool {

inline constexpr int kPrimaryRadio = 1269;
inline constexpr int kSecondaryRadio = 1270;

const builder::PictureToolDescription& FontToolDescription();

class CTwl_FntDlgMain : public builder::PictureSlotDialog {
 public:
  CTwl_FntDlgMain();

  uint32_t font_group() const { return state_.option; }

 protected:
  std::vector<uint8_t> EncodeRecord() const override;
  void DecodeRecord(std::span<const uint8_t> record) override;
  bool KeepsPicture(size_t slot, const platform::imaging::Picture& picture) const override;
  bool CreateEnabled() const override;
  builder::UploadWriterJob MakeWriterJob() const override;
  void RefreshOwnControls() override;
  void ReadBackOwnControls() override;

};

}  // namespace twl::font_tool
