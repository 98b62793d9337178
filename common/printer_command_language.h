// The byte language spoken with a printer of the product line: command
// families, the print-control command codes, the head of every printer answer
// and the ids and data lengths of the answers. Shared by every module that
// builds commands or reads answers, and by the simulated printer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace twl::pcl {

inline constexpr uint8_t kEsc = 0x1B;
inline constexpr uint8_t kGs = 0x1D;
inline constexpr uint8_t kFormFeed = 0x0C;
inline constexpr uint8_t kNul = 0x00;

// Second byte after ESC that selects a command family.
inline constexpr uint8_t kFamilyPrintControl = 0xF0;    // 1B F0 cc n ...
inline constexpr uint8_t kFamilyFirmwarePatch = 0xF1;   // 1B F1 03 05 ...
inline constexpr uint8_t kFamilyPrinterControl = 0xF2;  // information printout, reset, mark test, block inquiry
inline constexpr uint8_t kFamilyExchange = 0xFF;        // data exchange, configuration; also every answer head

// Print-control command codes (1B F0 cc n + n parameter bytes).
inline constexpr uint8_t kPcSpeed = 0x01;
inline constexpr uint8_t kPcDotLine = 0x02;
inline constexpr uint8_t kPcPackedDotLine = 0x03;
inline constexpr uint8_t kPcRepeatDotLine = 0x04;
inline constexpr uint8_t kPcDensity = 0x05;
inline constexpr uint8_t kPcEndOfPrint = 0x06;
inline constexpr uint8_t kPcPresenter = 0x10;

// Printer-control commands (1B F2 cc ...).
inline constexpr uint8_t kCtlInformationPrintout = 0x01;  // 1B F2 01 00
inline constexpr uint8_t kCtlReset = 0x03;                // 1B F2 03 00
inline constexpr uint8_t kCtlMarkTest = 0x07;
inline constexpr uint8_t kCtlBlockInquiry = 0x0D;

// The record inquiry: 1D 61 m.
inline constexpr uint8_t kRecordInquiry = 0x61;

// Cut values of the end-of-print command.
inline constexpr uint8_t kCutNone = 0;
inline constexpr uint8_t kCutPartial = 1;
inline constexpr uint8_t kCutFull = 2;

// A dot line is at most this many bytes (one length byte).
inline constexpr size_t kMaxDotLineBytes = 255;

// Every print-control command begins with 1B F0 cc n.
inline constexpr size_t kPrintControlHeadBytes = 4;

// Every escape command (1B F0|F1|F2|FF cc n) carries at most this many
// parameter bytes: its length is one byte.
inline constexpr size_t kMaxParameterBytes = 255;
static_assert(kMaxDotLineBytes == kMaxParameterBytes, "a dot line is the parameters of one command");
// So the longest command of the language is this long.
inline constexpr size_t kLongestCommandBytes = kPrintControlHeadBytes + kMaxParameterBytes;
static_assert(kLongestCommandBytes == 259);

// The reset: the printer restarts; a ticket under way is lost and reported
// as "last printout lost".
inline constexpr std::array<uint8_t, 4> kResetCommand{kEsc, kFamilyPrinterControl, kCtlReset, 0x00};

// The reset as a host sends it where the port offers no reset of its own (a
// serial line, a network printer): after a lost link the printer may hold a
// command cut in its middle, which would take the reset's bytes as its own.
// NUL bytes go first, as many as the longest command has: between commands
// the printer ignores them, and a cut command takes them as the rest of its
// parameters (it waits for at most kMaxParameterBytes more, when it was cut
// right behind its length byte; fewer in any other place), so the reset is
// read as a command of its own whatever the cut left.
inline constexpr size_t kInBandResetFillBytes = kLongestCommandBytes;
static_assert(kInBandResetFillBytes > kMaxParameterBytes + 1,
              "completes a command cut behind its code byte (a zero length) or behind its length byte");
inline constexpr std::array<uint8_t, kInBandResetFillBytes + kResetCommand.size()> kInBandReset = [] {
  std::array<uint8_t, kInBandResetFillBytes + kResetCommand.size()> bytes{};  // the fill: NUL bytes
  for (size_t i = 0; i < kResetCommand.size(); ++i) bytes[kInBandResetFillBytes + i] = kResetCommand[i];
  return bytes;
}();
static_assert(kInBandReset.size() == 263);
static_assert(kInBandReset[kInBandResetFillBytes - 1] == kNul && kInBandReset[kInBandResetFillBytes] == kEsc);

// Speeds up to this travel in one byte (1B F0 01 01 s 00), faster ones in two
// (1B F0 01 02 hi lo); both commands are six bytes long.
inline constexpr uint16_t kSpeedOneByteMax = 250;

// Limits of the density parameter, in percent.
inline constexpr int32_t kDensityMin = -100;
inline constexpr int32_t kDensityMax = 100;

