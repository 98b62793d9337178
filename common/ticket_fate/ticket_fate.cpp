/*
 * Picks the status answer behind a marker answer out of raw printer bytes and turns its bits into
 * a lost flag and one fault text. The search and the byte count use the same two heads, so a
 * reader can fetch the counted bytes and search again. The fault text is also the key by which the
 * sentence for a person is chosen.
 */
#include "common/ticket_fate/ticket_fate.h"

#include <cstring>

#include "common/ticket_fate/marked_answers.h"

namespace twl {
namespace {

constexpr pcl::AnswerHeader kStatusHead = pcl::MakeAnswerHeader(pcl::kAnswerStatus, pcl::kLengthStatus);

// The kind of a printer error, by the range of the whole value.
std::string JamText(uint16_t printer_error) {
  // The high byte selects the kind: 0x0203 gives 2, a cutter jam, while 0x0005 gives 0 and stays a
  // plain printer error.
  switch (printer_error >> 8) {
    case 1: return "paper jam";
    case 2: return "cutter jam";
    case 3: return "presenter jam";
    default: return "printer error";
  }
}

}  // namespace

TicketStatus ReadTicketStatus(const PrinterStatusResponse& status) {
  const uint32_t bits = status.status_bits.value();
  TicketStatus ticket;
  ticket.lost = (bits & kStatusLastPrintoutLost) != 0;
  // The worst first: a jam keeps the printer stopped whatever else is wrong.
  if ((bits & kStatusPrinterError) != 0) {
    ticket.fault = JamText(status.printer_error.value());
  } else if ((bits & kStatusHeadUp) != 0) {
    ticket.fault = "cover open";
  } else if ((bits & kStatusPaperOut) != 0) {
    ticket.fault = "paper out";
  }
  return ticket;
}

std::string StopText(const std::string& fault) {
  if (fault.empty()) return {};
  // These two texts must match those set in ReadTicketStatus letter for letter; a changed one
  // would fall through to the last line.
  if (fault == "paper out") return "the printer is out of paper";
  if (fault == "cover open") return "the printer's cover is open";
  if (fault.ends_with("jam")) return "the printer has a " + fault;
  return "the printer reports a " + fault;
}

std::optional<PrinterStatusResponse> FindOwnStatusAnswer(std::span<const uint8_t> bytes) {
  return FindStatusAnswerBehind(bytes, kFateMarker);
}

size_t BytesBeforeOwnStatusAnswer(std::span<const uint8_t> seen) {
  return BytesBeforeStatusAnswerBehind(seen, kFateMarker);
}

std::optional<PrinterStatusResponse> FindStatusAnswerBehind(std::span<const uint8_t> bytes, pcl::AnswerHeader marker) {
  const std::optional<size_t> head = FindAnswerBehindMarker(bytes, marker, kStatusHead);
  // The pair is found by its heads alone, so some of the 14 data bytes may still be to come.
  if (!head || bytes.size() - *head < sizeof(pcl::AnswerHeader) + sizeof(PrinterStatusResponse)) return std::nullopt;
  PrinterStatusResponse status;
  std::memcpy(&status, bytes.data() + *head + sizeof(pcl::AnswerHeader), sizeof status);
  return status;
}

size_t BytesBeforeStatusAnswerBehind(std::span<const uint8_t> seen, pcl::AnswerHeader marker) {
  // Counting the data too makes 0 mean that FindStatusAnswerBehind succeeds; with the presenter
  // marker and nothing seen the count is 4 + 26 + 4 + 14 = 48.
  return BytesBeforeMarkedAnswer(seen, marker, kStatusHead, sizeof(PrinterStatusResponse));
}

}  // namespace twl
