// Fuzz target of the model driver data reader: any bytes as a driver's data
// file. Besides not crashing, accepted data must keep the format's promises
// (names within their sizes, unique numbers, defaults that are listed
// entries), and writing it out again must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "platform/spooler/model_data.h"

namespace {

using platform::spooler::ModelData;

// Traps instead of using assert, which vanishes in builds that define NDEBUG. The trap kills the
// process, and a fuzzer records that as a crash with its input.
void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The length is counted in bytes. The cast matters where char is signed: a byte such as 0xC3 would
// be negative there and be taken for a control character. A quote is refused because Write puts
// names between quotes without escaping.
bool CleanName(const std::string& name, size_t longest) {
  if (name.empty() || name.size() > longest) return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == 0x7F) return false;
  }
  return true;
}

// Turns parsed data back into the text format. A zero stands for "not given" in the optional
// numbers, so those lines are left out and must read back as zero.
std::string Write(const ModelData& data) {
  std::string text = "model-data 1\ndriver-version " + std::to_string(data.driver_version) + "\n";
  if (data.resolution) text += "resolution " + std::to_string(data.resolution) + "\n";
  if (data.printable_width) text += "printable-width " + std::to_string(data.printable_width) + "\n";
  for (const auto& bin : data.bins) text += "bin " + std::to_string(bin.number) + " \"" + bin.name + "\"\n";
  for (const auto& paper : data.papers) {
    text += "paper " + std::to_string(paper.number) + " \"" + paper.name + "\" " + std::to_string(paper.width) + " " +
            std::to_string(paper.length) + "\n";
  }
  if (data.default_bin) text += "default-bin " + std::to_string(data.default_bin) + "\n";
  if (data.default_paper) text += "default-paper " + std::to_string(data.default_paper) + "\n";
  // Private bytes are split into lines of at most 32, so 40 bytes give one line of 32 and one of
  // 8. The reader has to join them again in order.
  for (size_t i = 0; i < data.private_devmode.size(); i += 32) {
    text += "private-devmode";
    for (size_t j = i; j < data.private_devmode.size() && j < i + 32; ++j) {
      // Room for a space, two hex digits and the terminator.
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02X", data.private_devmode[j]);
      text += hex;
    }
    text += "\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  // The view carries its length, so the input may contain zeros and needs no terminator.
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  std::string error;
  const std::optional<ModelData> data = platform::spooler::ParseModelData(text, &error);
  if (!data) {
    // A refusal must come with a reason, not only an empty result.
    Check(!error.empty());
    return 0;
  }
  // Finds duplicates: inserting a number that is already there reports false.
  std::set<int16_t> numbers;
  for (const auto& bin : data->bins) {
    Check(bin.number > 0 && numbers.insert(bin.number).second);
    Check(CleanName(bin.name, platform::spooler::kMaxBinName));
  }
  // Bins and papers are numbered separately, so the same number may occur once in each list.
  numbers.clear();
  for (const auto& paper : data->papers) {
    Check(paper.number > 0 && paper.width > 0 && paper.length > 0 && numbers.insert(paper.number).second);
    Check(CleanName(paper.name, platform::spooler::kMaxPaperName));
  }
  // With no bins the default must be 0; otherwise it must be the number of a listed bin. Papers
  // follow the same rule below.
  Check(data->bins.empty() ? data->default_bin == 0 : data->FindBin(data->default_bin) != nullptr);
  Check(data->papers.empty() ? data->default_paper == 0 : data->FindPaper(data->default_paper) != nullptr);
  Check(data->private_devmode.size() <= platform::spooler::kMaxPrivateDevModeSize);

  const std::optional<ModelData> again = platform::spooler::ParseModelData(Write(*data));
  // Has to come before the comparisons, which dereference the result.
  Check(again.has_value());
  Check(again->driver_version == data->driver_version && again->resolution == data->resolution &&
        again->printable_width == data->printable_width);
  // Equal counts are established first, because the loops index both lists with one counter.
  Check(again->bins.size() == data->bins.size() && again->papers.size() == data->papers.size());
  for (size_t i = 0; i < data->bins.size(); ++i) {
    Check(again->bins[i].number == data->bins[i].number && again->bins[i].name == data->bins[i].name);
  }
  for (size_t i = 0; i < data->papers.size(); ++i) {
    Check(again->papers[i].name == data->papers[i].name && again->papers[i].width == data->papers[i].width &&
          again->papers[i].length == data->papers[i].length);
  }
  Check(again->default_bin == data->default_bin && again->default_paper == data->default_paper);
  Check(again->private_devmode == data->private_devmode);
  return 0;
}
