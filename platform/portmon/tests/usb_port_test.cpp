// Ports of a USB printer-class device. No such device exists here; a
// character device that takes every byte stands in for its data path.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/last_error.h"
#include "platform/portmon/port_table.h"
#include "platform/portmon/tests/test_support.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::portmon::testing {
namespace {

class UsbPortTest : public ::testing::Test {
 protected:
  platform::testing::ScopedMachineRoot root_;
};

TEST_F(UsbPortTest, ADeviceNodeTakesWritesAndReadsAnEmptyAnswer) {
  ASSERT_TRUE(SetPortTransport("USB001", "usb:/dev/null"));
  OpenedPort port;
  ASSERT_TRUE(port.Open("USB001")) << GetLastError();
  ASSERT_TRUE(port.SetTimeouts({0, 0, kPatienceMs, 0, kPatienceMs}));
  uint32_t written = 0;
  ASSERT_TRUE(port.Write(std::vector<uint8_t>(5000, 0xAA), &written));
  EXPECT_EQ(written, 5000u);

  // An empty answer of the device is no end of the device: success, 0 bytes, at once.
  std::vector<uint8_t> answer;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(port.Read(64, &answer));
  EXPECT_TRUE(answer.empty());
  EXPECT_LT(ElapsedMs(start), kPatienceMs / 2);

  // The device is no printer: the reset request reaches it and is refused.
  EXPECT_FALSE(port.Reset());
  EXPECT_EQ(GetLastError(), kErrorNotSupported);
}

TEST_F(UsbPortTest, OnlyAnExistingDeviceNodeOpens) {
  const std::string file = (root_.path() / "not-a-device").string();
  std::ofstream(file) << "x";
  struct Case {
    std::string spec;
    uint32_t error;
  };
  const Case cases[] = {
      {"usb:/dev/usb/lp-that-is-not-there", kErrorFileNotFound},
      {"usb:" + file, kErrorOpenFailed},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetPortTransport("USB002", c.spec));
    spooler::PortHandle handle = nullptr;
    EXPECT_EQ(Monitor().OpenPort("USB002", &handle), 0);
    EXPECT_EQ(GetLastError(), c.error) << c.spec;
  }
}

}  // namespace
}  // namespace platform::portmon::testing
