// The printer's configuration block as the printer itself uses it: the block
// it leaves the factory with, and the print defaults it reads from it.
// Plain functions; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/printer_model.h"

namespace twl::sim {

// The factory block of the edition (120 or 173 bytes) with a valid checksum.
std::vector<uint8_t> FactoryConfigurationBlock(Edition edition);

// True for a block of the edition's length whose checksum is right: the
// block an upload may replace the printer's with.
bool AcceptsConfigurationBlock(Edition edition, std::span<const uint8_t> block);

// Print speed (mm/s) and density (%) the printer starts each run with.
// `block` must have the edition's length.
uint16_t DefaultSpeedOf(Edition edition, std::span<const uint8_t> block);
int8_t DefaultDensityOf(Edition edition, std::span<const uint8_t> block);

}  // namespace twl::sim
