// The configuration block as the configuration tools show it: every page
// control that edits a field of the block (edit texts and list selections),
// and the two conversions between the block and those controls. A tool's
// dialog copies its controls into a ConfigurationForm and back; the rules of
// both conversions (scaling, clamping, list values, bits under masks, what a
// list without a selection writes) live here, as one table of fields per
// edition, so tests drive them without a dialog.
//
// Plain data and functions; the tables are constant. Safe from any thread as
// long as each form and block is used by one thread at a time.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace twl::configuration {

enum class Edition { kQz, kFirst };

// The tab pages of the two tools, in tab order.
namespace qz_page {
enum : uint8_t { kPrinterInfo, kPrinterSettings, kPrintSettings, kControlSettings, kPaperSettings, kFormSettings,
                 kFontSettings, kSensorSettings, kToolSettings, kCount };
}
namespace first_page {
enum : uint8_t { kPrinterInfo, kPrinterSettings, kControlSettings1, kControlSettings2, kPaperSettings, kPrintSettings,
                 kSensorSettings, kToolSettings, kCount };
}

// One entry of a drop-down list: its text (with the "*" of the default entry)
// and the value it stands for.
struct ListEntry {
  std::string text;
  int32_t value;
};
using ConfigurationList = std::vector<ListEntry>;

// A page control: the tab page's index in the tool and the control id (ids
// repeat across pages).
struct ControlKey {
  uint8_t page;
  uint16_t control;
  auto operator<=>(const ControlKey&) const = default;
};

// What a control holds: the text of an edit, or the selected entry of a list
// (-1 for none).
struct ControlValue {
  std::string text;
  int selection = -1;
};

using ConfigurationForm = std::map<ControlKey, ControlValue>;

enum class FieldKind : uint8_t {
  kText,         // NUL-terminated text of at most `limit` characters
  kLength,       // millimetre edit, stored times `scale`
  kSpeed,        // whole mm/s edit, stored times 10, clamped to minimum..maximum
  kWholeNumber,  // unsigned edit capped at `maximum` (or 0 beyond it, see wrap_to_zero)
  kBurnTime,     // signed microseconds, -125..+125
  kList,         // the value of the selected entry
  kParity,       // one list over two bytes: parity on, parity even
  kDataBits,     // one list entry that always writes 1
  kFlag,         // one bit of a word, set by the entry `set_by`
  kBitArea,      // the list index under `mask`
};

// How a list shows a stored value.
enum class ListDecode : uint8_t {
  kMatchOrNone,       // the entry of the value, else no selection
  kMatchOrLast,       // the entry of the value, the last one beyond the list
  kMatchOrFirst,      // the entry of the value, else the first one
  kMatchOrKeep,       // the entry of the value, else the selection stays
  kDensity,           // (value + 100) / 5, truncating
  kDotHistoryFactor,  // (value + 4) / 5, capped at the last entry
};

// What a list (or flag, or bit area) without a selection writes.
enum class NoSelection : uint8_t { kKeep, kWriteZero, kWrite255, kWriteLast, kSetBits, kClearBits };

enum class LengthFormat : uint8_t {
  kUnsigned,    // "%05.1lf mm"
  kSigned,      // "%+05.1lf mm"
  kValidation,  // "%04.1lf mm"
};

struct ConfigurationField {
  ControlKey key;
  FieldKind kind;
  uint16_t offset;
  uint8_t width = 1;  // bytes of the stored field (or of the word of a flag or area)
  bool is_signed = false;
  // kText: characters; kWholeNumber: the cap.
  uint32_t limit = 0;
  // kLength: the stored unit per mm, the range an entry is clamped to and the
  // range a stored value is shown in, in tenths of a millimetre.
  uint32_t scale = 0;
  int32_t edit_minimum = 0, edit_maximum = 0;
  int32_t display_minimum = 0, display_maximum = 0;
  LengthFormat format = LengthFormat::kUnsigned;
  // kSpeed: stored range (0.1 mm/s).
  uint32_t minimum = 0, maximum = 0;
  // kWholeNumber: a value above the cap is written as 0 rather than the cap.
  bool wrap_to_zero = false;
  // Lists, flags and areas.
  const ConfigurationList& (*list)() = nullptr;
  ListDecode decode = ListDecode::kMatchOrNone;
  NoSelection none = NoSelection::kKeep;
  uint32_t mask = 0;
  uint8_t set_by = 1;
  // A field that is shown but never written back (it keeps what came in).
  bool shown_only = false;
  // kWholeNumber: the unit shown behind the number (" s", " dots").
  std::string_view unit = {};
  // The edit's label, named when an entry is refused.
  std::string_view label = {};
};

struct EditionLayout {
  Edition edition;
  size_t block_length;
  uint16_t option_word_offset;
  std::span<const ConfigurationField> fields;
};

const EditionLayout& LayoutOf(Edition edition);

// An entry the encoding would have to wrap or cut to store: the field keeps
// its value and the tool shows `message`.
struct FieldRefusal {
  ControlKey key;
  std::string message;
};

// Writes every field of the form into `block` (the edition's length) in
// place, the option word cleared first and the checksum last. Bytes no field
// covers keep what they held. Returns the entries it refused.
std::vector<FieldRefusal> EncodeConfigurationBlock(Edition edition, const ConfigurationForm& form,
                                                   std::span<uint8_t> block);

// Sets every control of `form` from `block`; writes the NUL behind each text
// field into the block and nothing else. Current lists whose stored value
// matches no entry keep the selection the form had.
void DecodeConfigurationBlock(Edition edition, std::span<uint8_t> block, ConfigurationForm& form);

// ---- The lists, for the pages that fill their drop-down lists -------------
const ConfigurationList& DisabledDefaultList();  // "DISABLED*", "ENABLED"
const ConfigurationList& EnabledDefaultList();   // "DISABLED", "ENABLED*"
const ConfigurationList& CustomerFlagsList();
const ConfigurationList& BaudRateList();
const ConfigurationList& ParityList();
const ConfigurationList& DataBitsList();
const ConfigurationList& StopBitsList();
const ConfigurationList& FlowControlList();
const ConfigurationList& BlockHostList();
const ConfigurationList& DensityList();
const ConfigurationList& DotHistoryLevelList();
const ConfigurationList& DotHistoryFactorList();
const ConfigurationList& MultiStrobeList();
const ConfigurationList& ParkPositionList();
const ConfigurationList& MarkThresholdList();
const ConfigurationList& SensorKindList();
const ConfigurationList& SignalLevelList();
const ConfigurationList& EntryCurrentList();          // list A
const ConfigurationList& MinimumEntryCurrentList();   // list B
const ConfigurationList& MaximumEntryCurrentList();   // list C
const ConfigurationList& ExitCurrentList();           // list D
const ConfigurationList& FontSetList();
const ConfigurationList& CharacterSetList();
const ConfigurationList& CharacterDimensionList();
const ConfigurationList& EncodingModeList();
const ConfigurationList& CodePageList();
const ConfigurationList& MagnificationList();
const ConfigurationList& UnderliningList();
const ConfigurationList& WideCharacterSetList();

// The burn-time labels of the first edition's print page, in block order.
std::span<const std::string_view> BurnTimeLabels();

}  // namespace twl::configuration
