/*
 * Turns the text of a model's data file into a ModelData and remembers results so an unchanged
 * file is not parsed twice. LoadModelData stats the file and asks a process-wide table guarded by
 * a mutex; on a miss it goes through ReadModelData, which collects the bytes, and ParseModelData,
 * which bounds their size and runs a one-shot Parser over them line by line. A failure sets the
 * last error, fills the optional message and yields nothing, and failures are not remembered. A
 * result enters the table only after a second stat agrees with the first.
 */
#include "platform/spooler/model_data.h"

#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>

#include "platform/core/format.h"
#include "platform/core/last_error.h"

namespace platform::spooler {
namespace {

// The largest int16_t, so a number that passed this bound can be cast into the int16_t fields of
// ModelData without changing its value.
constexpr int32_t kMaxNumber = 32767;

// Works for one Run only, since Run moves the collected data out. It holds views into the caller's
// text rather than a copy, so that text must outlive the parser.
class Parser {
 public:
  Parser(std::string_view text, std::string* error) : text_(text), error_(error) {}

  // Each pass handles one statement: the keyword picks a branch, the branch consumes its operands,
  // and the check at the bottom rejects leftovers. The first failure ends the parse, and whatever
  // was collected until then is discarded with the parser.
  std::optional<ModelData> Run() {
    bool seen_header = false;
    bool default_bin_set = false;
    bool default_paper_set = false;
    while (NextLine()) {
      SkipBlanks();
      if (AtEnd() || Peek() == '#') continue;
      const std::string_view keyword = Word();
      if (!seen_header) {
        int32_t version = 0;
        if (keyword != "model-data" || !Number(1, 1, &version))
          return Fail("the first statement must be \"model-data 1\"");
        seen_header = true;
      } else if (keyword == "driver-version") {
        int32_t version = 0;
        if (!Number(0, 65535, &version)) return Fail("driver-version needs a number from 0 to 65535");
        data_.driver_version = static_cast<uint16_t>(version);
      } else if (keyword == "resolution") {
        int32_t dpi = 0;
        if (!Number(1, kMaxNumber, &dpi)) return Fail("resolution needs a number from 1 to 32767");
        data_.resolution = static_cast<int16_t>(dpi);
      } else if (keyword == "printable-width") {
        int32_t dots = 0;
        if (!Number(1, kMaxNumber, &dots)) return Fail("printable-width needs a number of dots from 1 to 32767");
        data_.printable_width = static_cast<int16_t>(dots);
      } else if (keyword == "bin") {
        ModelBin bin;
        int32_t number = 0;
        if (!Number(1, kMaxNumber, &number)) return Fail("a bin needs a number from 1 to 32767");
        if (!Name(kMaxBinName, &bin.name)) return Fail("a bin needs a quoted name of 1 to 23 bytes");
        bin.number = static_cast<int16_t>(number);
        // Keeps numbers unique within their kind, so a lookup by number has one possible answer. A
        // bin and a paper may still share a number.
        if (data_.FindBin(bin.number)) return Fail("bin number listed twice");
        data_.bins.push_back(std::move(bin));
      } else if (keyword == "paper") {
        ModelPaper paper;
        int32_t number = 0;
        int32_t width = 0;
        int32_t length = 0;
        if (!Number(1, kMaxNumber, &number)) return Fail("a paper needs a number from 1 to 32767");
        if (!Name(kMaxPaperName, &paper.name)) return Fail("a paper needs a quoted name of 1 to 63 bytes");
        if (!Number(1, kMaxNumber, &width) || !Number(1, kMaxNumber, &length)) {
          return Fail("a paper needs its width and length in 0.1 mm, 1 to 32767 each");
        }
        paper.number = static_cast<int16_t>(number);
        paper.width = static_cast<int16_t>(width);
        paper.length = static_cast<int16_t>(length);
        if (data_.FindPaper(paper.number)) return Fail("paper number listed twice");
        data_.papers.push_back(std::move(paper));
      } else if (keyword == "default-bin") {
        int32_t number = 0;
        if (!Number(1, kMaxNumber, &number)) return Fail("default-bin needs a bin number");
        data_.default_bin = static_cast<int16_t>(number);
        default_bin_set = true;
      } else if (keyword == "default-paper") {
        int32_t number = 0;
        if (!Number(1, kMaxNumber, &number)) return Fail("default-paper needs a paper number");
        data_.default_paper = static_cast<int16_t>(number);
        default_paper_set = true;
      } else if (keyword == "private-devmode") {
        if (!HexBytes()) return Fail("private-devmode needs pairs of hex digits, at most 4096 bytes in all");
      } else {
        return Fail("unknown statement");
      }
      SkipBlanks();
      // A comment may follow a statement, but only after a blank: in "resolution 600#x" the
      // operand is the word "600#x", which Number already refuses.
      if (!AtEnd() && Peek() != '#') return Fail("unexpected text after the statement");
    }
    // The remaining checks concern the whole text, and zero makes Fail leave out the line prefix.
    // They wait until here so that a default may be stated before the bin or paper it names.
    line_number_ = 0;
    if (!seen_header) return Fail("no \"model-data 1\" statement");
    if (default_bin_set && !data_.FindBin(data_.default_bin)) return Fail("default-bin names no listed bin");
    if (default_paper_set && !data_.FindPaper(data_.default_paper)) return Fail("default-paper names no listed paper");
    if (!default_bin_set && !data_.bins.empty()) data_.default_bin = data_.bins.front().number;
    if (!default_paper_set && !data_.papers.empty()) data_.default_paper = data_.papers.front().number;
    // The explicit move is needed because a member is not moved from implicitly on return; without
    // it the vectors would be copied.
    return std::move(data_);
  }

