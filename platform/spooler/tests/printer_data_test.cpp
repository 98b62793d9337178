#include "platform/spooler/printer_data.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/registry/registry.h"
#include "platform/spooler/detail/live_values.h"
#include "platform/spooler/tests/spooler_fixture.h"

namespace platform::spooler {
namespace {

using testing::kPrinterName;

constexpr const char* kKey = "TREVALO-DRIVER";

class PrinterDataTest : public testing::SpoolerTest {
 protected:
  void SetUp() override {
    InstallDriver();
    AddTestPrinter();
    full_ = ScopedPrinter(kPrinterName, PrinterAccess::kFull);
    use_ = ScopedPrinter(kPrinterName, PrinterAccess::kUse);
    ASSERT_TRUE(full_ && use_);
  }

  // The value as a reader sees it, or nothing (the error in `error`).
  std::optional<std::vector<uint8_t>> Read(const char* name, uint32_t* error = nullptr, uint32_t* type = nullptr) {
    std::vector<uint8_t> buffer(4096);
    uint32_t needed = 0;
    const uint32_t result = GetPrinterDataEx(use_.get(), kKey, name, type, buffer.data(),
                                             static_cast<uint32_t>(buffer.size()), &needed);
    if (error) *error = result;
    if (result != kErrorSuccess) return std::nullopt;
    buffer.resize(needed);
    return buffer;
  }

  uint32_t Publish(const char* name, const std::vector<uint8_t>& data, PrinterHandle printer = nullptr) {
    return PublishPrinterDataEx(printer ? printer : full_.get(), kKey, name, registry::kRegBinary, data.data(),
                                static_cast<uint32_t>(data.size()));
  }

  // Whether the registry itself holds the value.
  static bool Stored(const char* name) {
    const registry::Key key = registry::Key::Open(
        registry::Hive::kLocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\M37 Lobby\\TREVALO-DRIVER");
    return key && key.GetValue(name).has_value();
  }

  ScopedPrinter full_;
  ScopedPrinter use_;
};

TEST_F(PrinterDataTest, ValuesComeBackWithTheirTypeAndSizeThroughTheSizeQuery) {
  std::vector<uint8_t> settings(776);
  for (size_t i = 0; i < settings.size(); ++i) settings[i] = static_cast<uint8_t>(i * 7);
  struct Case {
    const char* name;
    uint32_t type;
    std::vector<uint8_t> data;
  } const cases[] = {
      {"TREVALO-SETTINGS", registry::kRegBinary, settings},
      {"TREVALO-PM-STATE", registry::kRegDword, {0x78, 0x56, 0x34, 0x12}},
      {"Text", registry::kRegSz, {'a', 'b', 0}},
      {"Empty", registry::kRegBinary, {}},
      {"", 11, {1, 2, 3, 4, 5, 6, 7, 8}},  // the default value, of a type the registry has no name for
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetPrinterDataEx(full_.get(), kKey, c.name, c.type, c.data.data(), static_cast<uint32_t>(c.data.size())),
              kErrorSuccess)
        << c.name;
    // Readable through a handle with use access.
    uint32_t type = 0;
    uint32_t needed = 0;
    const uint32_t size_query = GetPrinterDataEx(use_.get(), kKey, c.name, &type, nullptr, 0, &needed);
    EXPECT_EQ(size_query, c.data.empty() ? kErrorSuccess : kErrorMoreData) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(needed, c.data.size()) << c.name;
    if (!c.data.empty()) {
      std::vector<uint8_t> short_buffer(c.data.size() - 1, 0xEE);
      EXPECT_EQ(GetPrinterDataEx(use_.get(), kKey, c.name, &type, short_buffer.data(),
                                 static_cast<uint32_t>(short_buffer.size()), &needed),
                kErrorMoreData);
      EXPECT_EQ(GetLastError(), kErrorMoreData);
      EXPECT_EQ(needed, c.data.size());
      EXPECT_EQ(short_buffer, std::vector<uint8_t>(c.data.size() - 1, 0xEE)) << "a refused read writes nothing";
    }
    std::vector<uint8_t> buffer(c.data.size() + 8, 0xEE);
    type = 0;
    ASSERT_EQ(
        GetPrinterDataEx(use_.get(), kKey, c.name, &type, buffer.data(), static_cast<uint32_t>(buffer.size()), &needed),
        kErrorSuccess)
        << c.name;
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(needed, c.data.size());
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + needed), c.data) << c.name;
  }
  // Written where the tools that read the registry directly look for it.
  const registry::Key stored = registry::Key::Open(
      registry::Hive::kLocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\M37 Lobby\\TREVALO-DRIVER");
  ASSERT_TRUE(stored);
  const std::optional<registry::Value> value = stored.GetValue("TREVALO-SETTINGS");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, registry::kRegBinary);
  EXPECT_EQ(value->data, settings);
}

