#include "platform/spooler/detail/live_values.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/access/access.h"
#include "platform/core/ascii_case.h"
#include "platform/core/machine_root.h"

namespace platform::spooler::detail {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileName = "live-printer-data";
constexpr uint32_t kMagic = 0x4C4C5754;  // "TWLL"
constexpr uint32_t kLayoutVersion = 2;
constexpr size_t kNameCapacity = kMaxLiveNameLength + 1;

struct Header {
  uint32_t magic;
  uint32_t version;
  uint32_t slot_count;
  uint32_t slot_size;
  uint8_t reserved[48];
};
static_assert(sizeof(Header) == 64);

// One value. `writer` admits one writer at a time, of any process (a robust
// mutex: the next writer gets it when its holder died); `sequence` is odd
// while a writer changes the slot; `hash` is 0 for a free slot, else the hash
// of its folded names; `generation` counts the times the slot was freed, so a
// writer that remembers where its value lives notices when the slot has
// become someone else's.
struct Slot {
  pthread_mutex_t writer;
  std::atomic<uint32_t> sequence;
  std::atomic<uint32_t> generation;
  std::atomic<uint32_t> hash;
  uint32_t type;
  uint32_t size;
  uint32_t reserved[3];
  char printer[kNameCapacity];
  char key[kNameCapacity];
  char value[kNameCapacity];
  uint8_t data[kMaxLiveValueSize];
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(sizeof(Slot) % 8 == 0);

constexpr size_t kFileSize = sizeof(Header) + kLiveValueSlots * sizeof(Slot);

// A lock on the header's first byte of the file, for the table's claims and
// frees, held by the open file, so that the system drops it when its holder
// dies. A failed lock (a system without such locks) leaves the writers to the
// process's own mutex.
class FileLock {
 public:
  FileLock(int fd, off_t at, short type) : fd_(fd), at_(at) { Set(type, F_OFD_SETLKW); }
  ~FileLock() { Set(F_UNLCK, F_OFD_SETLK); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  void Set(short type, int command) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = at_;
    range.l_len = 1;
    while (::fcntl(fd_, command, &range) != 0 && errno == EINTR) {
    }
  }
  int fd_;
  off_t at_;
};

// A slot's writer lock, taken without a call into the system while nobody
// else writes. Not held only when the lock itself failed.
class SlotLock {
 public:
  explicit SlotLock(Slot& slot) : slot_(slot) {
    int rc = ::pthread_mutex_lock(&slot.writer);
    // Its holder died: the slot is this writer's now, and its sequence tells
    // whether the dead one was half-way (SlotWrite ends that).
    if (rc == EOWNERDEAD) rc = ::pthread_mutex_consistent(&slot.writer);
    held_ = rc == 0;
  }
  ~SlotLock() {
    if (held_) ::pthread_mutex_unlock(&slot_.writer);
  }
  SlotLock(const SlotLock&) = delete;
  SlotLock& operator=(const SlotLock&) = delete;
  bool held() const { return held_; }

 private:
  Slot& slot_;
  bool held_ = false;
};

// Tells a process from a child of it made with fork(), without asking the
// system each time: a page the system wipes in the child holds the mark. A
// system that cannot wipe it gets the process id compared instead.
class ForkMark {
 public:
  ForkMark() {
    void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED && ::madvise(page, 4096, MADV_WIPEONFORK) == 0) page_ = static_cast<uint8_t*>(page);
  }
  // Marks this process (again, in a child); called under the table cache's mutex.
  void Set() {
    if (page_ != nullptr) page_[0] = 1;
    pid_ = ::getpid();
  }
  bool SetInThisProcess() const { return page_ != nullptr ? page_[0] == 1 : pid_ == ::getpid(); }

 private:
  uint8_t* page_ = nullptr;  // never unmapped
  pid_t pid_ = 0;
};

// Where this process last found a value: its slot, and the slot's generation then.
struct Placement {
  size_t index;
  uint32_t generation;
};

// The file as this process has it mapped.
class LiveTable {
 public:
  LiveTable(fs::path path, int fd, bool writable, uint8_t* base)
      : path_(std::move(path)), fd_(fd), writable_(writable), base_(base) {}
  ~LiveTable() {
    ::munmap(base_, kFileSize);
    ::close(fd_);
  }
  LiveTable(const LiveTable&) = delete;
  LiveTable& operator=(const LiveTable&) = delete;

