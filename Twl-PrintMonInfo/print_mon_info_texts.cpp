/*
 * Turns one state record into the texts of the dialog's fields, keyed by control id. Codes are
 * looked up by position in text tables, flag words become one line per set bit, and tick stamps
 * become ages measured at the moment of the call, so durations go on counting while the record
 * itself stays unchanged. PrintMonInfoTexts puts these together and fills the same set of fields
 * with or without a usable record.
 */
#include "Twl-PrintMonInfo/print_mon_info_texts.h"

#include <array>
#include <cstdint>
#include <span>

#include "Twl-ToolBox/twl_tb_lt.h"
#include "toolkit/record_watch/record_reading.h"
#include "platform/core/format.h"

namespace twl::pmi {
namespace {

// As LastChangeTick this value marks a record that holds nothing to show; PrintMonInfoTexts then
// treats it like a missing one.
constexpr uint32_t kNoTime = 0xFFFFFFFF;

struct FlagText {
  uint32_t bit;
  std::string_view text;
};

// The position in this and the following code tables is the code stored in the record, so entries
// must not be reordered, and entry 0 stands for nothing under way.
constexpr std::array<std::string_view, 5> kLockOwnerTexts = {"<NONE>", "PRINT MANAGER", "SDK MANAGER",
                                                             "PMP MANAGER", "DAT MANAGER"};
// Not interchangeable with kPrintEventTexts: code 3 is WRITING TO PORT here but STARTING DOCUMENT
// there.
constexpr std::array<std::string_view, 9> kIoEventTexts = {
    "<NONE>",          "OPENING PORT", "STARTING DOCUMENT", "WRITING TO PORT",       "READING FROM PORT",
    "ENDING DOCUMENT", "CLOSING PORT", "RESETTING PRINTER", "GETTING DATA FROM PORT"};
constexpr std::array<std::string_view, 10> kPluginCallTexts = {
    "<NONE>",
    "TWL_PMp_StartMonitor(...)",
    "TWL_PMp_EndMonitor(...)",
    "TWL_PMp_StartDocument(...)",
    "TWL_PMp_StartDocument2(...)",
    "TWL_PMp_CancelDocument(...)",
    "TWL_PMp_EndDocument(...)",
    "TWL_PMp_StartPage(...)",
    "TWL_PMp_EndPage(...)",
    "TWL_PMp_ServiceRoutine(...)"};
// The print events number the same activities as the input/output events,
// in another order.
constexpr std::array<std::string_view, 8> kPrintEventTexts = {
    "<NONE>",          "OPENING PORT",    "CLOSING PORT",      "STARTING DOCUMENT",
    "ENDING DOCUMENT", "WRITING TO PORT", "READING FROM PORT", "GETTING DATA FROM PORT"};

// In the flag tables the order sets only the order of the lines shown, as each entry carries its
// own bit.
constexpr FlagText kIoFlagTexts[] = {
    {kIoFlagPortOpen, "PORT OPEN\n"}, {kIoFlagPortLocked, "PORT LOCKED\n"}, {kIoFlagDocumentOpen, "DOCUMENT OPEN\n"}};
constexpr FlagText kSdkFlagTexts[] = {{kApiFlagServiceRunning, "SERVICE RUNNING\n"},
                                      {kApiFlagPipeOpen, "PIPE OPEN\n"},
                                      {kApiFlagPipeConnected, "PIPE CONNECTED\n"},
                                      {kApiFlagPrinterOpen, "PRINTER OPEN\n"}};
constexpr FlagText kInquiryFlagTexts[] = {{kDatFlagServiceRunning, "SERVICE RUNNING\n"},
                                          {kDatFlagInquiryInProgress, "INQUIRING DATA\n"}};
constexpr FlagText kPluginFlagTexts[] = {{kPmpFlagServiceRunning, "SERVICE RUNNING\n"},
                                         {kPmpFlagServiceEnabled, "SERVICE ENABLED\n"},
                                         {kPmpFlagServiceCalled, "SERVICE CALLED\n"}};
constexpr FlagText kPrintFlagTexts[] = {{kPrintFlagPortOpen, "PORT OPEN\n"},
                                        {kPrintFlagDocumentOpen, "DOCUMENT OPEN\n"},
                                        {kPrintFlagDocumentCancelled, "DOCUMENT CANCELLED\n"},
                                        {kPrintFlagWriting, "WRITING TO PORT\n"},
                                        {kPrintFlagReading, "READING FROM PORT\n"}};

// The bound keeps a code the table does not know from reading past its end: of the five lock
// owners, code 4 gives DAT MANAGER and code 5 gives kInvalidText.
template <size_t N>
std::string CodeText(const std::array<std::string_view, N>& texts, uint32_t code) {
  return std::string(code < N ? texts[code] : kInvalidText);
}

// With no known bit set the result is empty, so the field goes blank instead of showing
// kInvalidText; bits without an entry are passed over.
std::string FlagsText(std::span<const FlagText> texts, uint32_t flags) {
  std::string text;
  for (const FlagText& flag : texts) {
    if (flags & flag.bit) text += flag.text;
  }
  return text;
}

// Whole seconds, rounded down: an age of 2999 ms shows as 2 sec.
std::string Seconds(uint32_t stamp) { return platform::Format("%u sec", Twl_Tb_Lt_GetAgeMs(stamp) / 1000); }
std::string Milliseconds(uint32_t stamp) { return platform::Format("%u ms", Twl_Tb_Lt_GetAgeMs(stamp)); }

// A duration counts only while its code says something is under way.
std::string While(uint32_t code, std::string duration) {
  // With code 0 the stamp belongs to nothing current, so the age already worked out from it is
  // dropped.
  return code != 0 ? std::move(duration) : std::string(kInvalidText);
}

}  // namespace

std::map<int, std::string> PrintMonInfoTexts(const std::optional<PrintMonInfo>& record) {
  std::map<int, std::string> texts;
  // Set ahead of the record check, as this text depends on the value's name alone.
  texts[kRegistryEntry] = watch::RegistryEntryText(kPrintMonInfoValueName);
  // Every field but kRegistryEntry belongs in this list: the dialog writes only the ids it finds
  // in the map, so one left out would keep its old text once the record is gone.
  constexpr int kValueFields[] = {kLockOwnerField,   kLockDuration,   kSdkFlags,         kPluginCall,
                                  kPluginCallDuration, kPrintFlags,   kPrintEventField,  kPrintEventDuration,
                                  kLastUpdate,       kIoFlags,        kIoEventField,     kIoEventDuration,
                                  kWriteFailures,    kCancelledDocuments, kPrintedDocuments, kPluginFlags,
                                  kInquiryFlags};
  if (!record || record->LastChangeTick == kNoTime) {
    for (int id : kValueFields) texts[id] = kInvalidText;
    return texts;
  }
  const PrintMonInfo& r = *record;
  texts[kLastUpdate] = Seconds(r.LastChangeTick);
  texts[kLockOwnerField] = CodeText(kLockOwnerTexts, r.LockOwner);
  // Each duration is paired with the code from its own part of the record; a lock owner of 0 gives
  // kInvalidText here while the owner field shows <NONE>.
  texts[kLockDuration] = While(r.LockOwner, Seconds(r.LockOwnerTick));
  texts[kIoFlags] = FlagsText(kIoFlagTexts, r.IoFlags);
  texts[kIoEventField] = CodeText(kIoEventTexts, r.IoEvent);
  texts[kIoEventDuration] = While(r.IoEvent, Milliseconds(r.IoEventTick));
  texts[kSdkFlags] = FlagsText(kSdkFlagTexts, r.ApiFlags);
  texts[kInquiryFlags] = FlagsText(kInquiryFlagTexts, r.DatFlags);
  texts[kPluginFlags] = FlagsText(kPluginFlagTexts, r.PmpFlags);
  texts[kPluginCall] = CodeText(kPluginCallTexts, r.PmpCall);
  texts[kPluginCallDuration] = While(r.PmpCall, Seconds(r.PmpCallTick));
  texts[kPrintFlags] = FlagsText(kPrintFlagTexts, r.PrintFlags);
  texts[kPrintEventField] = CodeText(kPrintEventTexts, r.PrintEvent);
  texts[kPrintEventDuration] = While(r.PrintEvent, Milliseconds(r.PrintEventTick));
  texts[kPrintedDocuments] = platform::Format("%u", r.DocumentsPrinted);
  texts[kWriteFailures] = platform::Format("%u", r.WriteFailures);
  texts[kCancelledDocuments] = platform::Format("%u", r.DocumentsCancelled);
  return texts;
}

}  // namespace twl::pmi
