// The buttons "Print Info" and "Reset Printer" as their jobs run in the real
// progress dialog against a simulated printer: the printout makes a ticket,
// the reset restarts the printer.
#include <gtest/gtest.h>

#include <atomic>

#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "toolkit/configuration_tool/configuration_tool_state.h"
#include "toolkit/printer_link/testing/simulated_printer_link.h"
#include "platform/ui/testing/ui_thread.h"

namespace twl::configuration {
namespace {

// Each button's job runs in the progress dialog, and the bytes that reach the simulated printer
// are compared with the exact sequence expected. The worker receives only the dialog's context, so
// the link and the job reach it through these two globals, which must be set before the dialog
// starts and stay valid until it ends.
std::atomic<link::PrinterLink*> g_link{nullptr};
std::atomic<const jobs::PrinterJob*> g_job{nullptr};

uint32_t Worker(DioContext* context) {
  jobs::RunPrinterJob(context, *g_job.load(), *g_link.load());
  return 0;
}

TEST(ConfigurationToolJobs, PrintInfoMakesATicketAndResetRestartsThePrinter) {
  link::testing::SimulatedPrinterLink printer_link;
  g_link = &printer_link;
  platform::ui::testing::UiThread ui;
  // The simulated printer may have counted starts already, so the reset is measured against this
  // value.
  const uint64_t starts = printer_link.printer().state().counters.system_starts;

  g_job = &ConfigurationPrintInfoJob();
  // Waiting for the result means the job has ended before tickets and bytes are read.
  EXPECT_EQ(ui.Start([] { return Twl_Tb2_DioDoDialogIo(nullptr, nullptr, Worker, const_cast<char*>("P"), nullptr,
                                                       nullptr); }).get(),
            1);
  EXPECT_EQ(printer_link.tickets.numbers.size(), 1u);
  EXPECT_EQ(printer_link.BytesReceived(),
            (std::vector<uint8_t>{0x1B, 0xF2, 0x01, 0x00, 0x1B, 0xF0, 0x06, 0x01, 0x02}));

  g_job = &ConfigurationResetJob();
  // Without this, the printout's nine bytes would precede the reset command.
  printer_link.ClearBytesReceived();
  EXPECT_EQ(ui.Start([] { return Twl_Tb2_DioDoDialogIo(nullptr, nullptr, Worker, const_cast<char*>("P"), nullptr,
                                                       nullptr); }).get(),
            1);
  EXPECT_EQ(printer_link.BytesReceived(), (std::vector<uint8_t>{0x1B, 0xF2, 0x03, 0x00}));
  EXPECT_EQ(printer_link.printer().state().counters.system_starts, starts + 1);
  g_link = nullptr;
}

}  // namespace
}  // namespace twl::configuration