  const fs::path& path() const { return path_; }
  bool writable() const { return writable_; }
  int fd() const { return fd_; }
  Slot& slot(size_t index) { return reinterpret_cast<Slot*>(base_ + sizeof(Header))[index]; }

  std::mutex writers;  // the file's locks belong to the open file, not to a thread
  std::unordered_map<std::string, Placement> placements;  // under `writers`

 private:
  const fs::path path_;
  const int fd_;
  const bool writable_;
  uint8_t* const base_;
};

// Builds the file under a name of its own and links it into place whole, so
// whoever finds it finds a complete table. Another process that made it first
// is as good.
bool MakeFile(const fs::path& path) {
  static std::atomic<unsigned> serial{0};
  const fs::path building = path.parent_path() / (path.filename().string() + ".new-" + std::to_string(::getpid()) +
                                                  "-" + std::to_string(serial.fetch_add(1)));
  const int fd = ::open(building.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = access::ShareWithInstallation(fd) && ::ftruncate(fd, static_cast<off_t>(kFileSize)) == 0;
  void* base = ok ? ::mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  ok = base != MAP_FAILED;
  if (ok) {
    pthread_mutexattr_t shared;
    ok = ::pthread_mutexattr_init(&shared) == 0 &&
         ::pthread_mutexattr_setpshared(&shared, PTHREAD_PROCESS_SHARED) == 0 &&
         ::pthread_mutexattr_setrobust(&shared, PTHREAD_MUTEX_ROBUST) == 0;
    auto* slots = reinterpret_cast<Slot*>(static_cast<uint8_t*>(base) + sizeof(Header));
    for (size_t i = 0; ok && i < kLiveValueSlots; ++i) ok = ::pthread_mutex_init(&slots[i].writer, &shared) == 0;
    ::pthread_mutexattr_destroy(&shared);
    Header header{};
    header.magic = kMagic;
    header.version = kLayoutVersion;
    header.slot_count = kLiveValueSlots;
    header.slot_size = sizeof(Slot);
    std::memcpy(base, &header, sizeof header);
    ::munmap(base, kFileSize);
  }
  ::close(fd);
  if (ok) ok = ::link(building.c_str(), path.c_str()) == 0 || errno == EEXIST;
  ::unlink(building.c_str());
  return ok;
}

std::shared_ptr<LiveTable> OpenTable(const fs::path& path, bool create) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && create && MakeFile(path)) fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  bool writable = fd >= 0;
  // A process that may only read the machine's state still sees the values.
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  void* base = MAP_FAILED;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<size_t>(info.st_size) == kFileSize) {
    base = ::mmap(nullptr, kFileSize, PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, fd, 0);
  }
  if (base == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  Header header;
  std::memcpy(&header, base, sizeof header);
  // A file of another layout is not read as this one; its values are taken
  // from the registry instead.
  if (header.magic != kMagic || header.version != kLayoutVersion || header.slot_count != kLiveValueSlots ||
      header.slot_size != sizeof(Slot)) {
    ::munmap(base, kFileSize);
    ::close(fd);
    return nullptr;
  }
  return std::make_shared<LiveTable>(path, fd, writable, static_cast<uint8_t*>(base));
}

enum class Use { kRead, kWrite, kCreate };

