// The wide font tool's main dialog (template 102, "TREVALO WIDE FONT TOOL"):
// one wide character-set picture and "Create Wide Font Upload File", on the
// picture tools' shared dialog. The slot keeps only a picture of exactly
// 336 x 11340 or 400 x 11375 pixels. The logic lives in
// wide_font_upload_data.h.
//
// Threads: the user-interface thread only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "toolkit/upload_builder/picture_slot_dialog.h"

namespace twl::wide_font_tool {

const builder::PictureToolDescription& WideFontToolDescription();

class CTwl_WftDlgMain : public builder::PictureSlotDialog {
 public:
  CTwl_WftDlgMain();


 protected:
  std::vector<uint8_t> EncodeRecord() const override;
  void DecodeRecord(std::span<const uint8_t> record) override;
  bool KeepsPicture(size_t slot, const platform::imaging::Picture& picture) const override;
  bool CreateEnabled() const override;
  builder::UploadWriterJob MakeWriterJob() const override;

};

}  // namespace twl::wide_font_tool