TEST_F(PrinterDataTest, ChangingNeedsFullAccessAndReadingFailsClearly) {
  const uint8_t byte = 1;
  EXPECT_EQ(SetPrinterDataEx(use_.get(), kKey, "X", registry::kRegBinary, &byte, 1), kErrorAccessDenied);
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  ASSERT_EQ(SetPrinterDataEx(full_.get(), kKey, "X", registry::kRegBinary, &byte, 1), kErrorSuccess);
  EXPECT_EQ(DeletePrinterDataEx(use_.get(), kKey, "X"), kErrorAccessDenied);

  uint32_t needed = 0;
  uint32_t type = 0;
  struct Case {
    const char* key;
    const char* value;
    uint32_t error;
  } const cases[] = {
      {kKey, "Y", kErrorFileNotFound},         {"OTHER-KEY", "X", kErrorFileNotFound},
      {"", "X", kErrorInvalidParameter},       {nullptr, "X", kErrorInvalidParameter},
      {"A\\\\B", "X", kErrorInvalidParameter},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetPrinterDataEx(use_.get(), c.key, c.value, &type, nullptr, 0, &needed), c.error)
        << (c.key ? c.key : "null");
  }
  EXPECT_EQ(GetPrinterDataEx(use_.get(), kKey, "X", &type, nullptr, 0, nullptr), kErrorInvalidParameter);
  EXPECT_EQ(SetPrinterDataEx(full_.get(), kKey, "Z", registry::kRegBinary, nullptr, 4), kErrorInvalidParameter);
  EXPECT_EQ(GetPrinterDataEx(nullptr, kKey, "X", &type, nullptr, 0, &needed), kErrorInvalidHandle);

  EXPECT_EQ(DeletePrinterDataEx(full_.get(), kKey, "X"), kErrorSuccess);
  EXPECT_EQ(DeletePrinterDataEx(full_.get(), kKey, "X"), kErrorFileNotFound);
  EXPECT_EQ(GetPrinterDataEx(use_.get(), kKey, "X", &type, nullptr, 0, &needed), kErrorFileNotFound);

  // Nested keys are keys below the printer, never beside it.
  ASSERT_EQ(SetPrinterDataEx(full_.get(), "Outer\\Inner", "X", registry::kRegBinary, &byte, 1), kErrorSuccess);
  EXPECT_TRUE(registry::Key::Open(registry::Hive::kLocalMachine,
                                  "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\M37 Lobby\\Outer\\Inner"));

  ScopedPrinter doomed(kPrinterName, PrinterAccess::kFull);
  ASSERT_TRUE(DeletePrinter(doomed.get()));
  EXPECT_EQ(GetPrinterDataEx(use_.get(), kKey, "X", &type, nullptr, 0, &needed), kErrorInvalidPrinterName);
  EXPECT_EQ(SetPrinterDataEx(full_.get(), kKey, "X", registry::kRegBinary, &byte, 1), kErrorInvalidPrinterName);
}

TEST_F(PrinterDataTest, PublishedValuesAreSeenByEveryProcessAtOnceAndNeverStored) {
  constexpr const char* kState = "TREVALO-PM-PRINT-MON-INFO";
  // Published by another process, which is gone when it is read.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(Publish(kState, {1, 2, 3}) == kErrorSuccess ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  uint32_t type = 0;
  EXPECT_EQ(Read(kState, nullptr, &type), std::vector<uint8_t>({1, 2, 3}));
  EXPECT_EQ(type, registry::kRegBinary);
  EXPECT_FALSE(Stored(kState));

  // Each publish replaces the value, size and all; names compare without case.
  ASSERT_EQ(Publish("trevalo-pm-print-mon-info", {4, 5}), kErrorSuccess);
  EXPECT_EQ(Read(kState), std::vector<uint8_t>({4, 5}));
  uint32_t needed = 0;
  EXPECT_EQ(GetPrinterDataEx(use_.get(), kKey, kState, &type, nullptr, 0, &needed), kErrorMoreData);
  EXPECT_EQ(needed, 2u);

  // A stored value of the name is the printer's from then on.
  const uint8_t stored = 9;
  ASSERT_EQ(SetPrinterDataEx(full_.get(), kKey, kState, registry::kRegBinary, &stored, 1), kErrorSuccess);
  EXPECT_EQ(Read(kState), std::vector<uint8_t>({9}));
  EXPECT_TRUE(Stored(kState));

  // A deletion takes the published and the stored value.
  ASSERT_EQ(Publish(kState, {7}), kErrorSuccess);
  EXPECT_EQ(Read(kState), std::vector<uint8_t>({7}));
  EXPECT_EQ(DeletePrinterDataEx(full_.get(), kKey, kState), kErrorSuccess);
  uint32_t error = 0;
  EXPECT_FALSE(Read(kState, &error));
  EXPECT_EQ(error, kErrorFileNotFound);
  EXPECT_FALSE(Stored(kState));
  // A value that was only ever published is deleted as well.
  ASSERT_EQ(Publish(kState, {8}), kErrorSuccess);
  EXPECT_EQ(DeletePrinterDataEx(full_.get(), kKey, kState), kErrorSuccess);
  EXPECT_EQ(DeletePrinterDataEx(full_.get(), kKey, kState), kErrorFileNotFound);
}