// The table of the current machine root, mapped once per process and root;
// null when there is none (yet) or it cannot be used as asked.
std::shared_ptr<LiveTable> TableFor(Use use) {
  // Never destroyed: a module's last state is published while the process
  // ends, after the statics made since it was loaded are gone.
  struct Cache {
    std::mutex mutex;
    std::shared_ptr<LiveTable> table;
    std::string named_root;  // the environment's machine root the table was found by
    ForkMark fork_mark;
  };
  static Cache* const cache = new Cache;
  std::shared_ptr<LiveTable>& cached = cache->table;
  std::lock_guard lock(cache->mutex);
  // A child made with fork() shares its parent's open file, and with it the
  // parent's locks: it maps the file anew.
  const bool usable = cached && cache->fork_mark.SetInThisProcess() && (use == Use::kRead || cached->writable());
  // The same named root is the same file; the path is made only otherwise
  // (this runs at every change a monitor publishes).
  const char* named_root = std::getenv("TWL_MACHINE_ROOT");
  if (usable && named_root != nullptr && *named_root != '\0' && cache->named_root == named_root) return cached;
  const fs::path path = MachineRoot() / kFileName;
  if (usable && cached->path().native() == path.native()) return cached;
  std::shared_ptr<LiveTable> table = OpenTable(path, use == Use::kCreate);
  if (!table || (use != Use::kRead && !table->writable())) return nullptr;
  cached = table;
  cache->named_root = named_root != nullptr ? named_root : "";
  cache->fork_mark.Set();
  return table;
}

uint32_t HashOf(const LiveValueName& name) {
  uint32_t hash = 2166136261u;
  for (const std::string_view part : {name.printer, name.key, name.value}) {
    for (const char c : part) hash = (hash ^ static_cast<uint8_t>(AsciiToLower(c))) * 16777619u;
    hash = (hash ^ 0xFFu) * 16777619u;
  }
  return hash == 0 ? 1 : hash;
}

std::string IdentityOf(const LiveValueName& name) {
  std::string identity;
  for (const std::string_view part : {name.printer, name.key, name.value}) {
    for (const char c : part) identity += AsciiToLower(c);
    identity += '\0';
  }
  return identity;
}

std::string_view NameIn(const char (&field)[kNameCapacity]) { return {field, strnlen(field, kNameCapacity - 1)}; }

bool SameName(const Slot& slot, const LiveValueName& name) {
  return EqualsIgnoreCase(NameIn(slot.printer), name.printer) && EqualsIgnoreCase(NameIn(slot.key), name.key) &&
         EqualsIgnoreCase(NameIn(slot.value), name.value);
}

bool Fits(const LiveValueName& name) {
  return name.printer.size() <= kMaxLiveNameLength && name.key.size() <= kMaxLiveNameLength &&
         name.value.size() <= kMaxLiveNameLength;
}

void CopyName(char (&field)[kNameCapacity], std::string_view text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), text.size());
}

