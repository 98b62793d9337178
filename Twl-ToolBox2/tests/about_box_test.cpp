// The about box through the library's export: the lines a version block
// fills, the caller's texts, and how the box ends.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <future>

#include "Twl-ToolBox2/twl_tb2_dab.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace {

using platform::ui::testing::UiThread;
using platform::ui::testing::User;

// These must equal the about box numbers in resources.h. 3013 is also the phase bar of the
// progress dialog there, so a number identifies a control only within its own template.
constexpr int kVersionLine = 3013;
constexpr int kBuildText = 3014;
constexpr int kModuleName = 3015;
constexpr int kCopyright = 3016;
constexpr int kAuthor = 3017;
constexpr int kProductName = 3018;
constexpr int kProductVersion = 3019;

class AboutBox : public ::testing::Test {
 protected:
  // Returns a future so the test can act as the user while the box is open. The lambda copies the
  // pointers, not the texts, so whatever they point to must outlive the box.
  std::future<int> Open(void* module, const char* build_text, const char* version_line = nullptr,
                        const char* product_name = nullptr) {
    return ui_.Start([=] {
      return Twl_Tb2_DabDoDialogAbout(nullptr, module, product_name, nullptr, nullptr, version_line, build_text,
                                      nullptr, nullptr);
    });
  }
  int Result(std::future<int>& f) {
    EXPECT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // get() empties the future, so this can be called once per opened box.
    return f.get();
  }
  // Declared before user_, which is built from it and destroyed first.
  UiThread ui_;
  User user_{ui_};
};

// This test program carries release 8.2.4.0 of 2018JUL02 (see CMakeLists.txt).
TEST_F(AboutBox, ShowsTheRunningProgramsVersionBlock) {
  std::future<int> box = Open(nullptr, nullptr);
  // The box opens while the test runs on, so its texts can be read only once template 301 is the
  // active one.
  ASSERT_TRUE(user_.WaitUntil([&] { return user_.ActiveTemplateId() == 301; }));
  EXPECT_EQ(user_.Caption(), "QUARNHOLT - Info on ... Twl-Tb2-TestProgram");
  EXPECT_EQ(user_.Text(kVersionLine), "Release 8 - Version 2.04 - 2018JUL02");
  EXPECT_EQ(user_.Text(kBuildText), "-");  // never from the block
  EXPECT_EQ(user_.Text(kModuleName), "Twl-Tb2-TestProgram");
  EXPECT_EQ(user_.Text(kProductName), "Twl-DriverPackage");
  EXPECT_EQ(user_.Text(kProductVersion), "R8-V2.04-FINAL / 2018JUL02");
  EXPECT_EQ(user_.Text(kCopyright), "Quarnholt test copyright");
  EXPECT_EQ(user_.Text(kAuthor), "-");
  // Control 1 ends the box with 1; Escape and the close box, in the tests below, end it with 2.
  ASSERT_TRUE(user_.Click(1));
  EXPECT_EQ(Result(box), 1);
}

TEST_F(AboutBox, ABetaModuleShowsItsLettersAndTheCallersTextsWin) {
  // The handle selects whose version block is shown, and it stays open until the box has returned
  // its result.
  void* module = dlopen(TWL_TB2_BETA_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  // The percent signs show that a caller's text is displayed literally and never used as a format
  // string.
  std::future<int> box = Open(module, "Jul 12 2018", nullptr, "50% OFF %s%n");
  ASSERT_TRUE(user_.WaitUntil([&] { return user_.ActiveTemplateId() == 301; }));
  EXPECT_EQ(user_.Text(kVersionLine), "Release 8 - Version 2.04a - BETA - 2018JUL02");
  EXPECT_EQ(user_.Text(kBuildText), "Jul 12 2018");
  EXPECT_EQ(user_.Text(kModuleName), "Twl-Tb2-BetaModule");
  EXPECT_EQ(user_.Text(kProductName), "50% OFF %s%n");
  EXPECT_EQ(user_.Text(kAuthor), "A. Tester");
  EXPECT_EQ(user_.Text(kCopyright), "Copyright \xA9 by");
  ASSERT_TRUE(user_.PressEscape());
  EXPECT_EQ(Result(box), 2);
  dlclose(module);
}

TEST_F(AboutBox, ACallersVersionLineReplacesTheWholeLineAndTheCloseBoxGivesTwo) {
  std::future<int> box = Open(nullptr, nullptr, "Release X");
  ASSERT_TRUE(user_.WaitUntil([&] { return user_.ActiveTemplateId() == 301; }));
  // Nothing of the block's release, version or date is left beside the caller's text.
  EXPECT_EQ(user_.Text(kVersionLine), "Release X");
  ASSERT_TRUE(user_.CloseBox());
  EXPECT_EQ(Result(box), 2);
}

}  // namespace
