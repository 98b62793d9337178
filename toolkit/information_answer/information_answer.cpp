/*
 * Turns a printer's stored answer into display texts and decides from the age of its stamp whether
 * the printer counts as connected. Poll fetches the answer through the reader, keeps it when the
 * stamp is new, then works out the connected state anew. That state chooses between real texts and
 * placeholders in InformationTexts, so texts are current only as of the last Poll.
 */
#include "toolkit/information_answer/information_answer.h"

#include <cstring>

#include "Twl-ToolBox/twl_tb_dat.h"
#include "toolkit/answers/answer_texts.h"
#include "common/data_response.h"
#include "common/printer_answer_records.h"
#include "platform/core/tick.h"

namespace twl::info {
namespace {

// Taking the field as an array reference keeps its width N in the type; a plain pointer would lose
// it.
template <size_t N>
std::string TextOrUndefined(const char (&field)[N]) {
  std::string text = answers::FieldText(field);
  return text.empty() ? std::string(kUndefinedText) : text;
}

}  // namespace

InformationFieldTexts InformationTexts(std::span<const uint8_t> answer, bool connected) {
  InformationFieldTexts t;
  // The exact length is checked before the copy below, which takes a full record: an answer of 108
  // bytes gives placeholders and is never read.
  if (!connected || answer.size() != sizeof(PrinterInfoResponse)) {
    for (std::string* field : {&t.part_number, &t.serial_number, &t.manufacturing_date, &t.configuration_code,
                               &t.sensor_code, &t.feature_code, &t.firmware_part_number, &t.firmware_version,
                               &t.firmware_build_date, &t.firmware_patch_code}) {
      *field = kInvalidText;
    }
    return t;
  }
  PrinterInfoResponse r;
  std::memcpy(&r, answer.data(), sizeof r);
  t.part_number = TextOrUndefined(r.part_number);
  t.serial_number = TextOrUndefined(r.serial_number);
  t.manufacturing_date = TextOrUndefined(r.manufacturing_date);
  t.configuration_code = answers::Hex32Text(r.configuration_code.value());
  t.sensor_code = answers::Hex32Text(r.sensor_code.value());
  t.feature_code = answers::Hex32Text(r.feature_code.value());
  t.firmware_part_number = TextOrUndefined(r.firmware_part_number);
  t.firmware_version = TextOrUndefined(r.firmware_version);
  t.firmware_build_date = TextOrUndefined(r.firmware_build_date);
  t.firmware_patch_code = answers::Hex32Text(r.firmware_patch_code.value());
  return t;
}

uint32_t ReadStoredInformation(const std::string& printer, std::span<uint8_t> buffer) {
  return Twl_Tb_Dat_GetPrinterInfo(printer.c_str(), buffer.data(), static_cast<uint32_t>(buffer.size()));
}

InformationAnswerWatch::InformationAnswerWatch(uint32_t connected_limit_ms, InformationReader reader)
    : limit_ms_(connected_limit_ms), reader_(std::move(reader)) {}

bool InformationAnswerWatch::Poll(const std::string& printer) {
  // The reader works on a copy, so a failed read or an unchanged stamp leaves the kept answer as
  // it was.
  std::array<uint8_t, kInformationLength> buffer = answer_;
  const uint32_t stamp = reader_ ? reader_(printer, buffer) : kNoDataResponse;
  bool changed = false;
  if (stamp != kNoDataResponse) {
    // The flag is needed because stamp_ starts at 0, and a first real stamp of 0 would otherwise
    // pass as already seen.
    if (!have_stamp_ || stamp != stamp_) {
      changed = true;
      have_stamp_ = true;
      stamp_ = stamp;
      answer_ = buffer;
    }
  }
  // The stamp is the machine's tick at storing; the difference wraps with
  // the counter, so it stays right across the 49-day turn, and a stamp
  // stored after this process read its tick (a negative age) is fresh.
  const auto age = static_cast<int32_t>(platform::TickCount() - stamp_);
  // The limit itself is already too old: with 10001, an age of 10000 is connected and 10001 is
  // not.
  const bool connected = have_stamp_ && (age < 0 || static_cast<uint32_t>(age) < limit_ms_);
  // This also runs when no new answer came, so a printer that falls silent is reported once, at
  // the Poll where its age reaches the limit.
  if (connected != connected_) changed = true;
  connected_ = connected;
  return changed;
}

// The old answer bytes stay, but texts() shows placeholders while disconnected, and the next stamp
// counts as a change even if it equals the forgotten one.
void InformationAnswerWatch::Forget() {
  have_stamp_ = false;
  stamp_ = 0;
  connected_ = false;
}

}  // namespace twl::info
