// Test support for the upload-file builders: picture files written from a
// function of the pixel position, a person in front of a builder's progress
// dialog who waits for its end and closes it, and the fixture of a builder's
// main dialog opened on a user-interface thread of its own in a fresh machine
// root. For the test thread; not thread-safe.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/picture.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::builder::testing {

// Writes a 24-bit BMP file of `width` x `height` pixels coloured by
// `colour(x, y)`; true when written.
bool WritePictureFile(const std::filesystem::path& path, uint32_t width, uint32_t height,
                      const std::function<platform::imaging::Bgra(uint32_t x, uint32_t y)>& colour);

// The same for pixels that are pure black or white.
bool WriteBlackWhiteFile(const std::filesystem::path& path, uint32_t width, uint32_t height,
                         const std::function<bool(uint32_t x, uint32_t y)>& black);

// The whole file, or empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);

// With the progress dialog (template 300) open: waits until its status text
// is `final_status` (bounded), then presses its button and waits until the
// dialog has gone. False when the status never came or the dialog stayed;
// `seen_status` then holds the last status text.
bool FinishProgressDialog(platform::ui::testing::User& user, const std::string& final_status,
                          std::string* seen_status = nullptr);

// A builder's main dialog (template 102, closed by its button 2) run modally
// on a thread of its own, with a scripted responder for its file dialogs and
// a folder for the test's files inside a fresh machine root.
template <typename MainDialog>
class MainDialogTest : public ::testing::Test {
 protected:
  MainDialogTest() : folder_(root_.path() / "files"), user_(thread_) {
    std::filesystem::create_directories(folder_);
    platform::ui::SetResponder(&responder_);
  }
  ~MainDialogTest() override {
    if (dialog_ && result_.valid()) {
      user_.Click(platform::ui::kIdCancel);
      result_.wait_for(std::chrono::seconds(10));
    }
    platform::ui::SetResponder(nullptr);
  }

  void Open() {
    dialog_ = std::make_unique<MainDialog>();
    result_ = thread_.Start([this] { return dialog_->DoModal(); });
    ASSERT_TRUE(user_.WaitUntil([&] { return user_.ActiveTemplateId() == 102; }));
  }
  void Close() {
    ASSERT_TRUE(user_.Click(platform::ui::kIdCancel));
    ASSERT_EQ(result_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    result_.get();
    dialog_.reset();
  }

  platform::testing::ScopedMachineRoot root_;
  std::filesystem::path folder_;
  platform::ui::ScriptedResponder responder_;
  platform::ui::testing::UiThread thread_;
  platform::ui::testing::User user_;
  std::unique_ptr<MainDialog> dialog_;
  std::future<int> result_;
};

}  // namespace twl::builder::testing