TEST_F(PrinterDataTest, PublishingIsCheckedAsStoringAndEndsWithThePrinter) {
  const std::vector<uint8_t> data{1};
  EXPECT_EQ(Publish("X", data, use_.get()), kErrorAccessDenied);
  EXPECT_EQ(PublishPrinterDataEx(full_.get(), nullptr, "X", registry::kRegBinary, data.data(), 1),
            kErrorInvalidParameter);
  EXPECT_EQ(PublishPrinterDataEx(full_.get(), kKey, "X", registry::kRegBinary, nullptr, 1), kErrorInvalidParameter);
  EXPECT_EQ(PublishPrinterDataEx(nullptr, kKey, "X", registry::kRegBinary, data.data(), 1), kErrorInvalidHandle);
  uint32_t error = 0;
  EXPECT_FALSE(Read("X", &error));
  EXPECT_EQ(error, kErrorFileNotFound);

  // Too large for the shared memory: stored, and read back all the same.
  std::vector<uint8_t> large(kMaxPublishedDataSize + 1);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(Publish("Large", large), kErrorSuccess);
  EXPECT_TRUE(Stored("Large"));
  EXPECT_EQ(Read("Large"), large);

  // The printer's deletion takes its published values along: a printer of the
  // same name added later starts without them, and a handle of the old one
  // publishes nothing more.
  ASSERT_EQ(Publish("State", {1, 2}), kErrorSuccess);
  ASSERT_TRUE(DeletePrinter(full_.get()));
  EXPECT_EQ(Publish("State", {3}), kErrorInvalidPrinterName);
  AddTestPrinter();
  ScopedPrinter again(kPrinterName, PrinterAccess::kUse);
  std::vector<uint8_t> buffer(16);
  uint32_t needed = 0;
  EXPECT_EQ(GetPrinterDataEx(again.get(), kKey, "State", nullptr, buffer.data(), 16, &needed), kErrorFileNotFound);
}

// A reader copies a value while its writer may be changing it, and takes no
// lock: it must never see half of one value and half of the next, and a
// writer that dies in the middle must not make it wait.
TEST_F(PrinterDataTest, ReadersNeverSeeHalfAValueNorWaitForAWriterThatDied) {
  constexpr const char* kState = "State";
  // Value k: k+1 bytes, each of them k (sizes and contents both move).
  const auto value_of = [](uint8_t k) { return std::vector<uint8_t>(size_t{k} + 1, k); };
  const auto whole = [](const std::vector<uint8_t>& v) {
    return !v.empty() && v.size() == size_t{v[0]} + 1 && std::all_of(v.begin(), v.end(), [&](uint8_t b) { return b == v[0]; });
  };
  ASSERT_EQ(Publish(kState, value_of(0)), kErrorSuccess);
  // The writer process publishes until it is killed, also when a check ends
  // the test early.
  struct Writer {
    pid_t pid = -1;
    void Kill() {
      if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
      pid = -1;
    }
    ~Writer() { Kill(); }
  } writer;
  writer.pid = fork();
  ASSERT_GE(writer.pid, 0);
  if (writer.pid == 0) {
    for (uint32_t k = 1;; ++k) Publish(kState, value_of(static_cast<uint8_t>(k)));
  }
  std::set<uint8_t> seen;
  for (int i = 0; i < 5000; ++i) {
    const auto value = Read(kState);
    ASSERT_TRUE(value);
    ASSERT_TRUE(whole(*value)) << "read " << i << " saw a value being written";
    seen.insert((*value)[0]);
  }
  writer.Kill();
  EXPECT_GT(seen.size(), 1u) << "the writer never got going";
  // Killed wherever it was: the value reads whole, or (killed half-way) as
  // none, after a wait of a few dozen milliseconds at the most.
  for (int i = 0; i < 10; ++i) {
    uint32_t error = 0;
    const auto value = Read(kState, &error);
    if (value) {
      EXPECT_TRUE(whole(*value));
    } else {
      EXPECT_EQ(error, kErrorFileNotFound);
    }
  }
  // The next writer takes the value over.
  ASSERT_EQ(Publish(kState, {1, 2, 3}), kErrorSuccess);
  EXPECT_EQ(Read(kState), std::vector<uint8_t>({1, 2, 3}));
}

// The writer dies holding the value's lock in the middle of a change: readers
// leave the half-changed value out instead of waiting for it, and the next
// writer takes the lock over and mends the value.
TEST_F(PrinterDataTest, AWriterThatDiedHalfWayIsTakenOverByTheNext) {
  constexpr const char* kState = "State";
  ASSERT_EQ(Publish(kState, {1, 2, 3}), kErrorSuccess);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(detail::testing::BeginEndlessWrite({kPrinterName, kKey, kState}) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  uint32_t error = 0;
  EXPECT_FALSE(Read(kState, &error)) << "half a change is no value";
  EXPECT_EQ(error, kErrorFileNotFound);
  ASSERT_EQ(Publish(kState, {4, 5}), kErrorSuccess);
  EXPECT_EQ(Read(kState), std::vector<uint8_t>({4, 5}));
  EXPECT_FALSE(Stored(kState)) << "published, not stored for want of the lock";
}

}  // namespace
}  // namespace platform::spooler
