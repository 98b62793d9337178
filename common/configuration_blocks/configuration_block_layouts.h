// The printer's configuration block in its two forms: the 173-byte block of
// the QZ edition and the 120-byte block of the first edition. Both are wire
// records: the printer sends them as its configuration answer, takes them
// back with the configuration upload, and the tools keep them byte for byte
// in their state and data files. Every byte keeps its place, also the bytes
// no page edits (head, reserved area, unused bits), which go back to the
// printer as they came.
//
// The structs are packed views of those bytes (all fields little-endian and
// unaligned); the simulated printer reads its print defaults through the same
// offsets. Plain data and constexpr functions; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/checksum.h"
#include "common/little_endian.h"
#include "common/printer_command_language.h"

namespace twl::configuration {

inline constexpr size_t kQzBlockLength = pcl::kLengthConfigurationQz;                      // 173
inline constexpr size_t kFirstEditionBlockLength = pcl::kLengthConfigurationFirstEdition;  // 120

#pragma pack(push, 1)
struct QzConfigurationBlock {
  uint8_t head[4];                    // 01 00, then the block length as u16
  char customer_description[33];      // at most 32 characters and a NUL
  uint8_t customer_flags;
  uint8_t baud_rate_index;
  uint8_t parity_on;
  uint8_t parity_even;
  uint8_t data_bits;
  uint8_t stop_bits;
  uint8_t flow_control;
  uint8_t block_host;
  LeU16 default_print_speed;          // 0.1 mm/s
  int8_t default_print_density;       // percent
  uint8_t dot_history_level;
  uint8_t dot_history_factor;         // percent
  uint8_t multi_strobe_factor;
  LeU32 option_flags;
  LeU16 form_length;                  // 0.1 mm
  LeU16 mark_cut_offset;              // 0.1 mm
  LeU16 mark_length;                  // 0.1 mm
  uint8_t paper_park_position;
  LeU16 paper_feed_on_paper_load;     // 0.1 mm
  LeU16 sensor_word;
  LeU16 paper_removal_period;         // s
  LeU16 paper_end_detect_distance;    // 0.1 mm
  LeU16 paper_presentation_offset;    // 0.1 mm
  LeI16 mark_cut_correction;          // 0.1 mm
  LeI16 print_start_correction;       // 0.1 mm
  uint8_t mark_threshold_correction;
  LeU16 paper_load_speed;             // 0.1 mm/s
  LeU16 paper_reverse_speed;          // 0.1 mm/s
  LeU16 paper_advance_speed;          // 0.1 mm/s
  uint8_t paper_entry_sensor_current;
  uint8_t paper_exit_sensor_current;
  uint8_t presenter_exit_sensor_current;
  uint8_t pre_mark_validation_distance;   // 0.1 mm
  uint8_t post_mark_validation_distance;  // 0.1 mm
  uint8_t minimum_dynamic_entry_current;
  uint8_t maximum_dynamic_entry_current;
  uint8_t font_set;
  uint8_t character_set;
  uint8_t character_dimension;
  uint8_t character_encoding_mode;
  uint8_t code_page;
  LeU32 font_attributes;
  uint8_t character_spacing;          // dots
  uint8_t line_spacing;               // dots
  LeU16 left_margin;                  // 0.1 mm
  LeU16 paper_offset;                 // 0.1 mm
  LeU16 paper_width;                  // 0.1 mm, 0 = the printer's default
  uint8_t reserved[64];
  LeU16 checksum;                     // CRC-16/X-25 over bytes 0..170
};

struct FirstEditionConfigurationBlock {
  uint8_t head[4];                    // 01 00, then the block length as u16
  char serial_number[17];             // at most 16 characters and a NUL
  char part_number[17];
  uint8_t customer_flags;
  uint8_t baud_rate_index;
  uint8_t parity_on;
  uint8_t parity_even;
  uint8_t data_bits;
  uint8_t stop_bits;
  uint8_t flow_control;
  uint8_t block_host;
  uint8_t wide_character_set;
  LeU16 default_print_speed;          // 0.1 mm/s
  int8_t default_print_density;       // percent
  uint8_t dot_history_factor;         // percent
  uint8_t multi_strobe_factor;
  int8_t burn_time_corrections[11];   // us, one per 10 degrees from -30 to +70 C
  LeU32 option_flags;
  LeU32 form_length;                  // 0.001 mm
  LeU32 mark_cut_offset;              // 0.001 mm
  LeU16 mark_length;                  // 0.001 mm
  uint8_t park_position;
  LeU32 paper_feed_on_paper_load;     // 0.001 mm
  LeU16 sensor_word;
  LeU16 paper_removal_period;         // s
  LeU16 paper_end_detect_distance;    // 0.001 mm
  LeU32 paper_presentation_offset;    // 0.001 mm
  LeI16 mark_cut_correction;          // 0.001 mm
  LeI16 print_start_correction;       // 0.001 mm
  uint8_t mark_threshold_correction;
  LeU16 paper_load_speed;             // 0.1 mm/s
  LeU16 paper_reverse_speed;          // 0.1 mm/s
  LeU16 paper_advance_speed;          // 0.1 mm/s
  uint8_t paper_entry_sensor_current;
  uint8_t paper_exit_sensor_current;
  uint8_t presenter_exit_sensor_current;
  uint8_t pre_mark_validation_distance;   // 0.1 mm
  uint8_t post_mark_validation_distance;  // 0.1 mm
  uint8_t minimum_dynamic_entry_current;
  uint8_t maximum_dynamic_entry_current;
  uint8_t reserved[8];
  LeU16 checksum;                     // CRC-16/X-25 over bytes 0..117
};
#pragma pack(pop)

#define TWL_CFG_AT(record, field, offset) static_assert(offsetof(record, field) == (offset))
static_assert(sizeof(QzConfigurationBlock) == kQzBlockLength && alignof(QzConfigurationBlock) == 1);
TWL_CFG_AT(QzConfigurationBlock, customer_description, 4);
TWL_CFG_AT(QzConfigurationBlock, customer_flags, 37);
TWL_CFG_AT(QzConfigurationBlock, baud_rate_index, 38);
TWL_CFG_AT(QzConfigurationBlock, parity_on, 39);
TWL_CFG_AT(QzConfigurationBlock, block_host, 44);
TWL_CFG_AT(QzConfigurationBlock, default_print_speed, 45);
TWL_CFG_AT(QzConfigurationBlock, default_print_density, 47);
TWL_CFG_AT(QzConfigurationBlock, option_flags, 51);
TWL_CFG_AT(QzConfigurationBlock, form_length, 55);
TWL_CFG_AT(QzConfigurationBlock, paper_park_position, 61);
TWL_CFG_AT(QzConfigurationBlock, paper_feed_on_paper_load, 62);
TWL_CFG_AT(QzConfigurationBlock, sensor_word, 64);
TWL_CFG_AT(QzConfigurationBlock, mark_cut_correction, 72);
TWL_CFG_AT(QzConfigurationBlock, mark_threshold_correction, 76);
TWL_CFG_AT(QzConfigurationBlock, paper_load_speed, 77);
TWL_CFG_AT(QzConfigurationBlock, paper_entry_sensor_current, 83);
TWL_CFG_AT(QzConfigurationBlock, pre_mark_validation_distance, 86);
TWL_CFG_AT(QzConfigurationBlock, font_set, 90);
TWL_CFG_AT(QzConfigurationBlock, code_page, 94);
TWL_CFG_AT(QzConfigurationBlock, font_attributes, 95);
TWL_CFG_AT(QzConfigurationBlock, character_spacing, 99);
TWL_CFG_AT(QzConfigurationBlock, left_margin, 101);
TWL_CFG_AT(QzConfigurationBlock, paper_width, 105);
TWL_CFG_AT(QzConfigurationBlock, reserved, 107);
TWL_CFG_AT(QzConfigurationBlock, checksum, 171);

static_assert(sizeof(FirstEditionConfigurationBlock) == kFirstEditionBlockLength &&
              alignof(FirstEditionConfigurationBlock) == 1);
TWL_CFG_AT(FirstEditionConfigurationBlock, serial_number, 4);
TWL_CFG_AT(FirstEditionConfigurationBlock, part_number, 21);
TWL_CFG_AT(FirstEditionConfigurationBlock, customer_flags, 38);
TWL_CFG_AT(FirstEditionConfigurationBlock, wide_character_set, 46);
TWL_CFG_AT(FirstEditionConfigurationBlock, default_print_speed, 47);
TWL_CFG_AT(FirstEditionConfigurationBlock, default_print_density, 49);
TWL_CFG_AT(FirstEditionConfigurationBlock, burn_time_corrections, 52);
TWL_CFG_AT(FirstEditionConfigurationBlock, option_flags, 63);
TWL_CFG_AT(FirstEditionConfigurationBlock, form_length, 67);
TWL_CFG_AT(FirstEditionConfigurationBlock, mark_cut_offset, 71);
TWL_CFG_AT(FirstEditionConfigurationBlock, mark_length, 75);
TWL_CFG_AT(FirstEditionConfigurationBlock, park_position, 77);
TWL_CFG_AT(FirstEditionConfigurationBlock, paper_feed_on_paper_load, 78);
TWL_CFG_AT(FirstEditionConfigurationBlock, sensor_word, 82);
TWL_CFG_AT(FirstEditionConfigurationBlock, paper_end_detect_distance, 86);
TWL_CFG_AT(FirstEditionConfigurationBlock, paper_presentation_offset, 88);
TWL_CFG_AT(FirstEditionConfigurationBlock, print_start_correction, 94);
TWL_CFG_AT(FirstEditionConfigurationBlock, mark_threshold_correction, 96);
TWL_CFG_AT(FirstEditionConfigurationBlock, paper_load_speed, 97);
TWL_CFG_AT(FirstEditionConfigurationBlock, paper_advance_speed, 101);
TWL_CFG_AT(FirstEditionConfigurationBlock, paper_entry_sensor_current, 103);
TWL_CFG_AT(FirstEditionConfigurationBlock, maximum_dynamic_entry_current, 109);
TWL_CFG_AT(FirstEditionConfigurationBlock, reserved, 110);
TWL_CFG_AT(FirstEditionConfigurationBlock, checksum, 118);
#undef TWL_CFG_AT

// The checksum of a block of either length: CRC-16/X-25 over every byte but
// the last two, which hold it, low byte first. `block` holds at least 2 bytes.
constexpr uint16_t BlockChecksum(std::span<const uint8_t> block) { return Crc16X25(block.first(block.size() - 2)); }

constexpr uint16_t StoredChecksum(std::span<const uint8_t> block) {
  return static_cast<uint16_t>(block[block.size() - 2] | block[block.size() - 1] << 8);
}

constexpr bool ChecksumMatches(std::span<const uint8_t> block) {
  return block.size() >= 2 && BlockChecksum(block) == StoredChecksum(block);
}

// Stores the block's checksum into its last two bytes.
constexpr void SealBlock(std::span<uint8_t> block) {
  const uint16_t crc = BlockChecksum(block);
  block[block.size() - 2] = static_cast<uint8_t>(crc);
  block[block.size() - 1] = static_cast<uint8_t>(crc >> 8);
}

// The initial blocks of the tools, which are also the blocks a printer
// leaves the factory with, sealed.
std::array<uint8_t, kQzBlockLength> InitialQzBlock();
std::array<uint8_t, kFirstEditionBlockLength> InitialFirstEditionBlock();

}  // namespace twl::configuration
