// Test fixture: a printer's device property sheet open on a user-interface
// thread of its own, headless, with a person in front of it. Closing it
// (OK, Cancel, or at the end of the scope) finishes it as the driver does
// and tells how many blocks of the driver's heap the plug-in kept.
// Use from the test thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "platform/drvhost/ui_host.h"
#include "platform/ui/message.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::ui_plugin::testing {

class OpenSheet {
 public:
  // The properties of `printer`, with the driver's configuration file or the
  // given plug-in module.
  explicit OpenSheet(const std::string& printer, const std::filesystem::path& plugin = {}) {
    std::string message;
    properties_ = ui_.Run([&] { return platform::drvhost::DeviceProperties::Open(printer, plugin, &message); });
    EXPECT_TRUE(properties_) << message;
    if (properties_) result_ = ui_.Start([this] { return properties_->sheet().DoModal(); });
    user_.PumpUntilIdle();
  }
  ~OpenSheet() { Close(platform::ui::kIdCancel); }
  OpenSheet(const OpenSheet&) = delete;
  OpenSheet& operator=(const OpenSheet&) = delete;

  // Ends the sheet with OK or Cancel and finishes it; the end code.
  int Close(int button) {
    return End([&] { button == platform::ui::kIdOk ? user_.Click(platform::ui::kIdOk) : user_.PressEscape(); });
  }
  // Ends the sheet with the Enter key, the focus staying where it is.
  int PressEnter() {
    return End([&] { user_.PressEnter(); });
  }
  bool ShowPage(int index) { return user_.PickTab(platform::ui::PropertySheet::kTabId, index); }
  platform::ui::testing::User& user() { return user_; }
  platform::drvhost::DeviceProperties* properties() { return properties_.get(); }
  size_t blocks_left() const { return blocks_; }

 private:
  int End(const std::function<void()>& press) {
    if (!properties_) return code_;
    if (result_.valid()) {
      press();
      EXPECT_EQ(result_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
      code_ = result_.get();
    }
    ui_.Run([&] {
      properties_->Finish(code_);
      blocks_ = properties_->heap_blocks_in_use();
      properties_.reset();
    });
    return code_;
  }

  platform::ui::testing::UiThread ui_;
  platform::ui::testing::User user_{ui_};
  std::unique_ptr<platform::drvhost::DeviceProperties> properties_;
  std::future<int> result_;
  int code_ = -1;
  size_t blocks_ = 99;
};

}  // namespace twl::ui_plugin::testing
