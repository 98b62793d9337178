// The eight device property pages of the user-interface plug-in, in the
// order the sheet shows them, and the function that makes a page object for
// the driver's add-page function. Every page keeps the shared
// PropertyPageContext, fills its controls from the settings copy when it
// opens, changes the copy as the user moves its controls (telling the sheet
// each time), and writes the whole record when the user applies.
//
// Pages live on the dialog thread.
#pragma once

#include <array>

#include "platform/drvhost/ui_abi.h"
#include "platform/ui/property_sheet.h"

namespace twl::ui_plugin {

struct PageEntry {
  int template_id;
  const char* caption;
};

// The pages in the order the sheet shows them.
extern const std::array<PageEntry, 8> kPageOrder;

// Makes the page of the description's template with the description's
// parameter (a PropertyPageContext*); null for a template of no page.
platform::ui::PropertyPage* MakePropertyPage(const platform::drvhost::PropertySheetPageDescription* description);

}  // namespace twl::ui_plugin
