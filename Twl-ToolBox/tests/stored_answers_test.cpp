// Stored status answers through the tool box: each reader finds its own value
// and stamp, asks for a fresh copy through its own request event, and treats a
// missing, foreign or oversized value as no answer; the general printer-data
// functions they stand on; and the road of a request across two processes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Twl-ToolBox/tests/printer_fixture.h"
#include "Twl-ToolBox/twl_tb_dat.h"
#include "Twl-ToolBox/twl_tb_lt.h"
#include "Twl-ToolBox/twl_tb_reg.h"
#include "common/data_response.h"
#include "platform/core/tick.h"
#include "platform/ipc/event.h"
#include "platform/ipc/tests/child_process.h"
#include "platform/registry/registry.h"

namespace twl::tb::testing {
namespace {

using platform::ipc::NamedEvent;
using platform::ipc::WaitResult;
using platform::registry::kRegBinary;

using Reader = uint32_t (*)(const char*, void*, uint32_t);

// Each reader beside the value name, bit and length it must use.
struct ReaderCase {
  Reader read;
  const char* value_name;
  const char* event_suffix;
  uint32_t length;
};
const ReaderCase kReaders[] = {
    {Twl_Tb_Dat_GetPrinterStatus, "TREVALO-PM-DATA-RESPONSE-PRINTER-STATUS", "_REQUEST-0001", 14},
    {Twl_Tb_Dat_GetPrinterInfo, "TREVALO-PM-DATA-RESPONSE-PRINTER-INFO", "_REQUEST-0002", 109},
    {Twl_Tb_Dat_GetPrinterSensors, "TREVALO-PM-DATA-RESPONSE-PRINTER-SENSORS", "_REQUEST-0004", 35},
    {Twl_Tb_Dat_GetPrinterFlash, "TREVALO-PM-DATA-RESPONSE-PRINTER-FLASH", "_REQUEST-0008", 163},
    {Twl_Tb_Dat_GetPresenterStatus, "TREVALO-PM-DATA-RESPONSE-PRESENTER_STATUS", "_REQUEST-0010", 26},
    {Twl_Tb_Dat_GetPrinterLifeCycle, "TREVALO-PM-DATA-RESPONSE-PRINTER-LIFE-CYCLE", "_REQUEST-0020", 39},
    {Twl_Tb_Dat_GetPrinterRecord, "TREVALO-PM-DATA-RESPONSE-PRINTER-RECORD", "_REQUEST-0040", 63},
};

// A stored answer as the monitor writes it: the stamp, then `length` data bytes.
std::vector<uint8_t> StoredAnswer(uint32_t stamp, uint32_t length, uint8_t first) {
  std::vector<uint8_t> value{static_cast<uint8_t>(stamp), static_cast<uint8_t>(stamp >> 8),
                             static_cast<uint8_t>(stamp >> 16), static_cast<uint8_t>(stamp >> 24)};
  for (uint32_t i = 0; i < length; ++i) value.push_back(static_cast<uint8_t>(first + i));
  return value;
}

std::string EventName(const char* suffix) { return std::string("Global\\") + kPrinterName + suffix; }

class StoredAnswers : public ToolBoxPrinterTest {
 protected:
  // The seven request events, as the print monitor keeps them.
  void KeepEvents() {
    for (const ReaderCase& r : kReaders) {
      events_.push_back(NamedEvent::Create(EventName(r.event_suffix), false));
      ASSERT_TRUE(events_.back()) << r.event_suffix;
    }
  }
  // Which of the kept events are set, as one bit per reader.
  uint32_t SetEvents() {
    uint32_t bits = 0;
    for (size_t i = 0; i < events_.size(); ++i) {
      if (events_[i]->Wait(0) == WaitResult::kSignaled) bits |= 1u << i;
    }
    return bits;
  }
  void ResetEvents() {
    for (auto& event : events_) event->Reset();
  }

  std::vector<std::unique_ptr<NamedEvent>> events_;
};

TEST_F(StoredAnswers, EachReaderReadsItsOwnAnswerWithItsStampAndAsksForAFreshOne) {
  KeepEvents();
  for (size_t i = 0; i < std::size(kReaders); ++i) {
    const ReaderCase& r = kReaders[i];
    const auto value = StoredAnswer(0x12345600 + static_cast<uint32_t>(i), r.length, static_cast<uint8_t>(i * 16));
    ASSERT_TRUE(Twl_Tb_Reg_WritePrinterDataToRegistry(kPrinterName, r.value_name, value.data(),
                                                      static_cast<uint32_t>(value.size())));
  }
  for (size_t i = 0; i < std::size(kReaders); ++i) {
    const ReaderCase& r = kReaders[i];
    SCOPED_TRACE(r.value_name);
    ResetEvents();
    std::vector<uint8_t> buffer(r.length + 8, 0xEE);
    EXPECT_EQ(r.read(kPrinterName, buffer.data(), r.length), 0x12345600 + i);
    const auto expected = StoredAnswer(0, r.length, static_cast<uint8_t>(i * 16));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + r.length, expected.begin() + 4));
    EXPECT_EQ(buffer[r.length], 0xEE) << "nothing written past the length";
    EXPECT_EQ(SetEvents(), 1u << i) << "its own request event, and no other";
  }
}

