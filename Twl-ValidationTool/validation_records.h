// The validation tool's byte layouts: the ValidationRecord it edits (kept in
// its profile inside the tool state and in its data files), and the
// ValidationUploadData of the "TICKET-VALIDATION" block of an upload file.
// Little-endian, packed. Plain layouts; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/little_endian.h"
#include "toolkit/upload_builder/tool_state.h"

namespace twl::validation_tool {

inline constexpr size_t kValidationEntries = 16;
inline constexpr size_t kUploadEntries = 32;
inline constexpr uint32_t kValidationFormatTag = 0x78C134BE;

// Flag bits of an entry; the bits between are kept as they are.
inline constexpr uint8_t kFlagDoubleWidth = 0x01;
inline constexpr uint8_t kFlagDoubleHeight = 0x02;
inline constexpr uint8_t kRotationShift = 4;
inline constexpr uint8_t kRotationMask = 0x30;
inline constexpr uint8_t kFlagCentre = 0x80;

#pragma pack(push, 1)

struct ValidationEntry {
  uint8_t availability;  // 0 "NOT USED", 1 "VALIDATION BY PRINTING AN IMAGE"
  uint8_t image_number;
  LeU16 y_offset;        // 0.1 mm, 0 to 5000
  LeU16 x_offset;        // 0.1 mm, 0 to 5000
  uint8_t flags;
  uint8_t sensor_voltage;  // 0.1 V, 0 to 50
  uint8_t zero[32];
};

// `ValidationRecord`: 673 bytes.
struct ValidationRecord {
  int8_t top_of_ticket_correction;  // 0.1 mm, -30 to 30
  uint8_t zero[32];
  ValidationEntry entries[kValidationEntries];
};

// The tool state: 1209 bytes.
struct ValidationToolState {
  char data_path[builder::kPathField];
  char upload_path[builder::kPathField];
  ValidationRecord record;
  uint8_t zero[16];
};

struct ValidationUploadEntry {
  LeU16 entry_length;  // 48
  LeU32 reserved;      // 0
  uint8_t available;   // 1 for an available entry of the record
  uint8_t image_number;
  uint8_t zero1;
  LeU16 x_offset;
  LeU16 y_offset;
  uint8_t flags;
  uint8_t sensor_voltage;
  uint8_t zero2[33];
};

// `ValidationUploadData`: 1581 bytes, the data of the block.
struct ValidationUploadData {
  LeU16 header_length;      // 45
  LeU32 entry_area_length;  // 1536
  LeU32 format_tag;         // kValidationFormatTag
  int8_t top_of_ticket_correction;
  uint8_t number_of_entries;  // 32
  uint8_t zero[33];
  ValidationUploadEntry entries[kUploadEntries];
};

#pragma pack(pop)

static_assert(sizeof(ValidationEntry) == 40 && alignof(ValidationEntry) == 1);
static_assert(offsetof(ValidationEntry, y_offset) == 2);
static_assert(offsetof(ValidationEntry, x_offset) == 4);
static_assert(offsetof(ValidationEntry, flags) == 6);
static_assert(offsetof(ValidationEntry, sensor_voltage) == 7);
static_assert(offsetof(ValidationEntry, zero) == 8);

static_assert(sizeof(ValidationRecord) == 673 && alignof(ValidationRecord) == 1);
static_assert(offsetof(ValidationRecord, entries) == 33);

static_assert(sizeof(ValidationToolState) == 1209 && alignof(ValidationToolState) == 1);
static_assert(offsetof(ValidationToolState, upload_path) == 260);
static_assert(offsetof(ValidationToolState, record) == 520);
static_assert(offsetof(ValidationToolState, zero) == 1193);

static_assert(sizeof(ValidationUploadEntry) == 48 && alignof(ValidationUploadEntry) == 1);
static_assert(offsetof(ValidationUploadEntry, available) == 6);
static_assert(offsetof(ValidationUploadEntry, image_number) == 7);
static_assert(offsetof(ValidationUploadEntry, x_offset) == 9);
static_assert(offsetof(ValidationUploadEntry, y_offset) == 11);
static_assert(offsetof(ValidationUploadEntry, flags) == 13);
static_assert(offsetof(ValidationUploadEntry, sensor_voltage) == 14);
static_assert(offsetof(ValidationUploadEntry, zero2) == 15);

static_assert(sizeof(ValidationUploadData) == 1581 && alignof(ValidationUploadData) == 1);
static_assert(offsetof(ValidationUploadData, top_of_ticket_correction) == 10);
static_assert(offsetof(ValidationUploadData, number_of_entries) == 11);
static_assert(offsetof(ValidationUploadData, entries) == 45);

}  // namespace twl::validation_tool
