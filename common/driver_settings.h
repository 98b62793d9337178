// The printer's settings record (`DriverSettings`, stored as printer data),
// the page-dump switch record of the rendering plug-in (`DebugSettings`, built
// from the driver's INI file only) and the names under which both are kept.
//
// Both records are byte-exact: packed, little-endian, the same in 32-bit and
// 64-bit builds, since the stored value is read by every module of a printer.
// Plain data and constants; safe from any thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace twl {

static_assert(std::endian::native == std::endian::little, "the stored records are little-endian");

// Printer-data key under which every shared record of a printer is stored as a binary value.
inline constexpr std::string_view kDriverDataKey = "TREVALO-DRIVER";
// Value name of the settings record under that key.
inline constexpr std::string_view kSettingsValueName = "TREVALO-SETTINGS";

inline constexpr uint32_t kDriverSettingsSize = 776;
inline constexpr uint8_t kDriverSettingsVersion = 1;
inline constexpr uint32_t kDebugSettingsSize = 27;
inline constexpr uint8_t kDebugSettingsVersion = 1;

// Capacities of the text fields, terminator included.
inline constexpr size_t kEscapeCmdCapacity = 201;
inline constexpr size_t kLoggingDirectoryCapacity = 260;

// Values of `Gsc2MonRenderEngine`; the three levels arrays are indexed by them.
enum RenderEngine : int32_t {
  kRenderCorrection = 0,
  kRenderRandomized = 1,
  kRenderFormRendering = 2,
};

// Values of the cutter-control fields (the same as the end-of-print command's).
// At document end, kCutterAsAtPageEnd defers to `CutterControlEndOfPage`.
enum CutterControl : uint8_t {
  kCutterNone = 0,
  kCutterAsAtPageEnd = 0,
  kCutterPartial = 1,
  kCutterFull = 2,
};

#pragma pack(push, 1)
struct DriverSettings {
  uint32_t Size;     // kDriverSettingsSize
  uint8_t Version;   // kDriverSettingsVersion
  int32_t PrintDensity;  // percent, negative = lighter
  uint16_t PrintSpeed;   // mm/s
  int32_t Rgb2GscRedAdjustment;
  int32_t Rgb2GscGreenAdjustment;
  int32_t Rgb2GscBlueAdjustment;
  int32_t Gsc2MonRenderEngine;     // RenderEngine
  uint16_t Gsc2MonBlackLevel[3];   // per render engine
  uint16_t Gsc2MonWhiteLevel[3];
  int32_t Gsc2MonBrightness[3];
  int32_t Gsc2MonContrast[3];
  int32_t RemoveTrailingBlanks;
  int32_t MaxPaperLengthEnabled;
  uint16_t MaxPaperLength;                  // dot lines
  char PrePrintEscapeCmd[kEscapeCmdCapacity];   // coded command text, NUL-terminated
  char PostPrintEscapeCmd[kEscapeCmdCapacity];  // coded command text, NUL-terminated
  uint32_t ReducedFormLengthEnabled;
  uint16_t ReducedFormLength;               // dot lines
  uint8_t CutterControlEndOfPage;           // CutterControl
  uint8_t CutterControlEndOfDocument;       // CutterControl
  uint8_t Reserved[2];                      // nobody reads or sets them
  uint8_t InitiateFormFeed;
  uint8_t BundleCapacity;
  uint8_t PresentationTimeout;              // seconds
  int32_t DataLogging;                      // the print monitor writes a port log
  int32_t DataLoggingIoOnly;                // the log holds only the traffic lines
  char DataLoggingDirectory[kLoggingDirectoryCapacity];  // NUL-terminated
  uint16_t MaxDataSize;                     // KB per hex dump, 0 = no limit
  uint16_t MaxLoggingTime;                  // days of log retention, 0 = endless
  uint8_t Zero[16];
};