// A change of a slot, held under the slot's lock: the sequence turns odd for
// its length. A writer that died half-way left it odd, and the next writer
// ends it even.
class SlotWrite {
 public:
  explicit SlotWrite(Slot& slot) : slot_(slot), odd_(slot.sequence.load(std::memory_order_relaxed) | 1u) {
    slot_.sequence.store(odd_, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
  }
  ~SlotWrite() { slot_.sequence.store(odd_ + 1, std::memory_order_release); }
  SlotWrite(const SlotWrite&) = delete;
  SlotWrite& operator=(const SlotWrite&) = delete;

 private:
  Slot& slot_;
  const uint32_t odd_;
};

void StoreValue(Slot& slot, uint32_t type, std::span<const uint8_t> data) {
  slot.type = type;
  slot.size = static_cast<uint32_t>(data.size());
  if (!data.empty()) std::memcpy(slot.data, data.data(), data.size());
}

void Free(Slot& slot) {
  SlotWrite write(slot);
  slot.hash.store(0, std::memory_order_relaxed);
  slot.generation.fetch_add(1, std::memory_order_relaxed);
  std::memset(slot.printer, 0, sizeof slot.printer);
  std::memset(slot.key, 0, sizeof slot.key);
  std::memset(slot.value, 0, sizeof slot.value);
  slot.size = 0;
}

// Under the table's lock: the slot of the name, or of nothing (a free one, or
// one whose writer died half-way).
std::optional<size_t> PlaceFor(LiveTable& table, const LiveValueName& name, uint32_t hash) {
  std::optional<size_t> free;
  for (size_t i = 0; i < kLiveValueSlots; ++i) {
    Slot& slot = table.slot(i);
    const uint32_t slot_hash = slot.hash.load(std::memory_order_relaxed);
    if (slot_hash == 0) {
      if (!free) free = i;
      continue;
    }
    // Names change only under the table's lock, which this process holds.
    if (slot_hash == hash && SameName(slot, name)) return i;
  }
  if (free) return free;
  for (size_t i = 0; i < kLiveValueSlots; ++i) {
    Slot& slot = table.slot(i);
    const SlotLock lock(slot);
    if (lock.held() && (slot.sequence.load(std::memory_order_acquire) & 1u) != 0) return i;
  }
  return std::nullopt;
}

struct SlotCopy {
  uint32_t type = 0;
  uint32_t size = 0;
  char printer[kNameCapacity];
  char key[kNameCapacity];
  char value[kNameCapacity];
  uint8_t data[kMaxLiveValueSize];
};

void CopyOut(const Slot& slot, SlotCopy& copy) {
  copy.type = slot.type;
  copy.size = std::min<uint32_t>(slot.size, kMaxLiveValueSize);
  std::memcpy(copy.printer, slot.printer, sizeof copy.printer);
  std::memcpy(copy.key, slot.key, sizeof copy.key);
  std::memcpy(copy.value, slot.value, sizeof copy.value);
  std::memcpy(copy.data, slot.data, copy.size);
  copy.printer[kNameCapacity - 1] = copy.key[kNameCapacity - 1] = copy.value[kNameCapacity - 1] = '\0';
}

// A consistent copy of the slot, or nothing when its writer died half-way
// (or stays stopped in the middle longer than a reader waits).
bool ReadSlot(const LiveTable& table, size_t index, SlotCopy& copy) {
  const Slot& slot = const_cast<LiveTable&>(table).slot(index);
  // A writer is done within microseconds unless the system put it aside: the
  // first looks only yield, later ones sleep a little, for 50 ms in all.
  constexpr int kYields = 200;
  constexpr int kNaps = 500;
  for (int attempt = 0; attempt < kYields + kNaps; ++attempt) {
    const uint32_t before = slot.sequence.load(std::memory_order_acquire);
    if ((before & 1u) == 0) {
      CopyOut(slot, copy);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (slot.sequence.load(std::memory_order_relaxed) == before) return true;
    }
    if (attempt < kYields) {
      sched_yield();
    } else {
      ::usleep(100);
    }
  }
  return false;
}

// The slot of the name among those that carry its hash, under the table's lock.
std::optional<size_t> FindLocked(LiveTable& table, const LiveValueName& name, uint32_t hash) {
  for (size_t i = 0; i < kLiveValueSlots; ++i) {
    Slot& slot = table.slot(i);
    if (slot.hash.load(std::memory_order_relaxed) == hash && SameName(slot, name)) return i;
  }
  return std::nullopt;
}

bool AnyWithHash(LiveTable& table, uint32_t hash) {
  for (size_t i = 0; i < kLiveValueSlots; ++i) {
    if (table.slot(i).hash.load(std::memory_order_relaxed) == hash) return true;
  }
  return false;
}

}  // namespace

LivePublish PublishLiveValue(const LiveValueName& name, uint32_t type, std::span<const uint8_t> data,
                             const std::function<bool()>& may_place) {
  if (data.size() > kMaxLiveValueSize || !Fits(name)) return LivePublish::kNoPlace;
  const std::shared_ptr<LiveTable> table = TableFor(Use::kCreate);
  if (!table) return LivePublish::kNoPlace;
  const uint32_t hash = HashOf(name);
  const std::string identity = IdentityOf(name);
  std::lock_guard writers(table->writers);

  // Where the value was last time: the slot is still its own unless it was
  // freed meanwhile (its generation moved on).
  if (const auto known = table->placements.find(identity); known != table->placements.end()) {
    Slot& slot = table->slot(known->second.index);
    const SlotLock lock(slot);
    if (!lock.held()) return LivePublish::kNoPlace;
    if (slot.generation.load(std::memory_order_relaxed) == known->second.generation &&
        slot.hash.load(std::memory_order_relaxed) == hash && SameName(slot, name)) {
      SlotWrite write(slot);
      StoreValue(slot, type, data);
      return LivePublish::kPublished;
    }
    table->placements.erase(known);
  }

  if (may_place && !may_place()) return LivePublish::kRefused;
  FileLock table_lock(table->fd(), 0, F_WRLCK);
  const std::optional<size_t> index = PlaceFor(*table, name, hash);
  if (!index) return LivePublish::kNoPlace;
  Slot& slot = table->slot(*index);
  const SlotLock lock(slot);
  if (!lock.held()) return LivePublish::kNoPlace;
  {
    SlotWrite write(slot);
    CopyName(slot.printer, name.printer);
    CopyName(slot.key, name.key);
    CopyName(slot.value, name.value);
    slot.hash.store(hash, std::memory_order_relaxed);
    StoreValue(slot, type, data);
  }
  table->placements[identity] = {*index, slot.generation.load(std::memory_order_relaxed)};
  return LivePublish::kPublished;
}

