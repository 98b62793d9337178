#include "sim/configuration_block.h"

#include "sim/byte_fields.h"
#include "sim/record_layouts.h"

namespace twl::sim {
namespace cfg = layout::configuration;

std::vector<uint8_t> FactoryConfigurationBlock(Edition edition) {
  const size_t length = ConfigurationBlockLength(edition);
  std::vector<uint8_t> block(length, 0);
  block[cfg::kHead] = 0x01;
  PutU16(block, cfg::kHead + 2, static_cast<uint16_t>(length));
  if (edition == Edition::kQz) {
    block[cfg::qz::kBaudRateIndex] = 5;  // 115200
    block[cfg::qz::kParityEven] = 1;
    block[cfg::qz::kDataBits] = 1;
    block[cfg::qz::kFlowControl] = 1;  // hardware
    PutU16(block, cfg::qz::kDefaultSpeed, 1300);
    PutU16(block, cfg::qz::kPaperLoadSpeed, 700);
    PutU16(block, cfg::qz::kPaperReverseSpeed, 1000);
    PutU16(block, cfg::qz::kPaperAdvanceSpeed, 1300);
    block[cfg::qz::kCharacterDimension] = 1;  // 12 x 24
    PutU16(block, cfg::qz::kChecksum, Crc16X25(std::span(block).first(cfg::qz::kChecksum)));
  } else {
    block[cfg::first::kBaudRateIndex] = 5;
    block[cfg::first::kParityEven] = 1;
    block[cfg::first::kDataBits] = 1;
    block[cfg::first::kFlowControl] = 1;
    PutU16(block, cfg::first::kDefaultSpeed, 1300);
    PutU16(block, cfg::first::kPaperLoadSpeed, 700);
    PutU16(block, cfg::first::kPaperReverseSpeed, 1000);
    PutU16(block, cfg::first::kPaperAdvanceSpeed, 1300);
    PutU16(block, cfg::first::kChecksum, Crc16X25(std::span(block).first(cfg::first::kChecksum)));
  }
  return block;
}

uint16_t DefaultSpeedOf(Edition edition, std::span<const uint8_t> block) {
  const size_t offset = edition == Edition::kQz ? cfg::qz::kDefaultSpeed : cfg::first::kDefaultSpeed;
  return static_cast<uint16_t>(GetU16(block, offset) / 10);
}

int8_t DefaultDensityOf(Edition edition, std::span<const uint8_t> block) {
  const size_t offset = edition == Edition::kQz ? cfg::qz::kDefaultDensity : cfg::first::kDefaultDensity;
  return static_cast<int8_t>(block[offset]);
}

}  // namespace twl::sim
