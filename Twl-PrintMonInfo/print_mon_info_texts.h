// What the print-monitor information tool shows of a monitor state record
// (common/print_mon_info.h): the text of each value field by control id.
// Ages are taken against the machine's tick counter with the tool box's
// Twl_Tb_Lt_GetAgeMs, the way every reader of stored stamps ages them.
//
// Pure functions apart from reading the tick counter; safe from any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/print_mon_info.h"

namespace twl::pmi {

// The value fields of the main dialog.
enum FieldId : int {
  kRegistryEntry = 1002,
  kLockOwnerField = 1003,
  kLockDuration = 1004,
  kSdkFlags = 1005,
  kPluginCall = 1006,
  kPluginCallDuration = 1007,
  kPrintFlags = 1008,
  kPrintEventField = 1009,
  kPrintEventDuration = 1010,
  kLastUpdate = 1011,
  kIoFlags = 1012,
  kIoEventField = 1013,
  kIoEventDuration = 1014,
  kWriteFailures = 1015,
  kCancelledDocuments = 1016,
  kPrintedDocuments = 1017,
  kPluginFlags = 1018,
  kInquiryFlags = 1019,
};

inline constexpr std::string_view kInvalidText = "<INVALID>";

// Every value field's text for `record` (nothing: no record could be read,
// or it is not a record of this version). A field is "<INVALID>" without a
// record, when the record's time of last change has all bits set, for a
// code its table does not know, and for a duration while its code is 0.
std::map<int, std::string> PrintMonInfoTexts(const std::optional<PrintMonInfo>& record);

}  // namespace twl::pmi
