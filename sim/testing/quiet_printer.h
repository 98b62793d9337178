// What a simulated printer of the same process needs around it when nobody
// looks at its tickets or its transport: tickets are numbered and dropped, and
// the control lines about the connection do nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/control.h"
#include "sim/ticket.h"

namespace twl::sim::testing {

class DiscardTickets final : public TicketOutput {
 public:
  std::optional<uint32_t> Keep(const TicketImage&, const TicketDetails& details, std::string&) override {
    return details.number;
  }
};

class NoTransport final : public TransportControl {
 public:
  bool Disconnect(std::string&) override { return false; }
  void SetSlowReading(uint32_t, uint32_t) override {}
  std::string Describe() const override { return {}; }
};

}  // namespace twl::sim::testing