 private:
  // Moves to the next line; false at the end of the text.
  bool NextLine() {
    // The end is marked by size + 1, not size, because size is still a valid start for an empty
    // last line. For "a\n" the starts are 0, then 2 (an empty line), then 3, which stops.
    if (rest_start_ > text_.size()) return false;
    const size_t end = text_.find('\n', rest_start_);
    line_ = text_.substr(rest_start_, end == std::string_view::npos ? std::string_view::npos : end - rest_start_);
    if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
    rest_start_ = end == std::string_view::npos ? text_.size() + 1 : end + 1;
    position_ = 0;
    ++line_number_;
    return true;
  }

  bool AtEnd() const { return position_ >= line_.size(); }
  // Reads without a bounds check, so callers test AtEnd first.
  char Peek() const { return line_[position_]; }

  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t')) ++position_;
  }

  std::string_view Word() {
    SkipBlanks();
    const size_t start = position_;
    while (!AtEnd() && Peek() != ' ' && Peek() != '\t') ++position_;
    return line_.substr(start, position_ - start);
  }

  // The whole word must be a decimal number within low..high, and *out is written only on success.
  // "12x" fails because parsing stops before the word's end, and "+5" because from_chars takes no
  // plus sign; leading zeros are accepted.
  bool Number(int32_t low, int32_t high, int32_t* out) {
    const std::string_view word = Word();
    // Nine digits at most reach 999999999, which fits int32_t.
    if (word.empty() || word.size() > 9) return false;
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size() || value < low || value > high) return false;
    *out = value;
    return true;
  }

  // Takes a quoted name, blanks inside included, which Word would split. The closing quote must be
  // followed by a blank or the line's end, so "A"5 is refused. The length is counted in bytes.
  bool Name(size_t longest, std::string* out) {
    SkipBlanks();
    if (AtEnd() || Peek() != '"') return false;
    const size_t close = line_.find('"', position_ + 1);
    if (close == std::string_view::npos) return false;
    const std::string_view name = line_.substr(position_ + 1, close - position_ - 1);
    position_ = close + 1;
    if (!AtEnd() && Peek() != ' ' && Peek() != '\t') return false;
    if (name.empty() || name.size() > longest) return false;
    for (const char c : name) {
      // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and
      // be taken for control characters.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    out->assign(name);
    return true;
  }

  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Appends to the bytes of earlier private-devmode lines, so the size limit covers them all
  // together. Pairs may not straddle a blank: "180 0" fails on its odd first group. A statement
  // without any group fails too.
  bool HexBytes() {
    bool any = false;
    for (;;) {
      SkipBlanks();
      if (AtEnd() || Peek() == '#') return any;
      const std::string_view group = Word();
      if (group.size() % 2 != 0) return false;
      for (size_t i = 0; i < group.size(); i += 2) {
        const int high = HexValue(group[i]);
        const int low = HexValue(group[i + 1]);
        // The size is tested before the append, so byte 4096 is still taken and byte 4097 fails.
        if (high < 0 || low < 0 || data_.private_devmode.size() >= kMaxPrivateDevModeSize) return false;
        // For "1F" high is 1 and low is 15, giving 16 + 15 = 31.
        data_.private_devmode.push_back(static_cast<uint8_t>(high << 4 | low));
      }
      any = true;
    }
  }

  // Returns nullopt so that Run can report and leave in one statement. The message is written only
  // here, so a successful parse leaves the caller's string as it was.
  std::nullopt_t Fail(const char* message) {
    SetLastError(kErrorInvalidData);
    if (error_) *error_ = line_number_ > 0 ? Format("line %zu: %s", line_number_, message) : std::string(message);
    return std::nullopt;
  }

  std::string_view text_;
  std::string* error_;
  ModelData data_;
  size_t rest_start_ = 0;
  std::string_view line_;
  size_t position_ = 0;
  size_t line_number_ = 0;
};

}  // namespace