// One repeat command repeats the last dot line at most this many times.
inline constexpr uint32_t kRepeatLinesPerCommand = 255;

// Items of a packed dot line: a literal head byte is its length (1..127); a
// run head byte is kPackedRunFlag | count (2..127), followed by the byte.
inline constexpr uint8_t kPackedRunFlag = 0x80;
inline constexpr size_t kPackedItemMax = 127;

// Bits of the record inquiry mask, in the order the printer answers them.
enum RecordBit : uint8_t {
  kRecordStatus = 0x01,
  kRecordInformation = 0x02,
  kRecordSensors = 0x04,
  kRecordFlash = 0x08,
  kRecordPresenter = 0x10,
  kRecordLifeCycle = 0x20,
  kRecordRecordedData = 0x40,
};

// Answer ids (third byte of the answer head).
enum AnswerId : uint8_t {
  kAnswerStatus = 2,
  kAnswerInformation = 3,
  kAnswerSensors = 4,
  kAnswerFlash = 5,
  kAnswerPresenter = 6,
  kAnswerLifeCycle = 7,
  kAnswerMarkTest = 13,
  kAnswerRecordedData = 15,
  kAnswerSensorInfo = 16,
  kAnswerSensorAdjustment = 17,
  kAnswerMemoryInfo = 19,
  kAnswerRecordingInfo = 20,
  kAnswerManufacturing = 21,
  kAnswerQzConfiguration = 22,
  kAnswerTicketRecord = 23,
  kAnswerExchangeStart = 0x21,
  kAnswerExchangeEnd = 0x25,
  kAnswerConfigurationUploaded = 0x27,
  kAnswerConfiguration = 0x47,
};

// Data lengths of the fixed-length answers.
inline constexpr uint8_t kLengthStatus = 14;
inline constexpr uint8_t kLengthInformation = 109;
inline constexpr uint8_t kLengthSensors = 35;
inline constexpr uint8_t kLengthFlash = 163;
inline constexpr uint8_t kLengthPresenter = 26;
inline constexpr uint8_t kLengthLifeCycle = 39;
inline constexpr uint8_t kLengthRecordedData = 63;
inline constexpr uint8_t kLengthMarkTest = 57;
inline constexpr uint8_t kLengthSensorInfo = 101;
inline constexpr uint8_t kLengthSensorAdjustment = 57;
inline constexpr uint8_t kLengthMemoryInfo = 105;
inline constexpr uint8_t kLengthRecordingInfo = 69;
inline constexpr uint8_t kLengthManufacturing = 131;
inline constexpr uint8_t kLengthQzConfiguration = 173;
inline constexpr uint8_t kLengthTicketRecord = 80;
inline constexpr uint8_t kLengthExchangeStatus = 1;
inline constexpr uint8_t kLengthConfigurationUploaded = 0;
inline constexpr uint8_t kLengthConfigurationFirstEdition = 120;
inline constexpr uint8_t kLengthConfigurationQz = 173;

// The four bytes 1B FF id n that begin every answer of the printer.
#pragma pack(push, 1)
struct AnswerHeader {
  uint8_t esc;     // kEsc
  uint8_t family;  // kFamilyExchange
  uint8_t id;      // AnswerId
  uint8_t length;  // number of data bytes that follow
};
#pragma pack(pop)
static_assert(sizeof(AnswerHeader) == 4);
static_assert(offsetof(AnswerHeader, esc) == 0);
static_assert(offsetof(AnswerHeader, family) == 1);
static_assert(offsetof(AnswerHeader, id) == 2);
static_assert(offsetof(AnswerHeader, length) == 3);

constexpr AnswerHeader MakeAnswerHeader(uint8_t id, uint8_t length) { return {kEsc, kFamilyExchange, id, length}; }

// One answer of the record inquiry.
struct RecordAnswer {
  RecordBit bit;
  AnswerId id;
  uint8_t length;
};

// The seven records of the record inquiry, in ascending bit order.
inline constexpr RecordAnswer kRecordAnswers[] = {
    {kRecordStatus, kAnswerStatus, kLengthStatus},
    {kRecordInformation, kAnswerInformation, kLengthInformation},
    {kRecordSensors, kAnswerSensors, kLengthSensors},
    {kRecordFlash, kAnswerFlash, kLengthFlash},
    {kRecordPresenter, kAnswerPresenter, kLengthPresenter},
    {kRecordLifeCycle, kAnswerLifeCycle, kLengthLifeCycle},
    {kRecordRecordedData, kAnswerRecordedData, kLengthRecordedData},
};

// The record-inquiry answer of one mask bit, or nothing for a bit no record has.
constexpr std::optional<RecordAnswer> RecordAnswerOfBit(uint8_t bit) {
  for (const RecordAnswer& answer : kRecordAnswers) {
    if (answer.bit == bit) return answer;
  }
  return std::nullopt;
}

}  // namespace twl::pcl
