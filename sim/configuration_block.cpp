/*
 * Builds, checks and reads configuration blocks as raw bytes whose last two hold a CRC-16 of all
 * the bytes before them. The edition selects a layout struct, and offsetof gives the field
 * positions in it. The readers of speed and density make no length check of their own, so a block
 * has to pass AcceptsConfigurationBlock first.
 */
#include "sim/configuration_block.h"

#include "common/configuration_blocks/configuration_block_layouts.h"
#include "sim/byte_fields.h"

namespace twl::sim {
namespace cfg = configuration;

namespace {

// The printer checks with its own CRC code (byte_fields.h), so that a fault in
// the package's cannot hide behind the same fault here.
bool SealedByPrinter(std::span<const uint8_t> block) {
  // The size test comes first because size() - 2 is unsigned and would wrap for a shorter block.
  return block.size() >= 2 && Crc16X25(block.first(block.size() - 2)) == GetU16(block, block.size() - 2);
}

size_t SpeedOffset(Edition edition) {
  return edition == Edition::kQz ? offsetof(cfg::QzConfigurationBlock, default_print_speed)
                                 : offsetof(cfg::FirstEditionConfigurationBlock, default_print_speed);
}

size_t DensityOffset(Edition edition) {
  return edition == Edition::kQz ? offsetof(cfg::QzConfigurationBlock, default_print_density)
                                 : offsetof(cfg::FirstEditionConfigurationBlock, default_print_density);
}

}  // namespace

std::vector<uint8_t> FactoryConfigurationBlock(Edition edition) {
  std::vector<uint8_t> block;
  if (edition == Edition::kQz) {
    const auto initial = cfg::InitialQzBlock();
    block.assign(initial.begin(), initial.end());
  } else {
    const auto initial = cfg::InitialFirstEditionBlock();
    block.assign(initial.begin(), initial.end());
  }
  PutU16(block, block.size() - 2, Crc16X25(std::span(block).first(block.size() - 2)));
  return block;
}

bool AcceptsConfigurationBlock(Edition edition, std::span<const uint8_t> block) {
  return block.size() == ConfigurationBlockLength(edition) && SealedByPrinter(block);
}

uint16_t DefaultSpeedOf(Edition edition, std::span<const uint8_t> block) {
  // The block holds ten times the speed: 1500 gives 150 mm/s, and so does 1505, as the division
  // drops the remainder.
  return static_cast<uint16_t>(GetU16(block, SpeedOffset(edition)) / 10);
}

int8_t DefaultDensityOf(Edition edition, std::span<const uint8_t> block) {
  // The byte is read as two's complement, so 0xF6 is -10 %.
  return static_cast<int8_t>(block[DensityOffset(edition)]);
}

}  // namespace twl::sim
