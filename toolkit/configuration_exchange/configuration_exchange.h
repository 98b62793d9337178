// The exchange of a configuration block with a printer, shared by both
// configuration tools (and by the service tool's commands): the request of
// the block, and the upload that reads the block back to verify it and may
// reset the printer after (the commands are in configuration_commands.h).
// Either edition's block travels the same way; only its length (173 or 120
// bytes) differs.
//
// Each job is written once against two small interfaces: the link that
// opens and closes a byte channel to the printer, and the progress it
// reports to (the progress dialog in the tools, a recorder in the tests).
// A job runs on one thread and uses its link and progress alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/configuration_blocks/configuration_commands.h"
#include "common/data_exchange/byte_channel.h"

namespace twl::configuration {

inline constexpr uint32_t kExchangeTimeoutMs = 5000;

// The channel of one job: opened once at its start, closed once at its end.
class ConfigurationLink {
 public:
  virtual ~ConfigurationLink() = default;
  // The open channel, or null when the printer cannot be reached. The
  // channel stays the link's.
  virtual dx::ByteChannel* Open() = 0;
  // Closes what Open opened; false when closing failed.
  virtual bool Close() = 0;

 protected:
  ConfigurationLink() = default;
  ConfigurationLink(const ConfigurationLink&) = delete;
  ConfigurationLink& operator=(const ConfigurationLink&) = delete;
};

// What a job shows, and how it learns that the user wants it to stop.
class ExchangeProgress {
 public:
  virtual ~ExchangeProgress() = default;
  virtual void Title(std::string_view text) = 0;
  virtual void PhaseText(int phase, std::string_view text) = 0;
  virtual void PhaseActive(int phase) = 0;
  virtual void PhaseDone(int phase) = 0;
  virtual void Status(std::string_view text) = 0;
  // The job failed with `text`; the dialog stays until the user closes it.
  virtual void Error(std::string_view text) = 0;
  // The job succeeded; the dialog may close.
  virtual void Completed() = 0;
  virtual void ReturnValue(int value) = 0;
  virtual bool StopRequested() = 0;
  // Waits `ms`, or less once a stop has been asked for when `until_stop`.
  virtual void Wait(uint32_t ms, bool until_stop) = 0;
  // Returns once the dialog asks the job to end.
  virtual void WaitForStop() = 0;

 protected:
  ExchangeProgress() = default;
  ExchangeProgress(const ExchangeProgress&) = delete;
  ExchangeProgress& operator=(const ExchangeProgress&) = delete;
};

// Fetches the printer's block into `buffer` (the edition's length). Returns
// 1 when it arrived whole with a matching checksum and the job was not
// stopped; 2 otherwise, and then the buffer is not to be used.
int RequestConfiguration(ConfigurationLink& link, ExchangeProgress& progress, std::span<uint8_t> buffer);

// Seals `block` with its checksum, uploads it, reads it back and compares
// every byte, and resets the printer when `reset` is set. Returns 1 on
// success, 2 after an error or a stop (the block keeps its new checksum).
int SendConfiguration(ConfigurationLink& link, ExchangeProgress& progress, std::span<uint8_t> block, bool reset);

}  // namespace twl::configuration
