#include "platform/access/access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/machine_root.h"

namespace platform::access {
namespace {

enum class IdKind { kUser, kGroup };

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// A name or number of one line; nothing for a comment, a blank line or a name
// that the database does not know.
std::optional<uint32_t> ResolveEntry(std::string_view entry, IdKind kind) {
  if (entry.empty()) return std::nullopt;
  if (std::all_of(entry.begin(), entry.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    uint32_t id = 0;
    const auto [end, ec] = std::from_chars(entry.data(), entry.data() + entry.size(), id);
    // (uid_t)-1 means "no change" to the system calls: never an identity.
    if (ec != std::errc() || end != entry.data() + entry.size() || id == UINT32_MAX) return std::nullopt;
    return id;
  }
  // The lookups take C strings: a NUL would cut the entry to a name it does
  // not spell, so such an entry names nobody.
  if (entry.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string name(entry);
  std::vector<char> buffer(16384);
  if (kind == IdKind::kUser) {
    passwd record{};
    passwd* found = nullptr;
    if (getpwnam_r(name.c_str(), &record, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    return found->pw_uid;
  }
  group record{};
  group* found = nullptr;
  if (getgrnam_r(name.c_str(), &record, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
  return found->gr_gid;
}

// Every resolvable entry of a configuration file's text, in file order.
std::vector<uint32_t> ParseIdList(std::string_view text, IdKind kind) {
  std::vector<uint32_t> ids;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view entry = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (const size_t hash = entry.find('#'); hash != std::string_view::npos) entry = entry.substr(0, hash);
    entry = Trim(entry);
    if (entry.empty()) continue;
    if (kind == IdKind::kGroup && !ids.empty()) break;  // one group only: the first entry
    if (const auto id = ResolveEntry(entry, kind)) {
      ids.push_back(*id);
    } else if (kind == IdKind::kGroup) {
      break;  // an unknown first group must not let a later line stand in for it
    }
  }
  return ids;
}

// The text of one configuration file; empty when it cannot be read.
std::string ReadConfigFile(const char* file_name) {
  std::ifstream in(MachineFolderPath(MachineFolder::kConfig) / file_name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

bool IsAdministrator(uint32_t uid) {
  if (uid == 0) return true;
  // An installation belongs to whoever made it: the owner administers it.
  if (const std::optional<uint32_t> owner = MachineRootOwner(); owner && *owner == uid) return true;
  const std::vector<uint32_t> admins = ParseAdministrators(ReadConfigFile("administrators"));
  return std::find(admins.begin(), admins.end(), uid) != admins.end();
}

bool CurrentProcessIsAdministrator() { return IsAdministrator(static_cast<uint32_t>(geteuid())); }

std::optional<uint32_t> PipeGroup() { return ParsePipeGroup(ReadConfigFile("pipe-group")); }

std::vector<uint32_t> ParseAdministrators(std::string_view text) { return ParseIdList(text, IdKind::kUser); }

std::optional<uint32_t> ParsePipeGroup(std::string_view text) {
  const std::vector<uint32_t> groups = ParseIdList(text, IdKind::kGroup);
  if (groups.empty()) return std::nullopt;
  return groups.front();
}

bool ShareWithInstallation(int fd) {
  int grouped = -1;
  if (const auto group = PipeGroup()) grouped = ::fchown(fd, static_cast<uid_t>(-1), *group);
  return ::fchmod(fd, grouped == 0 ? 0660 : 0600) == 0;
}

std::optional<uint32_t> MachineRootOwner() {
  struct stat info {};
  if (stat(MachineRoot().c_str(), &info) != 0) return std::nullopt;
  return static_cast<uint32_t>(info.st_uid);
}

bool IsAllowedPeer(uint32_t uid, uint32_t gid, std::span<const uint32_t> supplementary_groups) {
  if (uid == 0) return true;
  if (const auto owner = MachineRootOwner(); owner && *owner == uid) return true;
  const auto group = PipeGroup();
  if (!group) return false;
  return gid == *group ||
         std::find(supplementary_groups.begin(), supplementary_groups.end(), *group) != supplementary_groups.end();
}

}  // namespace platform::access
