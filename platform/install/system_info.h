// What the machine tells a program about itself: the processor architecture
// of the system (not of the program) and the system's version as programs
// see it. A setup program chooses its build and its way of removing driver
// packages by them.
//
// The machine root describes the machine it stands for in the text file
// `config/system`, read afresh on every call (so a test can describe another
// machine):
//
//   # lines "key = value"; '#' starts a comment
//   processor-architecture = x86      AMD64, x86, ARM64 or IA64
//   version = 5.1                     major.minor
//
// A missing file or key gives the host's architecture (AMD64 on x86-64) and
// version 6.2, what the system reports to programs that declare no newer
// system in their manifest. A value that is not one of these is ignored.
// Safe from any thread.
#pragma once

#include <cstdint>

namespace platform::install {

// The system's processor architecture numbers.
enum class ProcessorArchitecture : uint16_t {
  kIntel = 0,  // x86
  kIa64 = 6,
  kAmd64 = 9,  // x64
  kArm64 = 12,
  kUnknown = 0xFFFF,
};

struct SystemVersion {
  uint32_t major = 6;
  uint32_t minor = 2;
};

ProcessorArchitecture NativeProcessorArchitecture();

SystemVersion GetSystemVersion();

}  // namespace platform::install