struct DebugSettings {
  uint32_t Size;    // kDebugSettingsSize
  uint8_t Version;  // kDebugSettingsVersion
  int32_t DumpRgbImage;
  int32_t DumpGscImage;
  int32_t DumpMonImage;
  uint8_t Zero[10];
};
#pragma pack(pop)

static_assert(sizeof(DriverSettings) == kDriverSettingsSize);
static_assert(offsetof(DriverSettings, Size) == 0);
static_assert(offsetof(DriverSettings, Version) == 4);
static_assert(offsetof(DriverSettings, PrintDensity) == 5);
static_assert(offsetof(DriverSettings, PrintSpeed) == 9);
static_assert(offsetof(DriverSettings, Rgb2GscRedAdjustment) == 11);
static_assert(offsetof(DriverSettings, Rgb2GscGreenAdjustment) == 15);
static_assert(offsetof(DriverSettings, Rgb2GscBlueAdjustment) == 19);
static_assert(offsetof(DriverSettings, Gsc2MonRenderEngine) == 23);
static_assert(offsetof(DriverSettings, Gsc2MonBlackLevel) == 27);
static_assert(offsetof(DriverSettings, Gsc2MonWhiteLevel) == 33);
static_assert(offsetof(DriverSettings, Gsc2MonBrightness) == 39);
static_assert(offsetof(DriverSettings, Gsc2MonContrast) == 51);
static_assert(offsetof(DriverSettings, RemoveTrailingBlanks) == 63);
static_assert(offsetof(DriverSettings, MaxPaperLengthEnabled) == 67);
static_assert(offsetof(DriverSettings, MaxPaperLength) == 71);
static_assert(offsetof(DriverSettings, PrePrintEscapeCmd) == 73);
static_assert(offsetof(DriverSettings, PostPrintEscapeCmd) == 274);
static_assert(offsetof(DriverSettings, ReducedFormLengthEnabled) == 475);
static_assert(offsetof(DriverSettings, ReducedFormLength) == 479);
static_assert(offsetof(DriverSettings, CutterControlEndOfPage) == 481);
static_assert(offsetof(DriverSettings, CutterControlEndOfDocument) == 482);
static_assert(offsetof(DriverSettings, Reserved) == 483);
static_assert(offsetof(DriverSettings, InitiateFormFeed) == 485);
static_assert(offsetof(DriverSettings, BundleCapacity) == 486);
static_assert(offsetof(DriverSettings, PresentationTimeout) == 487);
static_assert(offsetof(DriverSettings, DataLogging) == 488);
static_assert(offsetof(DriverSettings, DataLoggingIoOnly) == 492);
static_assert(offsetof(DriverSettings, DataLoggingDirectory) == 496);
static_assert(offsetof(DriverSettings, MaxDataSize) == 756);
static_assert(offsetof(DriverSettings, MaxLoggingTime) == 758);
static_assert(offsetof(DriverSettings, Zero) == 760);

static_assert(sizeof(DebugSettings) == kDebugSettingsSize);
static_assert(offsetof(DebugSettings, Size) == 0);
static_assert(offsetof(DebugSettings, Version) == 4);
static_assert(offsetof(DebugSettings, DumpRgbImage) == 5);
static_assert(offsetof(DebugSettings, DumpGscImage) == 9);
static_assert(offsetof(DebugSettings, DumpMonImage) == 13);
static_assert(offsetof(DebugSettings, Zero) == 17);

// The driver's INI file: sections and the keys outside `DefaultSettings`.
inline constexpr std::string_view kIniSectionAction = "Action";
inline constexpr std::string_view kIniSectionDebug = "Debug";
inline constexpr std::string_view kIniSectionDefaultSettings = "DefaultSettings";
inline constexpr std::string_view kIniKeyUseDefaultSettings = "UseDefaultSettings";
inline constexpr std::string_view kIniKeyDumpRgbImage = "DumpRgbImage";
inline constexpr std::string_view kIniKeyDumpGscImage = "DumpGscImage";
inline constexpr std::string_view kIniKeyDumpMonImage = "DumpMonImage";

