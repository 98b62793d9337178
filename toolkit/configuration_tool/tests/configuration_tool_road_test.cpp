// The configuration tool's "Printer Info" page and its two options on "Tool
// Settings" as the printer meets them: the main dialog (headless) on the
// whole road, the access library, the print monitor in spoolsv and a
// printer-sim process. With "Inquire configuration data on connect "
// disabled, a printer that connects is asked nothing; enabled, it is asked
// for its block. "Automatically reset printer" decides whether an upload ends
// with the reset. Every wait is bounded.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Twl-Api/twl_api.h"
#include "Twl-ToolBox/twl_tb_dat.h"
#include "common/data_response.h"
#include "common/printer_answer_records.h"
#include "common/configuration_blocks/configuration_commands.h"
#include "toolkit/configuration_tool/configuration_tool_dialog.h"
#include "toolkit/configuration_tool/configuration_tool_pages.h"
#include "toolkit/configuration_tool/configuration_tool_state.h"
#include "toolkit/data_exchange/tests/access_road.h"
#include "sim/printer_model.h"
#include "platform/core/format.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::configuration {
namespace {

namespace ui = platform::ui;
using Bytes = std::vector<uint8_t>;

constexpr int kProgressTemplate = 300;
constexpr int kDisabled = 0, kEnabled = 1;  // the entries of both option lists

const Bytes kRequest(std::begin(kRequestCommand), std::end(kRequestCommand));
const Bytes kReset(std::begin(kResetCommand), std::end(kResetCommand));

TEST(ConfigurationToolOnTheRoad, PrinterInfoShowsTheAnswerAndBothToolOptionsReachThePrinterAsSet) {
  dx::testing::AccessRoad road;
  std::string error;
  ASSERT_TRUE(road.Start(error)) << error;
  void* probe = road.OpenChannel(30000);
  ASSERT_NE(probe, nullptr) << road.ServiceLog();
  Twl_Api_Pio_PrinterClose(probe);

  // Kept with the inquiry off, so the first connection asks nothing, and with
  // a printer that is gone, so the list's own (the road's printer) is used.
  const std::filesystem::path profile = road.printer_state_file().parent_path() / "Tzl-ConfigurationTool.ini";
  ToolSettings kept = InitialToolSettings(Edition::kQz);
  kept.printer_name = "Trevalo M37 Gone";
  kept.inquire_on_connect = false;
  ASSERT_TRUE(SaveToolState(profile, Edition::kQz, kept));

  RegisterTemplates(Edition::kQz);
  std::unique_ptr<ConfigurationToolDialog> dialog;
  ui::testing::UiThread thread;
  ui::testing::User user(thread);
  thread.Run([&] {
    dialog = std::make_unique<ConfigurationToolDialog>(Edition::kQz, profile);
    ASSERT_TRUE(dialog->Create(nullptr));
    dialog->Show(true);
  });
  auto finish_job = [&] {
    return user.WaitUntil([&] { return user.ActiveTemplateId() == kMainTemplate; }, 60000);
  };

  // The dialog's timer asks the monitor for the information answer each second.
  ASSERT_TRUE(user.WaitUntil([&] { return dialog->connected(); }, 30000)) << road.ServiceLog();
  // A request would have been posted by the check that connected, ahead of this read.
  EXPECT_NE(user.ActiveTemplateId(), kProgressTemplate);
  EXPECT_FALSE(api::testing::Find(road.Received(), kRequest).has_value());

  // "Printer Info" shows the printer's answer, each field in its own control:
  // the texts of its identity and the codes of the stored answer.
  PrinterInfoResponse stored{};
  ASSERT_NE(Twl_Tb_Dat_GetPrinterInfo(dx::testing::kRoadPrinter, &stored, sizeof stored), kNoDataResponse);
  const sim::IdentityTexts identity = sim::IdentityOf(sim::PrinterKind{});
  auto code = [](const LeU32& value) { return platform::Format("[%8.8x]", value.value()); };
  const std::pair<int, std::string> fields[] = {
      {1025, std::string(identity.part_number)},
      {1027, std::string(identity.serial_number)},
      {1026, std::string(identity.manufacturing_date)},
      {1028, code(stored.configuration_code)},
      {1029, code(stored.sensor_code)},
      {1065, code(stored.feature_code)},
      {1030, std::string(identity.firmware_part_number)},
      {1031, std::string(identity.firmware_version)},
      {1032, std::string(identity.firmware_build_date)},
      {1067, code(stored.firmware_patch_code)},
  };
  for (const auto& field : fields) {
    const int id = field.first;
    EXPECT_EQ(user.Read([&] { return dialog->page(qz_page::kPrinterInfo)->ItemText(id); }), field.second) << id;
  }

  ASSERT_TRUE(user.PickTab(kTabControl, qz_page::kToolSettings));
  const struct {
    int reset_entry;
    bool reset_sent;
  } uploads[] = {{kDisabled, false}, {kEnabled, true}};
  for (const auto& upload : uploads) {
    SCOPED_TRACE(upload.reset_entry);
    ASSERT_TRUE(user.PickItem(kResetAfterUploadList, upload.reset_entry));
    const size_t before = road.Received().size();
    ASSERT_TRUE(user.Click(kSendButton));
    ASSERT_TRUE(finish_job()) << user.Text(3011);
    EXPECT_EQ(api::testing::Find(road.Received(), kReset, before).has_value(), upload.reset_sent);
  }

  // Enabled, the next connection (after picking the printer again) asks for the block.
  ASSERT_TRUE(user.PickItem(kInquireOnConnectList, kEnabled));
  const size_t before = road.Received().size();
  ASSERT_TRUE(user.PickItem(kPrinterList, 0));
  EXPECT_FALSE(user.Read([&] { return dialog->connected(); }));
  ASSERT_TRUE(user.WaitUntil([&] { return api::testing::Find(road.Received(), kRequest, before).has_value(); }, 30000));
  ASSERT_TRUE(finish_job()) << user.Text(3011);

  thread.Run([&] {
    dialog->DestroyWindow();
    dialog.reset();
  });
  EXPECT_TRUE(road.Stop());
}

}  // namespace
}  // namespace twl::configuration
