/*
 * Checks the arithmetic that turns a port's time-out values and a byte count into waits, without a
 * port or a clock. A read gives a total, an interval and a flag for returning at the first bytes;
 * a write is checked for its total alone. An empty optional means no limit, which differs from a
 * wait of zero.
 */
#include "platform/portmon/port_waits.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::portmon {
namespace {

using spooler::CommTimeouts;

// Leaves both write values at zero, as the read cases don't use them.
CommTimeouts Read(uint32_t interval, uint32_t multiplier, uint32_t constant) {
  return CommTimeouts{interval, multiplier, constant, 0, 0};
}

struct ReadCase {
  const char* label;
  CommTimeouts timeouts;
  uint32_t count;
  ReadWait expected;
};

TEST(PortWaitsTest, ReadWaitsFollowTheSerialPortModel) {
  // The total is multiplier times count plus constant: 1 * 64 + 1 = 65. A maximal interval is
  // special only beside certain values: with zeros the read doesn't wait, with a maximal
  // multiplier the constant alone is the total, but with multiplier 1 it stays an interval and the
  // total is 1 * 8 + 5 = 13. Products need 64 bits, and one too large even for that stops at the
  // maximum.
  const std::vector<ReadCase> cases = {
      {"total of multiplier and constant", Read(0, 1, 1), 64, {Milliseconds(65), std::nullopt, false}},
      {"constant alone", Read(0, 0, 200), 10, {Milliseconds(200), std::nullopt, false}},
      {"multiplier alone", Read(0, 10, 0), 3, {Milliseconds(30), std::nullopt, false}},
      {"no total time-out", Read(0, 0, 0), 10, {std::nullopt, std::nullopt, false}},
      {"interval and total", Read(20, 0, 500), 8, {Milliseconds(500), Milliseconds(20), false}},
      {"interval alone", Read(20, 0, 0), 8, {std::nullopt, Milliseconds(20), false}},
      {"what has arrived, at once", Read(kTimeoutMaximum, 0, 0), 8, {Milliseconds(0), std::nullopt, false}},
      {"first bytes within the constant", Read(kTimeoutMaximum, kTimeoutMaximum, 300), 8,
       {Milliseconds(300), std::nullopt, true}},
      {"maximal interval with an ordinary total", Read(kTimeoutMaximum, 1, 5), 8,
       {Milliseconds(13), Milliseconds(kTimeoutMaximum), false}},
      {"largest product without a wrap", Read(0, 100000, 7), kTimeoutMaximum,
       {Milliseconds(int64_t{100000} * kTimeoutMaximum + 7), std::nullopt, false}},
      {"beyond what a duration holds", Read(0, kTimeoutMaximum, kTimeoutMaximum), kTimeoutMaximum,
       {Milliseconds::max(), std::nullopt, false}},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(ReadWaitFor(c.timeouts, c.count), c.expected) << c.label;
  }
}

TEST(PortWaitsTest, WriteWaitIsMultiplierTimesCountPlusConstantOrNone) {
  // 10 * 5 + 10 = 60.
  EXPECT_EQ(WriteWaitFor(CommTimeouts{0, 0, 0, 10, 10}, 5).total, Milliseconds(60));
  EXPECT_EQ(WriteWaitFor(CommTimeouts{0, 0, 0, 0, 250}, 5).total, Milliseconds(250));
  EXPECT_EQ(WriteWaitFor(CommTimeouts{0, 0, 0, 0, 0}, 5).total, std::nullopt);
  // The read values play no part in a write.
  EXPECT_EQ(WriteWaitFor(CommTimeouts{kTimeoutMaximum, 7, 7, 2, 0}, 4).total, Milliseconds(8));
}

}  // namespace
}  // namespace platform::portmon
