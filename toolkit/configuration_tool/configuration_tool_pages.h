// The dialog templates of the two configuration tools: the main dialog (102)
// and one template per tab page, built from the block's field table and the
// labels below, so that every control a page shows is one the conversions
// know. Registered in the running program's resources by RegisterTemplates.
//
// Threads: call RegisterTemplates once, on the user-interface thread, before
// the main dialog is made.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/configuration_blocks/configuration_form.h"
#include "platform/ui/drawing.h"

namespace twl::configuration {

inline constexpr int kMainTemplate = 102;
inline constexpr int kPrinterList = 1000;
inline constexpr int kFirmwareList = 1001;
inline constexpr int kStatusText = 1002;
inline constexpr int kRequestButton = 1033;
inline constexpr int kSendButton = 1034;
inline constexpr int kLoadButton = 1036;
inline constexpr int kSaveButton = 1037;
inline constexpr int kPrintInfoButton = 1038;
inline constexpr int kResetButton = 1039;
inline constexpr int kTabControl = 1904;
inline constexpr int kInquireOnConnectList = 1074;
inline constexpr int kResetAfterUploadList = 1075;

struct ToolPage {
  std::string_view tab_text;
  int template_id;
};

// The pages in tab order.
std::span<const ToolPage> ToolPages(Edition edition);

// The ten values of the page "Printer Info": control id and label.
struct InfoValue {
  int id;
  std::string_view label;
};
std::span<const InfoValue> PrinterInfoValues();

// The font of every page control that has an id: 16 by 8 pixels, fixed pitch.
platform::ui::Font PageFont();

// The caption of the main dialog ("TREVALO-QZ CONFIGURATION TOOL", ...).
std::string_view ToolCaption(Edition edition);

// Adds the main dialog, the pages of `edition` and the tools' pictures to the
// program's resources. Each page places its group boxes in columns; all pages
// take the size of the biggest, the tab control fits it.
void RegisterTemplates(Edition edition);

}  // namespace twl::configuration