std::optional<registry::Value> ReadLiveValue(const LiveValueName& name) {
  if (!Fits(name)) return std::nullopt;
  const std::shared_ptr<LiveTable> table = TableFor(Use::kRead);
  if (!table) return std::nullopt;
  const uint32_t hash = HashOf(name);
  auto copy = std::make_unique<SlotCopy>();
  for (size_t i = 0; i < kLiveValueSlots; ++i) {
    if (table->slot(i).hash.load(std::memory_order_relaxed) != hash) continue;
    if (!ReadSlot(*table, i, *copy)) continue;
    if (!EqualsIgnoreCase(copy->printer, name.printer) || !EqualsIgnoreCase(copy->key, name.key) ||
        !EqualsIgnoreCase(copy->value, name.value)) {
      continue;
    }
    return registry::Value{copy->type, std::vector<uint8_t>(copy->data, copy->data + copy->size)};
  }
  return std::nullopt;
}

bool ForgetLiveValue(const LiveValueName& name) {
  if (!Fits(name)) return false;
  const std::shared_ptr<LiveTable> table = TableFor(Use::kWrite);
  if (!table) return false;
  const uint32_t hash = HashOf(name);
  // Most stored values never were live: they cost one look at the hashes.
  if (!AnyWithHash(*table, hash)) return false;
  std::lock_guard writers(table->writers);
  FileLock table_lock(table->fd(), 0, F_WRLCK);
  const std::optional<size_t> index = FindLocked(*table, name, hash);
  if (!index) return false;
  const SlotLock lock(table->slot(*index));
  if (!lock.held()) return false;
  Free(table->slot(*index));
  table->placements.erase(IdentityOf(name));
  return true;
}

void ForgetLiveValuesOfPrinter(std::string_view printer) {
  const std::shared_ptr<LiveTable> table = TableFor(Use::kWrite);
  if (!table) return;
  std::lock_guard writers(table->writers);
  FileLock table_lock(table->fd(), 0, F_WRLCK);
  for (size_t i = 0; i < kLiveValueSlots; ++i) {
    Slot& slot = table->slot(i);
    if (slot.hash.load(std::memory_order_relaxed) == 0 || !EqualsIgnoreCase(NameIn(slot.printer), printer)) continue;
    const SlotLock lock(slot);
    if (lock.held()) Free(slot);
  }
  // The generations moved on: what this process remembers of them is stale
  // and is found out at the next publish.
}

namespace testing {

bool BeginEndlessWrite(const LiveValueName& name) {
  const std::shared_ptr<LiveTable> table = TableFor(Use::kWrite);
  if (!table) return false;
  const uint32_t hash = HashOf(name);
  std::lock_guard writers(table->writers);
  FileLock table_lock(table->fd(), 0, F_WRLCK);
  const std::optional<size_t> index = FindLocked(*table, name, hash);
  if (!index) return false;
  Slot& slot = table->slot(*index);
  if (::pthread_mutex_lock(&slot.writer) != 0) return false;
  slot.sequence.fetch_or(1u, std::memory_order_relaxed);
  slot.size = 0;  // half of a change
  return true;
}

}  // namespace testing

}  // namespace platform::spooler::detail
