// A printer of the simulator with everything it touches kept in memory, under
// a fake tick counter so that time only moves when a test moves it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/tick.h"
#include "sim/printer.h"
#include "sim/tests/sim_test_support.h"

namespace twl::sim::test_support {

class PrinterFixture : public ::testing::Test {
 public:
  void SetUp() override { Start(); }

  void Start(PrinterKind kind = {}) {
    kind_ = kind;
    printer_ = std::make_unique<Printer>(
        kind, FactoryState(kind), output_, [this](const PrinterState& state) {
          saved_.push_back(state);
          return true;
        },
        [this](const std::string& line) { reports_.push_back(line); });
  }

  Bytes Send(const Bytes& bytes) {
    Bytes answers;
    printer_->Receive(bytes, answers);
    return answers;
  }

  platform::FakeTickCounter clock_{1000};
  PrinterKind kind_;
  MemoryTicketOutput output_;
  std::vector<PrinterState> saved_;
  std::vector<std::string> reports_;
  std::unique_ptr<Printer> printer_;
};

}  // namespace twl::sim::test_support
