// Every dialog of the first-edition tool on a real (virtual) display: each
// template as such, and the main window with all its pages and a connected
// printer's data. Every text fits its control, every tab shows, and the
// toolkit does not complain.
#include <gtest/gtest.h>

#include "Twl-DiagnosticTool/dit_first_edition.h"
#include "platform/ui/message.h"
#include "platform/ui/wx/testing/display_check.h"
#include "toolkit/printer_link/testing/records_from_printer.h"
#include "toolkit/printer_link/testing/simulated_printer_link.h"

namespace twl::dit::first {
namespace {
namespace ui = platform::ui;
namespace check = platform::ui::wx::testing;

TEST(FirstEditionDiagnosticToolOnTheDisplay, EveryDialogFits) {
  if (!check::UseDisplay()) GTEST_SKIP() << "no display";
  RegisterResources();
  for (const std::string& p : check::ResourceSetProblems(ui::ProgramResources(), "diagnostic tool")) ADD_FAILURE() << p;

  link::testing::SimulatedPrinterLink link{sim::PrinterKind{.edition = sim::Edition::kFirst}};
  link::testing::RecordsFromPrinter records(link);
  DitSettings settings;
  settings.printer_name = "Trevalo M37";
  CTzl_DitDlgMain dialog(settings,
                         PrinterAccess{records, link, polling::ChannelWorker::Mode::kInline,
                                       [] { return std::vector<std::string>{"Trevalo M37"}; }, {}},
                         Edition());
  ASSERT_TRUE(dialog.Create(nullptr));
  for (int i = 0; i < 2; ++i) dialog.Send(ui::msg::kTimer, kPollTimerId);
  for (const std::string& p : check::ProblemsOf(dialog, "main window")) ADD_FAILURE() << p;
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace twl::dit::first