// The pointer leads into bins and goes stale when that vector changes or the ModelData is moved or
// destroyed.
const ModelBin* ModelData::FindBin(int16_t number) const {
  for (const ModelBin& bin : bins) {
    if (bin.number == number) return &bin;
  }
  return nullptr;
}

const ModelPaper* ModelData::FindPaper(int16_t number) const {
  for (const ModelPaper& paper : papers) {
    if (paper.number == number) return &paper;
  }
  return nullptr;
}

std::optional<ModelData> ParseModelData(std::string_view text, std::string* error) {
  if (text.size() > kMaxModelDataSize) {
    SetLastError(kErrorInvalidData);
    if (error) *error = "the model driver data is too large";
    return std::nullopt;
  }
  return Parser(text, error).Run();
}

namespace {

// A file read before, known by where it lies on the disk and when it was last
// written: every level-2 look at a printer without a device mode of its own
// builds one from its model file, so the same file is asked for again and
// again while it does not change.
struct KnownFile {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec written{};
  ModelData data;
};

// Compares all four marks: replacing the file by a rename shows in the inode, rewriting it in
// place shows in the size or write time.
bool SameFile(const KnownFile& known, const struct stat& info) {
  return known.device == info.st_dev && known.inode == info.st_ino && known.size == info.st_size &&
         known.written.tv_sec == info.st_mtim.tv_sec && known.written.tv_nsec == info.st_mtim.tv_nsec;
}

class KnownFiles {
 public:
  // Returns a copy made under the lock, so a later Keep or clear cannot disturb the caller. An
  // outdated entry stays until Keep overwrites it.
  std::optional<ModelData> Find(const std::string& path, const struct stat& info) {
    std::lock_guard lock(mutex_);
    const auto found = files_.find(path);
    if (found == files_.end() || !SameFile(found->second, info)) return std::nullopt;
    return found->second.data;
  }
  void Keep(const std::string& path, const struct stat& info, const ModelData& data) {
    std::lock_guard lock(mutex_);
    // Dropping everything bounds the memory, and the only cost is that files are read again.
    if (files_.size() >= kMostFiles) files_.clear();  // a machine has a handful of models
    files_[path] = KnownFile{info.st_dev, info.st_ino, info.st_size, info.st_mtim, data};
  }

 private:
  static constexpr size_t kMostFiles = 64;
  std::mutex mutex_;
  std::unordered_map<std::string, KnownFile> files_;
};

KnownFiles& TheKnownFiles() {
  static auto* const files = new KnownFiles;  // never destroyed: spooler calls may come while the process ends
  return *files;
}

}  // namespace

// A path that cannot be examined or is no regular file skips the table and goes straight to
// ReadModelData, which reports any error.
std::optional<ModelData> LoadModelData(const std::filesystem::path& file, std::string* error) {
  struct stat before {};
  const bool stated = ::stat(file.c_str(), &before) == 0 && S_ISREG(before.st_mode);
  if (stated) {
    if (std::optional<ModelData> known = TheKnownFiles().Find(file.string(), before)) return known;
  }
  std::optional<ModelData> data = ReadModelData(file, error);
  // Kept only when the file stood still while it was read, and was last
  // written long enough ago (more than a tick of the file system's coarse
  // clock) that any later write gives it another write time.
  struct stat after {};
  if (data && stated && ::stat(file.c_str(), &after) == 0) {
    // Carries the marks from before the read, with empty data, just so SameFile can compare them
    // with the later stat.
    const KnownFile read{before.st_dev, before.st_ino, before.st_size, before.st_mtim, {}};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A file written 30 ms ago has an age of 30000000 ns, below the 100000000 required, so it is
    // returned but not kept. A write time in the future gives a negative age and is not kept
    // either.
    const int64_t age_ns = (int64_t{now.tv_sec} - before.st_mtim.tv_sec) * 1000000000 +
                           (int64_t{now.tv_nsec} - before.st_mtim.tv_nsec);
    constexpr int64_t kSettledNs = 100 * 1000000;
    if (SameFile(read, after) && age_ns > kSettledNs) TheKnownFiles().Keep(file.string(), before, *data);
  }
  return data;
}

std::optional<ModelData> ReadModelData(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    SetLastError(errno == ENOENT ? kErrorFileNotFound : kErrorAccessDenied);
    if (error) *error = "cannot open " + file.string();
    return std::nullopt;
  }
  std::string text;
  char chunk[8192];
  // The last read usually comes up short and fails the stream while still delivering bytes, hence
  // the gcount test; the next round delivers none and ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(in.gcount()));
    // Stops an oversized file from filling memory. The text is then already over the limit, so
    // ParseModelData refuses it by size.
    if (text.size() > kMaxModelDataSize) break;
  }
  return ParseModelData(text, error);
}

}  // namespace platform::spooler
