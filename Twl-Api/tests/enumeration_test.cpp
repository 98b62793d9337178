/*
 * Runs the printer enumeration and name-check calls against printers that each test adds. An
 * enumeration is one start call, then name calls on its handle, whose second argument is 1 to
 * restart and 0 to go on, then one end call. A refusal shows as null or 0 with the reason in the
 * last error, which is cleared before the calls whose error is compared, so an older value cannot
 * pass.
 */
#include <gtest/gtest.h>

#include <string>

#include "Twl-Api/tests/api_printers.h"
#include "Twl-Api/twl_api.h"
#include "platform/core/last_error.h"

namespace twl::api::testing {
namespace {

// Null becomes a word because building a std::string from it is undefined, and strings compare by
// content where bare pointers would compare addresses.
std::string Text(const char* name) { return name ? name : "(null)"; }

TEST_F(ApiPrintersTest, EnumerationListsOnlyTheProductLineAndStaysPastTheLast) {
  AddMixedPrinters();
  void* list = Twl_Api_Pe_PrinterEnumStart();
  ASSERT_NE(list, nullptr) << platform::GetLastError();
  // Printers added later are not in the snapshot.
  AddTestPrinter("M37 Late", "COM1:", kM37Driver);

  EXPECT_EQ(Text(Twl_Api_Pe_PrinterEnum(list, 1)), "M37 Lobby");
  EXPECT_EQ(Text(Twl_Api_Pe_PrinterEnum(list, 0)), "Zeta Bar");
  // Three calls show that the end is lasting: going on neither wraps to the top nor drops the
  // error.
  for (int call = 0; call < 3; ++call) {
    platform::SetLastError(0);
    EXPECT_EQ(Twl_Api_Pe_PrinterEnum(list, 0), nullptr) << "call " << call;
    EXPECT_EQ(platform::GetLastError(), kApiErrorNoMorePrinters);
  }
  // Restart begins again from the top; the texts stay valid until the end call.
  const char* first = Twl_Api_Pe_PrinterEnum(list, 1);
  EXPECT_EQ(Text(first), "M37 Lobby");
  EXPECT_EQ(Text(Twl_Api_Pe_PrinterEnum(list, 0)), "Zeta Bar");
  // Read again after a later call: a single buffer reused for every name would now hold "Zeta
  // Bar".
  EXPECT_EQ(Text(first), "M37 Lobby");
  EXPECT_EQ(Twl_Api_Pe_PrinterEnumEnd(list), 1);
}

TEST_F(ApiPrintersTest, FirstCallWithoutRestartStartsAtTheTop) {
  AddMixedPrinters();
  void* list = Twl_Api_Pe_PrinterEnumStart();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Text(Twl_Api_Pe_PrinterEnum(list, 0)), "M37 Lobby");
  EXPECT_EQ(Twl_Api_Pe_PrinterEnumEnd(list), 1);
}

TEST_F(ApiPrintersTest, EnumerationWithoutAProductLinePrinterGivesNoHandle) {
  platform::SetLastError(0);
  EXPECT_EQ(Twl_Api_Pe_PrinterEnumStart(), nullptr) << "no printer at all";
  EXPECT_EQ(platform::GetLastError(), kApiErrorNoMorePrinters);

  // Now printers exist, but neither counts as the product line, so the start fails just as with
  // none.
  AddTestPrinter("Acme Office", "COM2:", kForeignDriver);
  AddTestPrinter("Lookalike", "COM9:", kLowerCaseDriver);
  platform::SetLastError(0);
  EXPECT_EQ(Twl_Api_Pe_PrinterEnumStart(), nullptr) << "only printers of other makes";
  EXPECT_EQ(platform::GetLastError(), kApiErrorNoMorePrinters);
}

TEST_F(ApiPrintersTest, EnumerationRefusesHandlesItDidNotHandOut) {
  AddMixedPrinters();
  void* ended = Twl_Api_Pe_PrinterEnumStart();
  ASSERT_NE(ended, nullptr);
  ASSERT_EQ(Twl_Api_Pe_PrinterEnumEnd(ended), 1);
  // A block that starts with the right magic word but was never handed out.
  uint32_t forged[16] = {0x23A73CF3};

  // Both calls must refuse all three; clearing the error between them keeps the first call's error
  // from passing for the second's.
  for (void* bad : {static_cast<void*>(nullptr), ended, static_cast<void*>(forged)}) {
    platform::SetLastError(0);
    EXPECT_EQ(Twl_Api_Pe_PrinterEnum(bad, 1), nullptr);
    EXPECT_EQ(platform::GetLastError(), kApiErrorInvalidArgument);
    platform::SetLastError(0);
    EXPECT_EQ(Twl_Api_Pe_PrinterEnumEnd(bad), 0);
    EXPECT_EQ(platform::GetLastError(), kApiErrorInvalidArgument);
  }
}

TEST_F(ApiPrintersTest, ValidatePrinterNameTellsOursFromOthersAndFromNothing) {
  AddMixedPrinters();
  AddTestPrinter("Lookalike", "COM9:", kLowerCaseDriver);
  const struct {
    const char* name;
    int result;
    uint32_t error;  // 0: not looked at
  } cases[] = {
      {"M37 Lobby", 1, 0},
      {"m37 lobby", 1, 0},  // printer names compare without regard to case
      {"Zeta Bar", 1, 0},
      {"Acme Office", 0, 0},
      {"Lookalike", 0, 0},
      {"No Such Printer", 0, platform::kErrorCantOpen},
      {"", 0, platform::kErrorCantOpen},
      {nullptr, 0, platform::kErrorCantOpen},
  };
  for (const auto& c : cases) {
    platform::SetLastError(0);
    EXPECT_EQ(Twl_Api_Pe_ValidatePrinterName(c.name), c.result) << Text(c.name);
    // A result of 0 covers both a foreign printer and a name that cannot be opened; only the
    // second has an error to compare.
    if (c.error != 0) {
      EXPECT_EQ(platform::GetLastError(), c.error) << Text(c.name);
    }
  }
}

}  // namespace
}  // namespace twl::api::testing
