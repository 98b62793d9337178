// Model driver data: what a printer model's driver offers (paper bins,
// papers, defaults, the default private part of its device mode), read from
// the driver's data file, which the driver install puts into the
// printer-driver directory. The spooler answers device capabilities and
// builds default device modes from it.
//
// The format is this package's own: text in code page 1252, one statement
// per line (LF or CR LF), words separated by blanks or tabs, '#' starting a
// comment line, blank lines ignored, at most kMaxModelDataSize bytes.
//
//   model-data 1                          first statement: the format's version
//   driver-version <0..65535>             version of the private part (default 0)
//   resolution <1..32767>                 dots per inch (default 0: not given)
//   printable-width <1..32767>            dots the head prints across the
//                                         paper (default 0: not given, the
//                                         paper's width in dots is taken)
//   bin <number> "<name>"                 a paper bin; name at most 23 bytes
//   paper <number> "<name>" <width> <length>
//                                         a paper; name at most 63 bytes, size
//                                         in 0.1 mm (1..32767 each)
//   default-bin <number>                  a listed bin (default: the first)
//   default-paper <number>                a listed paper (default: the first)
//   private-devmode <hex> ...             bytes of the default private part
//                                         as pairs of hex digits, in groups
//                                         separated by blanks; may be repeated,
//                                         each line adding to the bytes (at most
//                                         kMaxPrivateDevModeSize in all)
//
// Numbers are decimal; bin and paper numbers are 1..32767 and unique within
// their kind; names are quoted, not empty, and hold no '"' or control
// character. Every other statement, and anything after a statement's last
// word but a comment, is an error. Example:
//
//   # Trevalo M37
//   model-data 1
//   printable-width 640
//   bin 15 "M37 DEFAULT"
//   paper 256 "M37: 80mm x 3000mm" 800 30000
//   private-devmode 18000000 FFFFFFFF 01000000 000000000000000000000000
//
// Pure parsing; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::spooler {

inline constexpr size_t kMaxModelDataSize = 1 << 20;
inline constexpr size_t kMaxPrivateDevModeSize = 4096;
inline constexpr size_t kMaxBinName = 23;
inline constexpr size_t kMaxPaperName = 63;

struct ModelBin {
  int16_t number = 0;
  std::string name;
};

struct ModelPaper {
  int16_t number = 0;
  std::string name;
  int16_t width = 0;   // 0.1 mm
  int16_t length = 0;  // 0.1 mm
};

struct ModelData {
  uint16_t driver_version = 0;
  int16_t resolution = 0;
  int16_t printable_width = 0;     // dots; 0 when not given
  std::vector<ModelBin> bins;      // in the file's order
  std::vector<ModelPaper> papers;  // in the file's order
  int16_t default_bin = 0;         // 0 when there is no bin
  int16_t default_paper = 0;       // 0 when there is no paper
  std::vector<uint8_t> private_devmode;

  const ModelBin* FindBin(int16_t number) const;
  const ModelPaper* FindPaper(int16_t number) const;
};

// The data of a file's text. Nothing, with kErrorInvalidData as the last error
// and, when `error` is not null, a message naming the line, for text that
// breaks the format.
std::optional<ModelData> ParseModelData(std::string_view text, std::string* error = nullptr);

// The data of a file. Nothing with kErrorFileNotFound (or another file error)
// when it cannot be read, kErrorInvalidData when it is larger than
// kMaxModelDataSize or breaks the format. A file read before and unchanged
// since (the same file on the disk, of the same size and last write) is not
// read again. Safe from any thread.
std::optional<ModelData> LoadModelData(const std::filesystem::path& file, std::string* error = nullptr);
// The same, always from the disk.
std::optional<ModelData> ReadModelData(const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace platform::spooler