// One key of the `DefaultSettings` section: the field it fills and the value
// it takes when the key is absent. Texts default to empty.
struct SettingsIniKey {
  enum class Kind : uint8_t { kInt32, kUInt32, kUInt16, kUInt8, kText };
  std::string_view name;
  size_t offset;
  Kind kind;
  int32_t default_value;
};

// Every key of `DefaultSettings`, in record order: the fields from
// `PrintDensity` to `PresentationTimeout`. The logging fields have no key.
inline constexpr SettingsIniKey kDefaultSettingsKeys[] = {
    {"PrintDensity", 5, SettingsIniKey::Kind::kInt32, 0},
    {"PrintSpeed", 9, SettingsIniKey::Kind::kUInt16, 130},
    {"Rgb2GscRedAdjustment", 11, SettingsIniKey::Kind::kInt32, 0},
    {"Rgb2GscGreenAdjustment", 15, SettingsIniKey::Kind::kInt32, 0},
    {"Rgb2GscBlueAdjustment", 19, SettingsIniKey::Kind::kInt32, 0},
    {"Gsc2MonRenderEngine", 23, SettingsIniKey::Kind::kInt32, 0},
    {"Gsc2MonBlackLevel-0", 27, SettingsIniKey::Kind::kUInt16, 90},
    {"Gsc2MonBlackLevel-1", 29, SettingsIniKey::Kind::kUInt16, 80},
    {"Gsc2MonBlackLevel-2", 31, SettingsIniKey::Kind::kUInt16, 50},
    {"Gsc2MonWhiteLevel-0", 33, SettingsIniKey::Kind::kUInt16, 10},
    {"Gsc2MonWhiteLevel-1", 35, SettingsIniKey::Kind::kUInt16, 0},
    {"Gsc2MonWhiteLevel-2", 37, SettingsIniKey::Kind::kUInt16, 0},
    {"Gsc2MonBrightness-0", 39, SettingsIniKey::Kind::kInt32, 0},
    {"Gsc2MonBrightness-1", 43, SettingsIniKey::Kind::kInt32, -20},
    {"Gsc2MonBrightness-2", 47, SettingsIniKey::Kind::kInt32, 0},
    {"Gsc2MonContrast-0", 51, SettingsIniKey::Kind::kInt32, 0},
    {"Gsc2MonContrast-1", 55, SettingsIniKey::Kind::kInt32, 0},
    {"Gsc2MonContrast-2", 59, SettingsIniKey::Kind::kInt32, 0},
    {"RemoveTrailingBlanks", 63, SettingsIniKey::Kind::kInt32, 0},
    {"MaxPaperLengthEnabled", 67, SettingsIniKey::Kind::kInt32, 0},
    {"MaxPaperLength", 71, SettingsIniKey::Kind::kUInt16, 0},
    {"PrePrintEscapeCmd", 73, SettingsIniKey::Kind::kText, 0},
    {"PostPrintEscapeCmd", 274, SettingsIniKey::Kind::kText, 0},
    {"ReducedFormLengthEnabled", 475, SettingsIniKey::Kind::kUInt32, 0},
    {"ReducedFormLength", 479, SettingsIniKey::Kind::kUInt16, 0},
    {"CutterControlEndOfPage", 481, SettingsIniKey::Kind::kUInt8, 0},
    {"CutterControlEndOfDocument", 482, SettingsIniKey::Kind::kUInt8, 0},
    {"InitiateFormFeed", 485, SettingsIniKey::Kind::kUInt8, 0},
    {"BundleCapacity", 486, SettingsIniKey::Kind::kUInt8, 0},
    {"PresentationTimeout", 487, SettingsIniKey::Kind::kUInt8, 30},
};

// The text keys take at most this many characters from the INI file.
inline constexpr size_t kIniTextMaxCharacters = 200;

}  // namespace twl
