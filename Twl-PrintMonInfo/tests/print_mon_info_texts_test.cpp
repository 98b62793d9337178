// The monitor state record as the information tool's fields show it: every
// code table, the flag lines, the ages and when a field is "<INVALID>".
#include "Twl-PrintMonInfo/print_mon_info_texts.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/core/tick.h"

namespace twl::pmi {
namespace {

// The table test's clock reading. Stamps are written as kNow minus an age, and the largest age
// used, 61999, is far too small to wrap below 0.
constexpr uint32_t kNow = 1000000;

// A record of an idle monitor whose every stamp is 2.5 s old.
PrintMonInfo IdleRecord() {
  // Value-initialized, so codes, flag words and counters start at 0. A case sets only what it is
  // about, and several cases with an empty change check what a zero shows.
  PrintMonInfo r{};
  r.Size = kPrintMonInfoSize;
  r.Version = kPrintMonInfoVersion;
  // Each of the five stamps becomes 997500. An age of 2500 ms is no whole number of seconds, so
  // rounding up would be noticed where a case expects "2 sec".
  r.LastChangeTick = r.LockOwnerTick = r.IoEventTick = r.PmpCallTick = r.PrintEventTick = kNow - 2500;
  return r;
}

// Table-driven: each row changes a fresh idle record and names the one field to look at. Rows use
// the stored numbers instead of named constants, which ties the texts to the numeric codes in the
// record.
TEST(PrintMonInfoTexts, EveryFieldOfARecord) {
  // Has to outlive the calls to PrintMonInfoTexts below, since ages are taken against the tick
  // counter it replaces.
  platform::FakeTickCounter clock(kNow);
  struct Case {
    const char* what;
    std::function<void(PrintMonInfo&)> change;
    int field;
    const char* text;
  };
  // Seconds are cut off, not rounded: 61999 ms reads "61 sec" and 3999 ms "3 sec". The event ages
  // stay in milliseconds here, so 1234 reads "1234 ms". Flag lines follow the bits from the lowest
  // up, each ending in a line feed: 0x0A sets bits 1 and 3 of PrintFlags and gives the second and
  // fourth of its five lines. A bit without a text adds no line, but an unknown code shows
  // "<INVALID>". An unknown owner still has a duration, because only code 0 suppresses it. The
  // count 4000000000 exceeds a signed 32-bit integer.
  const Case cases[] = {
      {"age of the record", [](PrintMonInfo& r) { r.LastChangeTick = kNow - 61999; }, kLastUpdate, "61 sec"},
      {"nobody holds the port", [](PrintMonInfo&) {}, kLockOwnerField, "<NONE>"},
      {"no lock, no duration", [](PrintMonInfo&) {}, kLockDuration, "<INVALID>"},
      {"print job", [](PrintMonInfo& r) { r.LockOwner = 1; }, kLockOwnerField, "PRINT MANAGER"},
      {"pipe client", [](PrintMonInfo& r) { r.LockOwner = 2; }, kLockOwnerField, "SDK MANAGER"},
      {"plug-in", [](PrintMonInfo& r) { r.LockOwner = 3; }, kLockOwnerField, "PMP MANAGER"},
      {"status inquiry", [](PrintMonInfo& r) { r.LockOwner = 4; }, kLockOwnerField, "DAT MANAGER"},
      {"status inquiry's hold",
       [](PrintMonInfo& r) { r.LockOwner = 4, r.LockOwnerTick = kNow - 3999; }, kLockDuration, "3 sec"},
      {"unknown owner", [](PrintMonInfo& r) { r.LockOwner = 5; }, kLockOwnerField, "<INVALID>"},
      {"unknown owner's hold", [](PrintMonInfo& r) { r.LockOwner = 5; }, kLockDuration, "2 sec"},
      {"no i/o flags", [](PrintMonInfo&) {}, kIoFlags, ""},
      {"port open and locked", [](PrintMonInfo& r) { r.IoFlags = 3; }, kIoFlags, "PORT OPEN\nPORT LOCKED\n"},
      {"all i/o flags and one unknown", [](PrintMonInfo& r) { r.IoFlags = 0xF; }, kIoFlags,
       "PORT OPEN\nPORT LOCKED\nDOCUMENT OPEN\n"},
      {"no i/o event", [](PrintMonInfo&) {}, kIoEventField, "<NONE>"},
      {"no i/o event, no duration", [](PrintMonInfo&) {}, kIoEventDuration, "<INVALID>"},
      {"opening", [](PrintMonInfo& r) { r.IoEvent = 1; }, kIoEventField, "OPENING PORT"},
      {"starting", [](PrintMonInfo& r) { r.IoEvent = 2; }, kIoEventField, "STARTING DOCUMENT"},
      {"writing", [](PrintMonInfo& r) { r.IoEvent = 3; }, kIoEventField, "WRITING TO PORT"},
      {"reading", [](PrintMonInfo& r) { r.IoEvent = 4; }, kIoEventField, "READING FROM PORT"},
      {"ending", [](PrintMonInfo& r) { r.IoEvent = 5; }, kIoEventField, "ENDING DOCUMENT"},
      {"closing", [](PrintMonInfo& r) { r.IoEvent = 6; }, kIoEventField, "CLOSING PORT"},
      {"resetting", [](PrintMonInfo& r) { r.IoEvent = 7; }, kIoEventField, "RESETTING PRINTER"},
      {"getting data", [](PrintMonInfo& r) { r.IoEvent = 8; }, kIoEventField, "GETTING DATA FROM PORT"},
      {"unknown i/o event", [](PrintMonInfo& r) { r.IoEvent = 9; }, kIoEventField, "<INVALID>"},
      {"i/o event's age", [](PrintMonInfo& r) { r.IoEvent = 3, r.IoEventTick = kNow - 1234; }, kIoEventDuration,
       "1234 ms"},
      {"pipe server", [](PrintMonInfo& r) { r.ApiFlags = 0xF; }, kSdkFlags,
       "SERVICE RUNNING\nPIPE OPEN\nPIPE CONNECTED\nPRINTER OPEN\n"},
      {"pipe waiting", [](PrintMonInfo& r) { r.ApiFlags = 0x5; }, kSdkFlags, "SERVICE RUNNING\nPIPE CONNECTED\n"},
      {"status inquiry", [](PrintMonInfo& r) { r.DatFlags = 3; }, kInquiryFlags, "SERVICE RUNNING\nINQUIRING DATA\n"},
      {"plug-in", [](PrintMonInfo& r) { r.PmpFlags = 7; }, kPluginFlags,
       "SERVICE RUNNING\nSERVICE ENABLED\nSERVICE CALLED\n"},
      {"no plug-in call", [](PrintMonInfo&) {}, kPluginCall, "<NONE>"},
      {"start monitor", [](PrintMonInfo& r) { r.PmpCall = 1; }, kPluginCall, "TWL_PMp_StartMonitor(...)"},
      {"end monitor", [](PrintMonInfo& r) { r.PmpCall = 2; }, kPluginCall, "TWL_PMp_EndMonitor(...)"},
      {"start document", [](PrintMonInfo& r) { r.PmpCall = 3; }, kPluginCall, "TWL_PMp_StartDocument(...)"},
      {"start document 2", [](PrintMonInfo& r) { r.PmpCall = 4; }, kPluginCall, "TWL_PMp_StartDocument2(...)"},
      {"cancel document", [](PrintMonInfo& r) { r.PmpCall = 5; }, kPluginCall, "TWL_PMp_CancelDocument(...)"},
      {"end document", [](PrintMonInfo& r) { r.PmpCall = 6; }, kPluginCall, "TWL_PMp_EndDocument(...)"},
      {"start page", [](PrintMonInfo& r) { r.PmpCall = 7; }, kPluginCall, "TWL_PMp_StartPage(...)"},
      {"end page", [](PrintMonInfo& r) { r.PmpCall = 8; }, kPluginCall, "TWL_PMp_EndPage(...)"},
      {"service", [](PrintMonInfo& r) { r.PmpCall = 9; }, kPluginCall, "TWL_PMp_ServiceRoutine(...)"},
      {"unknown call", [](PrintMonInfo& r) { r.PmpCall = 10; }, kPluginCall, "<INVALID>"},
      {"no call, no duration", [](PrintMonInfo&) {}, kPluginCallDuration, "<INVALID>"},
      {"call's age", [](PrintMonInfo& r) { r.PmpCall = 9, r.PmpCallTick = kNow - 12000; }, kPluginCallDuration,
       "12 sec"},
      {"print flags", [](PrintMonInfo& r) { r.PrintFlags = 0x1F; }, kPrintFlags,
       "PORT OPEN\nDOCUMENT OPEN\nDOCUMENT CANCELLED\nWRITING TO PORT\nREADING FROM PORT\n"},
      {"printing", [](PrintMonInfo& r) { r.PrintFlags = 0x0A; }, kPrintFlags, "DOCUMENT OPEN\nWRITING TO PORT\n"},
      {"no print event", [](PrintMonInfo&) {}, kPrintEventField, "<NONE>"},
      {"print: opening", [](PrintMonInfo& r) { r.PrintEvent = 1; }, kPrintEventField, "OPENING PORT"},
      {"print: closing", [](PrintMonInfo& r) { r.PrintEvent = 2; }, kPrintEventField, "CLOSING PORT"},
      {"print: starting", [](PrintMonInfo& r) { r.PrintEvent = 3; }, kPrintEventField, "STARTING DOCUMENT"},
      {"print: ending", [](PrintMonInfo& r) { r.PrintEvent = 4; }, kPrintEventField, "ENDING DOCUMENT"},
      {"print: writing", [](PrintMonInfo& r) { r.PrintEvent = 5; }, kPrintEventField, "WRITING TO PORT"},
      {"print: reading", [](PrintMonInfo& r) { r.PrintEvent = 6; }, kPrintEventField, "READING FROM PORT"},
      {"print: getting data", [](PrintMonInfo& r) { r.PrintEvent = 7; }, kPrintEventField, "GETTING DATA FROM PORT"},
      {"unknown print event", [](PrintMonInfo& r) { r.PrintEvent = 8; }, kPrintEventField, "<INVALID>"},
      {"print event's age", [](PrintMonInfo& r) { r.PrintEvent = 5, r.PrintEventTick = kNow - 40; },
       kPrintEventDuration, "40 ms"},
      {"no print event, no duration", [](PrintMonInfo&) {}, kPrintEventDuration, "<INVALID>"},
      {"printed", [](PrintMonInfo& r) { r.DocumentsPrinted = 4000000000u; }, kPrintedDocuments, "4000000000"},
      {"write failures", [](PrintMonInfo& r) { r.WriteFailures = 3; }, kWriteFailures, "3"},
      {"cancelled", [](PrintMonInfo& r) { r.DocumentsCancelled = 2; }, kCancelledDocuments, "2"},
      {"registry entry", [](PrintMonInfo&) {}, kRegistryEntry, "...\\TREVALO-DRIVER\\TREVALO-PM-PRINT-MON-INFO"},
  };
  for (const Case& c : cases) {
    PrintMonInfo record = IdleRecord();
    c.change(record);
    // at() throws if the field is missing from the map, which ends the whole test, while a wrong
    // text is only noted under the row's name and the loop goes on.
    EXPECT_EQ(PrintMonInfoTexts(record).at(c.field), c.text) << c.what;
  }
}

// A stamp from before the counter wrapped is aged across the wrap, one
// millisecond short as every reader of stored stamps ages it.
TEST(PrintMonInfoTexts, AgesAcrossTheWrapOfTheCounter) {
  // The counter stands at 500, past its wrap. IdleRecord's remaining stamps lie at 997500, ahead
  // of this clock, but the fields checked here do not use them.
  platform::FakeTickCounter clock(500);
  PrintMonInfo record = IdleRecord();
  record.LastChangeTick = 0xFFFFF000;
  // A duration needs a code other than 0; without this line the field would read "<INVALID>"
  // instead of an age.
  record.PrintEvent = 5;
  record.PrintEventTick = 0xFFFFF000;
  const auto texts = PrintMonInfoTexts(record);
  // From 0xFFFFF000 to the wrap it is 4096 ms, and 500 more make 4596; the expected 4595 is the
  // one millisecond short.
  EXPECT_EQ(texts.at(kPrintEventDuration), "4595 ms");
  EXPECT_EQ(texts.at(kLastUpdate), "4 sec");
}

TEST(PrintMonInfoTexts, NoRecordOrNoTimeOfChangeShowsOnlyTheRegistryEntry) {
  platform::FakeTickCounter clock(kNow);
  // Given an owner and flags that would otherwise show texts, so the test proves they are
  // suppressed and not merely absent.
  PrintMonInfo busy = IdleRecord();
  busy.LockOwner = 1;
  busy.PrintFlags = 3;
  busy.LastChangeTick = 0xFFFFFFFF;
  for (const std::optional<PrintMonInfo>& record : {std::optional<PrintMonInfo>(), std::optional(busy)}) {
    const auto texts = PrintMonInfoTexts(record);
    // FieldId runs from 1002 to 1019, which makes 18. Without this check an empty or incomplete
    // map would pass the loop below unnoticed.
    EXPECT_EQ(texts.size(), 18u);
    for (const auto& [id, text] : texts) {
      // Counters and flag words are covered too, so a missing record cannot be mistaken for a
      // count of 0 or for no flags set.
      EXPECT_EQ(text, id == kRegistryEntry ? "...\\TREVALO-DRIVER\\TREVALO-PM-PRINT-MON-INFO" : "<INVALID>") << id;
    }
  }
}

}  // namespace
}  // namespace twl::pmi
