// The first-edition tool's main window on a real (virtual) display with live
// data from a first-edition simulated printer of this process: the status
// page with paper out, saved as a screenshot for a person to look at.
#include <gtest/gtest.h>

#include "Twl-DiagnosticTool/dit_first_edition.h"
#include "toolkit/printer_link/testing/records_from_printer.h"
#include "toolkit/printer_link/testing/simulated_printer_link.h"
#include "platform/ui/message.h"
#include "platform/ui/wx/testing/screenshot.h"

namespace twl::dit::first {
namespace {
namespace ui = platform::ui;

TEST(FirstEditionDiagnosticToolOnTheDisplay, StatusPageWithPaperOut) {
  if (!ui::wx::testing::StartDisplay()) GTEST_SKIP() << "no display";
  RegisterResources();

  link::testing::SimulatedPrinterLink link{sim::PrinterKind{.edition = sim::Edition::kFirst}};
  link::testing::RecordsFromPrinter records(link);
  DitSettings settings;
  settings.printer_name = "Trevalo M37";
  CTzl_DitDlgMain dialog(settings,
                         PrinterAccess{records, link, polling::ChannelWorker::Mode::kInline,
                                       [] { return std::vector<std::string>{"Trevalo M37"}; }, {}},
                         Edition());
  ASSERT_TRUE(dialog.Create(nullptr));
  link.printer().SetPaperOut(true);
  auto* tabs = dialog.ItemAs<ui::TabControl>(kTabControl);
  ASSERT_NE(tabs, nullptr);
  tabs->Pick(kTabStatus);
  for (int i = 0; i < 2; ++i) dialog.Send(ui::msg::kTimer, kPollTimerId);
  EXPECT_EQ(dialog.ItemText(kConnectionText), "CONNECTED");
  dialog.Show(true);
  ui::wx::testing::SaveAndCheckScreenshot(dialog, "first_edition_diagnostic_status_paper_out.png",
                                          {"CONNECTED", "Trevalo M37"});
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace twl::dit::first
