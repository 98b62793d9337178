/*
 * Runs a state machine over the stream, one byte at a time, keeping the phase and the parts of an
 * unfinished command in members between calls of Feed. Ground deals with a byte met between
 * commands, and Feed hands it any byte that fails to continue an ESC or GS. The phase is back at
 * ground before the handler is called, so between_commands() is already true inside it.
 */
#include "sim/command_stream.h"

#include "common/printer_command_language.h"

namespace twl::sim {

namespace {
bool IsEscapeFamily(uint8_t byte) {
  return byte == pcl::kFamilyPrintControl || byte == pcl::kFamilyFirmwarePatch ||
         byte == pcl::kFamilyPrinterControl || byte == pcl::kFamilyExchange;
}
}  // namespace

void CommandStream::Ground(uint8_t byte, const Handler& handler) {
  switch (byte) {
    case pcl::kEsc: phase_ = Phase::kEscape; break;
    case pcl::kGs: phase_ = Phase::kGroup; break;
    case pcl::kNul: ++nul_bytes_; break;
    case pcl::kFormFeed: handler(Command{pcl::kFormFeed, 0, 0, {}}); break;
    default: ++ignored_bytes_; break;
  }
}

void CommandStream::Feed(std::span<const uint8_t> bytes, const Handler& handler) {
  for (uint8_t byte : bytes) {
    switch (phase_) {
      case Phase::kGround: Ground(byte, handler); break;
      case Phase::kEscape:
        if (IsEscapeFamily(byte)) {
          family_ = byte;
          phase_ = Phase::kEscapeCode;
        } else {
          ++ignored_bytes_;  // the ESC
          // The phase is set back first because Ground may move it on: in ESC ESC F0 the first ESC
          // is counted and the second opens a command.
          phase_ = Phase::kGround;
          Ground(byte, handler);
        }
        break;
      case Phase::kGroup:
        if (byte == pcl::kRecordInquiry) {
          phase_ = Phase::kGroupMask;
        } else {
          ++ignored_bytes_;  // the GS
          phase_ = Phase::kGround;
          Ground(byte, handler);
        }
        break;
      case Phase::kGroupMask:
        parameters_[0] = byte;
        phase_ = Phase::kGround;
        handler(Command{pcl::kGs, pcl::kRecordInquiry, 0, std::span(parameters_).first(1)});
        break;
      case Phase::kEscapeCode:
        code_ = byte;
        phase_ = Phase::kEscapeLength;
        break;
      case Phase::kEscapeLength:
        expected_ = byte;
        received_ = 0;
        phase_ = Phase::kEscapeParameters;
        // A zero length must complete the command here, since the parameter phase tests for the
        // end only after storing a byte.
        if (expected_ == 0) {
          phase_ = Phase::kGround;
          handler(Command{pcl::kEsc, family_, code_, {}});
        }
        break;
      case Phase::kEscapeParameters:
        // The length is one byte, so the index stays below 255: with n = 255 the last byte goes to
        // index 254.
        parameters_[received_++] = byte;
        if (received_ == expected_) {
          phase_ = Phase::kGround;
          handler(Command{pcl::kEsc, family_, code_, std::span(parameters_).first(expected_)});
        }
        break;
    }
  }
}

}  // namespace twl::sim
