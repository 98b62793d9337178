// Stand-ins for the exchange's two interfaces: a link over the scripted
// channel of the data exchange's tests (or any channel), and a progress that
// records what the job showed and asks it to stop at a chosen point. Nothing
// waits.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "toolkit/configuration_exchange/configuration_exchange.h"

namespace twl::configuration::testing {

class TestLink final : public ConfigurationLink {
 public:
  explicit TestLink(dx::ByteChannel& channel) : channel_(channel) {}
  dx::ByteChannel* Open() override {
    ++opens;
    return open_fails ? nullptr : &channel_;
  }
  bool Close() override {
    ++closes;
    return !close_fails;
  }
  bool open_fails = false;
  bool close_fails = false;
  int opens = 0;
  int closes = 0;

 private:
  dx::ByteChannel& channel_;
};

class RecordingProgress final : public ExchangeProgress {
 public:
  void Title(std::string_view text) override { title = text; }
  void PhaseText(int phase, std::string_view text) override {
    if (static_cast<size_t>(phase) >= phases.size()) phases.resize(static_cast<size_t>(phase) + 1);
    phases[static_cast<size_t>(phase)] = text;
  }
  void PhaseActive(int phase) override { events.push_back("active " + std::to_string(phase)); }
  void PhaseDone(int phase) override {
    events.push_back("done " + std::to_string(phase));
    if (stop_after_done == phase) stop = true;
  }
  void Status(std::string_view text) override { status = text; }
  void Error(std::string_view text) override { error = text; }
  void Completed() override { completed = true; }
  void ReturnValue(int value) override { return_value = value; }
  bool StopRequested() override { return stop; }
  void Wait(uint32_t ms, bool until_stop) override {
    events.push_back((until_stop ? "wait-or-stop " : "wait ") + std::to_string(ms));
  }
  void WaitForStop() override { events.push_back("wait for stop"); }

  std::string title, status, error;
  std::vector<std::string> phases, events;
  bool completed = false;
  bool stop = false;
  int stop_after_done = -1;
  int return_value = 0;
};

}  // namespace twl::configuration::testing
