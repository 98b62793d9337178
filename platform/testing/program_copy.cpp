/*
 * Copies a program, and those of its shared libraries that lie below the build folder, into a new
 * folder under /tmp with modes that let other users read and start them. The constructor makes the
 * folders, copies the program, then has ldd list the libraries and filters that list by path. A
 * failed step returns early with ok_ still false; once folder_ is set, the destructor removes even
 * a partial copy.
 */
#include "platform/testing/program_copy.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace platform::testing {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kOpenToAll = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot be escaped within single quotes, so it closes the string, adds an
  // escaped quote and reopens it: a'b becomes 'a'\''b'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The shared libraries `program` loads, as the loader finds them; nothing
// when they cannot be listed.
std::optional<std::vector<fs::path>> LoadedLibraries(const fs::path& program) {
  std::FILE* pipe = ::popen(("ldd " + Quoted(program.string()) + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::vector<fs::path> libraries;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    // "\tlibname.so => /folder/libname.so (0x...)"
    const std::string text = line;
    const size_t arrow = text.find(" => ");
    const size_t end = text.rfind(" (");
    // Lines without an arrow or an address name no file to copy, such as "libx.so => not found".
    // In "\tlibx.so => /b/libx.so (0x1)" the arrow is at 8 and the end at 22, giving 10 characters
    // from 12.
    if (arrow == std::string::npos || end == std::string::npos || end <= arrow + 4) continue;
    libraries.emplace_back(text.substr(arrow + 4, end - arrow - 4));
  }
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return libraries;
}

bool Below(const fs::path& file, const fs::path& folder) {
  // The slash keeps /build2/libx.so from counting as below /build.
  const std::string prefix = fs::weakly_canonical(folder).string() + "/";
  return fs::weakly_canonical(file).string().starts_with(prefix);
}

bool CopyOpenToAll(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::permissions(to, kOpenToAll, ec);
  return !ec;
}

}  // namespace

ProgramCopy::ProgramCopy(const fs::path& program, const fs::path& build_folder) {
  std::string pattern = "/tmp/twl-program-XXXXXX";
  if (!::mkdtemp(pattern.data())) return;
  folder_ = pattern;
  program_ = folder_ / program.filename();
  libraries_ = folder_ / "lib";
  std::error_code ec;
  // mkdtemp creates the folder with mode 700, which would keep other users out.
  fs::permissions(folder_, kOpenToAll, ec);
  if (ec || !fs::create_directory(libraries_, ec) || ec) return;
  fs::permissions(libraries_, kOpenToAll, ec);
  if (ec || !CopyOpenToAll(program, program_)) return;
  const auto libraries = LoadedLibraries(program);
  if (!libraries) return;
  for (const fs::path& library : *libraries) {
    if (Below(library, build_folder) && !CopyOpenToAll(library, libraries_ / library.filename())) return;
  }
  ok_ = true;
}

ProgramCopy::~ProgramCopy() {
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
}

}  // namespace platform::testing
