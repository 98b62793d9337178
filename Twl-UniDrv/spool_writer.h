// Where the page command stream goes: the core driver's spool-write service
// for one device. The rendering plug-in object implements it over the
// service interface; tests and benchmarks collect the bytes in memory.
// An implementation is used from the one thread that renders the device.
#pragma once

#include <cstdint>
#include <span>

namespace twl::unidrv {

class SpoolWriter {
 public:
  virtual ~SpoolWriter() = default;
  // Hands `bytes` to the spool data as one write. True when every byte was taken.
  virtual bool Write(std::span<const uint8_t> bytes) = 0;
};

}  // namespace twl::unidrv
