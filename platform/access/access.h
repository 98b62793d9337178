// Who may do what on this machine: who counts as an administrator, and who may
// talk to the print monitor through its pipes, request events and mutexes.
//
// The answers come from two small text files in the machine root's `config`
// folder, read afresh on every call so that an edit takes effect at the next
// check without restarting anything:
//
//   config/administrators  users who count as administrators besides root
//   config/pipe-group      the group whose members may use the pipes
//
// Both hold one entry per line: a name, or a decimal number (uid or gid).
// Text from '#' to the end of the line is a comment; blank lines and white
// space around an entry are ignored. A name the user or group database does not
// know is skipped, and so is an entry holding a NUL byte. `pipe-group` names
// one group: its first entry counts and any further entries are ignored. A
// missing file means "nobody listed".
//
// Root is always an administrator and always an allowed peer, and so is the
// owner of the machine root: the installation belongs to whoever made it.
// Safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform::access {

// True for uid 0, the owner of the machine root (who made the installation)
// and every user listed in config/administrators.
bool IsAdministrator(uint32_t uid);

// IsAdministrator() for the effective user of the calling process.
bool CurrentProcessIsAdministrator();

// True when a process with these credentials may use the print monitor's pipes:
// it is root or the owner of the machine root, or its primary or one of its
// supplementary groups is the configured pipe group.
bool IsAllowedPeer(uint32_t uid, uint32_t gid, std::span<const uint32_t> supplementary_groups = {});

// The configured pipe group, or nothing when none is configured (or its name is
// unknown). Files of the ipc facility are given this group.
std::optional<uint32_t> PipeGroup();

// Gives a file the installation shares between its processes (the machine's
// registry, the ipc objects) its access, by descriptor: read and write for
// the owner and the configured pipe group (0660), or for the owner alone
// (0600) when no group is configured or this process may not give it. False,
// with errno set, when the mode cannot be set.
bool ShareWithInstallation(int fd);

// The uid that owns the machine root folder; nothing when it does not exist.
std::optional<uint32_t> MachineRootOwner();

// How the text of config/administrators and config/pipe-group reads, without
// the file: the uids listed, in file order, and the group named. The checks
// above read their files through these.
std::vector<uint32_t> ParseAdministrators(std::string_view text);
std::optional<uint32_t> ParsePipeGroup(std::string_view text);

}  // namespace platform::access