TEST_F(StoredAnswers, NoStoredAnswerStillAsksForOne) {
  KeepEvents();
  for (size_t i = 0; i < std::size(kReaders); ++i) {
    const ReaderCase& r = kReaders[i];
    SCOPED_TRACE(r.value_name);
    ResetEvents();
    std::vector<uint8_t> buffer(r.length, 0xEE);
    EXPECT_EQ(r.read(kPrinterName, buffer.data(), r.length), kNoDataResponse);
    EXPECT_EQ(buffer, std::vector<uint8_t>(r.length, 0xEE)) << "the buffer is left alone";
    EXPECT_EQ(SetEvents(), 1u << i);
  }
}

// Only the low eight bits of the length count: 270 is 14, 256 is nothing at
// all, not even a request.
TEST_F(StoredAnswers, OnlyTheLowEightBitsOfTheLengthCount) {
  KeepEvents();
  const auto value = StoredAnswer(777, 14, 1);
  ASSERT_TRUE(Twl_Tb_Reg_WritePrinterDataToRegistry(kPrinterName, kReaders[0].value_name, value.data(),
                                                    static_cast<uint32_t>(value.size())));
  uint8_t buffer[20];
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(Twl_Tb_Dat_GetPrinterStatus(kPrinterName, buffer, 270), 777u);
  EXPECT_EQ(buffer[13], 14);
  EXPECT_EQ(buffer[14], 0xEE);

  ResetEvents();
  EXPECT_EQ(Twl_Tb_Dat_GetPrinterStatus(kPrinterName, buffer, 256), kNoDataResponse);
  EXPECT_EQ(Twl_Tb_Dat_GetPrinterStatus(kPrinterName, nullptr, 14), kNoDataResponse);
  EXPECT_EQ(SetEvents(), 0u);
}

// A shorter stored answer fills its own bytes and zeros the rest; a longer one
// does not fit and is no answer.
TEST_F(StoredAnswers, AStoredAnswerOfAnotherLength) {
  const char* name = kReaders[0].value_name;
  const auto shorter = StoredAnswer(1000, 10, 1);
  ASSERT_TRUE(Twl_Tb_Reg_WritePrinterDataToRegistry(kPrinterName, name, shorter.data(), 14));
  uint8_t buffer[14];
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(Twl_Tb_Dat_GetPrinterStatus(kPrinterName, buffer, sizeof buffer), 1000u);
  EXPECT_EQ(buffer[9], 10);
  for (size_t i = 10; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0) << i;

  const auto longer = StoredAnswer(2000, 15, 1);
  ASSERT_TRUE(Twl_Tb_Reg_WritePrinterDataToRegistry(kPrinterName, name, longer.data(),
                                                    static_cast<uint32_t>(longer.size())));
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(Twl_Tb_Dat_GetPrinterStatus(kPrinterName, buffer, sizeof buffer), kNoDataResponse);
  EXPECT_EQ(buffer[0], 0xEE);
}

// With no print monitor there is no event to set; every call is no answer and
// nothing else goes wrong.
TEST_F(StoredAnswers, WithoutAPrintMonitorThereIsNoAnswerAndNoEvent) {
  for (const ReaderCase& r : kReaders) {
    std::vector<uint8_t> buffer(r.length);
    EXPECT_EQ(r.read(kPrinterName, buffer.data(), r.length), kNoDataResponse);
    EXPECT_EQ(r.read("No Such Printer", buffer.data(), r.length), kNoDataResponse);
    EXPECT_EQ(r.read(nullptr, buffer.data(), r.length), kNoDataResponse);
    EXPECT_EQ(NamedEvent::Open(EventName(r.event_suffix)), nullptr) << "a reader never creates the event";
  }
}

