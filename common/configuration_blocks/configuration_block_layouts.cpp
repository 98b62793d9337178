/*
 * Builds the sealed initial block of each edition: an all-zero struct gets its head and its
 * non-zero defaults, is copied into a byte array, and has its checksum computed last.
 */
#include "common/configuration_blocks/configuration_block_layouts.h"

#include <cstring>

namespace twl::configuration {
namespace {

template <typename Block>
void SetHead(Block& block, size_t length) {
  block.head[0] = 0x01;
  block.head[1] = 0x00;
  // Low byte first: 173 gives AD 00 and 120 gives 78 00.
  block.head[2] = static_cast<uint8_t>(length);
  block.head[3] = static_cast<uint8_t>(length >> 8);
}

template <typename Block>
std::array<uint8_t, sizeof(Block)> Sealed(const Block& block) {
  // Left uninitialised because the copy fills every byte. SealBlock then overwrites the last two,
  // so it must come after the copy.
  std::array<uint8_t, sizeof(Block)> bytes;
  std::memcpy(bytes.data(), &block, sizeof block);
  SealBlock(bytes);
  return bytes;
}

}  // namespace

std::array<uint8_t, kQzBlockLength> InitialQzBlock() {
  QzConfigurationBlock block{};
  SetHead(block, kQzBlockLength);
  block.baud_rate_index = 5;  // 115200
  block.parity_even = 1;
  block.data_bits = 1;
  block.flow_control = 1;  // hardware
  block.default_print_speed.set(1300);
  block.paper_load_speed.set(700);
  block.paper_reverse_speed.set(1000);
  block.paper_advance_speed.set(1300);
  block.character_dimension = 1;  // 12 x 24
  return Sealed(block);
}

std::array<uint8_t, kFirstEditionBlockLength> InitialFirstEditionBlock() {
  FirstEditionConfigurationBlock block{};
  SetHead(block, kFirstEditionBlockLength);
  block.baud_rate_index = 5;
  block.parity_even = 1;
  block.data_bits = 1;
  block.flow_control = 1;
  block.default_print_speed.set(1300);
  block.paper_load_speed.set(700);
  block.paper_reverse_speed.set(1000);
  block.paper_advance_speed.set(1300);
  return Sealed(block);
}

}  // namespace twl::configuration
