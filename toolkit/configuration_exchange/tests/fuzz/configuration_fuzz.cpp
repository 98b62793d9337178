// The configuration block's outside inputs fed with arbitrary bytes: a block
// as a printer (or a data file) may send it, through the pages and back; a
// data file's text; the printer's answers to the request and the upload.
// The first input byte picks which. Whatever the bytes, nothing may read or
// write outside the block, an encoded block is sealed and keeps the bytes no
// page owns, a second round through the pages changes nothing more, and a
// job reports success only for a whole, valid answer.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "common/configuration_blocks/configuration_block_layouts.h"
#include "common/configuration_blocks/configuration_form.h"
#include "toolkit/configuration_exchange/configuration_data_file.h"
#include "toolkit/configuration_exchange/configuration_exchange.h"
#include "toolkit/configuration_exchange/tests/exchange_fixtures.h"
#include "common/data_exchange/tests/scripted_channel.h"

namespace {

using namespace twl::configuration;
using Bytes = std::vector<uint8_t>;

void Require(bool condition) {
  if (!condition) std::abort();
}

Edition EditionOf(uint8_t selector) { return selector & 1 ? Edition::kFirst : Edition::kQz; }

void ThroughThePages(Edition edition, std::span<const uint8_t> data) {
  const size_t length = LayoutOf(edition).block_length;
  Bytes block(length, 0);
  std::copy_n(data.begin(), std::min(length, data.size()), block.begin());
  const Bytes received = block;
  ConfigurationForm form;
  DecodeConfigurationBlock(edition, block, form);
  EncodeConfigurationBlock(edition, form, block);
  Require(ChecksumMatches(block));
  const size_t reserved = edition == Edition::kQz ? 107 : 110;
  Require(std::equal(block.begin(), block.begin() + 4, received.begin()));
  Require(std::equal(block.begin() + static_cast<ptrdiff_t>(reserved), block.end() - 2,
                     received.begin() + static_cast<ptrdiff_t>(reserved)));
  const Bytes once = block;
  DecodeConfigurationBlock(edition, block, form);
  EncodeConfigurationBlock(edition, form, block);
  Require(block == once);
}

void AsDataFile(Edition edition, std::span<const uint8_t> data) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("twl-configuration-fuzz-" + std::to_string(getpid()) + ".TzlCftd");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "[ConfigurationToolData]\nBlock-00=";
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out << "\n";
  }
  Bytes block(LayoutOf(edition).block_length, 0xA5);
  const DataFileVerdict verdict = ReadConfigurationDataFile(file, edition, block);
  if (verdict != DataFileVerdict::kLoaded) Require(std::ranges::all_of(block, [](uint8_t b) { return b == 0xA5; }));
}

void AsAnswers(Edition edition, bool upload, std::span<const uint8_t> data) {
  twl::dx::testing::ScriptedChannel channel;
  channel.answers.assign(data.begin(), data.end());
  testing::TestLink link(channel);
  testing::RecordingProgress progress;
  Bytes block(LayoutOf(edition).block_length, 0);
  const int result =
      upload ? SendConfiguration(link, progress, block, true) : RequestConfiguration(link, progress, block);
  Require(result == 1 || result == 2);
  Require(link.closes == 1);
  if (result == 1) {
    Require(ChecksumMatches(block));
    Require(progress.error.empty());
  } else {
    Require(!progress.error.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = bytes[0];
  const std::span<const uint8_t> data(bytes + 1, size - 1);
  const Edition edition = EditionOf(selector);
  switch ((selector >> 1) % 4) {
    case 0: ThroughThePages(edition, data); break;
    case 1: AsDataFile(edition, data); break;
    case 2: AsAnswers(edition, false, data); break;
    default: AsAnswers(edition, true, data); break;
  }
  return 0;
}