TEST_F(StoredAnswers, PrinterDataIsReadOnlyWhenBinaryAndFitting) {
  const uint8_t data[] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(Twl_Tb_Reg_WritePrinterDataToRegistry(kPrinterName, "TREVALO-TEST", data, sizeof data));
  uint32_t type = 0;
  EXPECT_EQ(StoredValue("TREVALO-TEST", &type), std::vector<uint8_t>(data, data + sizeof data));
  EXPECT_EQ(type, kRegBinary);

  uint8_t exact[6] = {};
  EXPECT_TRUE(Twl_Tb_Reg_ReadPrinterDataFromRegistry(kPrinterName, "TREVALO-TEST", exact, sizeof exact));
  EXPECT_EQ(std::memcmp(exact, data, sizeof data), 0);
  // A buffer larger than the value: the value's bytes, then zeros, never
  // whatever the buffer held.
  uint8_t larger[10];
  std::memset(larger, 0xEE, sizeof larger);
  EXPECT_TRUE(Twl_Tb_Reg_ReadPrinterDataFromRegistry(kPrinterName, "TREVALO-TEST", larger, sizeof larger));
  EXPECT_EQ(std::memcmp(larger, data, sizeof data), 0);
  for (size_t i = sizeof data; i < sizeof larger; ++i) EXPECT_EQ(larger[i], 0) << i;
  uint8_t small[5] = {9, 9, 9, 9, 9};
  EXPECT_FALSE(Twl_Tb_Reg_ReadPrinterDataFromRegistry(kPrinterName, "TREVALO-TEST", small, sizeof small));
  EXPECT_EQ(small[0], 9);

  const char text[] = "abcdef";
  StoreValue("TREVALO-TEXT", text, sizeof text, platform::registry::kRegSz);
  uint8_t room[16];
  std::memset(room, 0xEE, sizeof room);
  EXPECT_FALSE(Twl_Tb_Reg_ReadPrinterDataFromRegistry(kPrinterName, "TREVALO-TEXT", room, sizeof room));
  EXPECT_EQ(room[0], 0xEE) << "a foreign value leaves the buffer alone";

  EXPECT_FALSE(Twl_Tb_Reg_ReadPrinterDataFromRegistry(kPrinterName, "TREVALO-NONE", room, sizeof room));
  EXPECT_FALSE(Twl_Tb_Reg_ReadPrinterDataFromRegistry("No Such Printer", "TREVALO-TEST", room, sizeof room));
  EXPECT_FALSE(Twl_Tb_Reg_ReadPrinterDataFromRegistry("", "TREVALO-TEST", room, sizeof room));
  EXPECT_FALSE(Twl_Tb_Reg_ReadPrinterDataFromRegistry(kPrinterName, "TREVALO-TEST", nullptr, 16));
  EXPECT_FALSE(Twl_Tb_Reg_WritePrinterDataToRegistry(kPrinterName, "TREVALO-TEST", nullptr, 4));
  EXPECT_FALSE(Twl_Tb_Reg_WritePrinterDataToRegistry("No Such Printer", "TREVALO-TEST", data, sizeof data));

  EXPECT_TRUE(Twl_Tb_Reg_DeletePrinterDataInRegistry(kPrinterName, "TREVALO-TEST"));
  EXPECT_FALSE(StoredValue("TREVALO-TEST").has_value());
  EXPECT_FALSE(Twl_Tb_Reg_DeletePrinterDataInRegistry(kPrinterName, "TREVALO-TEST"));
}

// The road of a request: the first read after the monitor's start finds no
// answer and sets the event; the monitor, another process, answers it; a
// later read finds the answer with a stamp of the same machine-wide clock.
TEST_F(StoredAnswers, ARequestIsServedByAnotherProcess) {
  const std::string event_name = EventName(kReaders[0].event_suffix);
  platform::ipc::testing::CrossProcessSignal monitor_ready;
  platform::ipc::testing::ChildProcess monitor([&] {
    const auto request = NamedEvent::Create(event_name, false);
    if (!request) return 1;
    monitor_ready.Notify();
    if (request->Wait(platform::ipc::testing::kChildWaitMs) != WaitResult::kSignaled) return 2;
    request->Reset();
    const std::vector<uint8_t> answer = StoredAnswer(Twl_Tb_Lt_GetStampMs(), 14, 0x40);
    return Twl_Tb_Reg_WritePrinterDataToRegistry(kPrinterName, kReaders[0].value_name, answer.data(),
                                                 static_cast<uint32_t>(answer.size()))
               ? 0
               : 3;
  });
  ASSERT_TRUE(monitor_ready.Await());

  uint8_t status[14] = {};
  const uint32_t before = Twl_Tb_Lt_GetStampMs();
  EXPECT_EQ(Twl_Tb_Dat_GetPrinterStatus(kPrinterName, status, sizeof status), kNoDataResponse);
  ASSERT_EQ(monitor.Join(), 0);

  const uint32_t stamp = Twl_Tb_Dat_GetPrinterStatus(kPrinterName, status, sizeof status);
  ASSERT_NE(stamp, kNoDataResponse);
  EXPECT_EQ(status[0], 0x40);
  EXPECT_LE(Twl_Tb_Lt_GetAgeMs(stamp), Twl_Tb_Lt_GetAgeMs(before)) << "stamped after the request";
}

}  // namespace
}  // namespace twl::tb::testing
