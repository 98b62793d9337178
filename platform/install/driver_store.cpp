/*
 * Installs, uninstalls and lists driver packages, keeping a folder of copies, a published INF and
 * a registry record for each. A package is identified by the hash of its INF text, which decides
 * whether it is in the store already. An install checks everything it can first, then takes the
 * machine-wide lock, stages, publishes and records the package, copies its files and registers
 * monitor, driver and forms with the spooler. An uninstall goes the other way and drops the record
 * last. Progress and failures go through a Reporter to the caller's log.
 */
#include "platform/install/driver_store.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "platform/access/access.h"
#include "platform/core/ascii_case.h"
#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/core/windows_path.h"
#include "platform/install/driver_package.h"
#include "platform/install/file_operations.h"
#include "platform/registry/registry.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/errors.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/printer_handle.h"

namespace platform::install {
namespace fs = std::filesystem;
namespace spl = platform::spooler;

namespace {

constexpr std::string_view kRecordsPath = "SYSTEM\\DriverDatabase\\DriverPackages";
// A subkey here named after a driver is what counts as that driver being installed.
constexpr std::string_view kDriversKeyPath =
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3";
constexpr std::string_view kValueIdentity = "Identity";
constexpr std::string_view kValuePublishedName = "PublishedName";
constexpr std::string_view kValueInfName = "InfName";
constexpr std::string_view kValueDriverName = "DriverName";
constexpr std::string_view kValueProvider = "Provider";
constexpr std::string_view kValueVersion = "Version";
constexpr std::string_view kValueApplications = "Applications";

// The bits an install accepts; one bit outside them fails the whole call. The uninstall has its
// own set below.
constexpr uint32_t kInstallFlags =
    kPackageRepair | kPackageSilent | kPackageForce | kPackageOnlyIfDevicePresent | kPackageLegacyMode;
constexpr uint32_t kUninstallFlags = kPackageSilent | kPackageForce | kPackageDeleteFiles;

// Serialises the store's changes among the processes of the machine; the
// kernel drops the lock when a holder dies.
class StoreLock {
 public:
  // Each lock opens the file anew and flock belongs to that open file, so threads of one process
  // exclude each other too. For the same reason a second StoreLock on a thread that holds one
  // would wait forever.
  StoreLock() {
    EnsureMachineRoot();
    // The lock file lies under the machine root, which must exist first. O_CLOEXEC keeps a started
    // program from inheriting the descriptor and holding the lock on.
    fd_ = ::open((MachineFolderPath(MachineFolder::kLocks) / "driver-store.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
                 0600);
    if (fd_ >= 0) {
      // A signal can interrupt the wait, which is then taken up again.
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~StoreLock() {
    // Closing the descriptor releases the lock.
    if (fd_ >= 0) ::close(fd_);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  int fd_ = -1;
};

// Writes events and keeps the rule that a failure is one error event.
class Reporter {
 public:
  explicit Reporter(const PackageLog& log) : log_(log) {}
  void Info(const std::string& text) const { Emit(PackageEvent::kInfo, 0, text); }
  void Warning(const std::string& text, uint32_t error = 0) const { Emit(PackageEvent::kWarning, error, text); }
  void Success(const std::string& text) const { Emit(PackageEvent::kSuccess, 0, text); }
  // Hands the number back so that a caller can log and return in one statement. A GetLastError()
  // passed as the argument is read before the log callback runs and could change it.
  uint32_t Error(uint32_t error, const std::string& text) const {
    Emit(PackageEvent::kError, error, text);
    return error;
  }

 private:
  void Emit(PackageEvent kind, uint32_t error, const std::string& text) const {
    if (log_) log_(kind, error, text);
  }
  // A reference, so the caller's log must outlive the Reporter; an empty log drops the events.
  const PackageLog& log_;
};

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiToLower(c);
  return lower;
}

// A fully qualified path: a Linux path from '/', or a Windows-form path of
// the machine root with its drive.
std::optional<fs::path> ResolvePackagePath(std::string_view path) {
  // A null byte is refused because the C file calls would stop at it and open another path.
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  // Resolves "." and ".." by text alone, without looking at the disk.
  if (path.front() == '/') return fs::path(path).lexically_normal();
  // The slash after the colon is required: "C:\a.inf" passes, while "C:a.inf" depends on a current
  // folder and is refused.
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return WindowsPathToMachinePath(path);
  return std::nullopt;
}

std::optional<std::string> ReadSmallFile(const fs::path& path, size_t limit, uint32_t* error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    *error = errno == ENOENT || errno == ENOTDIR ? kErrorFileNotFound : kErrorAccessDenied;
    return std::nullopt;
  }
  // Folders, pipes and devices stop here, before a read that might not end.
  if (!S_ISREG(info.st_mode)) {
    *error = kErrorAccessDenied;
    return std::nullopt;
  }
  // Checked before reading, so an oversized file is not loaded into memory.
  if (static_cast<uint64_t>(info.st_size) > limit) {
    *error = kErrorInvalidData;
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A stream that could not be opened has failed without reaching the end, which is the case
  // caught here. An empty file passes and gives an empty text.
  if (!in.good() && !in.eof()) {
    *error = kErrorCantRead;
    return std::nullopt;
  }
  return text;
}

// Gives 64 lower-case digits for the 32 bytes of the hash. It runs over the raw text, so even a
// changed line ending makes a different package.
std::string Sha256Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    // High half first: the byte 0xAF becomes "af".
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 15]);
  }
  return hex;
}

bool IsAdministrator() { return access::CurrentProcessIsAdministrator(); }

fs::path PrinterDriverFolder() { return MachineFolderPath(MachineFolder::kPrinterDrivers); }
fs::path SystemFolder() { return MachineFolderPath(MachineFolder::kSystem32); }
fs::path InfFolder() { return MachineFolderPath(MachineFolder::kInf); }

// For messages; a path without a Windows form is shown as it is.
std::string WindowsForm(const fs::path& path) {
  const auto text = MachinePathToWindowsPath(path);
  return text ? *text : path.string();
}

bool DriverIsInstalled(std::string_view name) {
  return static_cast<bool>(
      registry::Key::Open(registry::Hive::kLocalMachine, std::string(kDriversKeyPath) + "\\" + std::string(name)));
}

// The package of one record of the store.
std::optional<StoredPackage> ReadRecord(const registry::Key& records, const std::string& name) {
  // A record can vanish between listing and opening, since listing takes no lock. Values missing
  // from a record that opens are read as empty text.
  const registry::Key key = records.OpenSubkey(name);
  if (!key) return std::nullopt;
  StoredPackage package;
  package.store_name = name;
  package.identity = key.GetString(kValueIdentity).value_or("");
  package.published_name = key.GetString(kValuePublishedName).value_or("");
  package.inf_name = key.GetString(kValueInfName).value_or("");
  package.driver_name = key.GetString(kValueDriverName).value_or("");
  // The list is a run of null-terminated strings closed by an empty one: the bytes "A\0B\0\0" give
  // A and B, and the second null in a row ends the loop.
  if (const auto value = key.GetValue(kValueApplications); value && value->type == registry::kRegMultiSz) {
    std::string current;
    for (const uint8_t byte : value->data) {
      if (byte != 0) {
        current.push_back(static_cast<char>(byte));
      } else if (!current.empty()) {
        package.applications.push_back(std::move(current));
        // A moved-from string has no defined content, so it is emptied before the next name.
        current.clear();
      } else {
        break;
      }
    }
  }
  return package;
}

bool WriteRecord(const StoredPackage& package, const DriverPackageInf& inf) {
  // Creates the key on the first install and opens it on a repair. The chain below stops at the
  // first value that fails, so the last error belongs to that value.
  const registry::Key key =
      registry::Key::Create(registry::Hive::kLocalMachine, std::string(kRecordsPath) + "\\" + package.store_name);
  const std::string version = std::to_string(inf.driver_version[0]) + "." + std::to_string(inf.driver_version[1]) +
                              "." + std::to_string(inf.driver_version[2]) + "." + std::to_string(inf.driver_version[3]);
  return key && key.SetString(kValueIdentity, package.identity) &&
         key.SetString(kValuePublishedName, package.published_name) && key.SetString(kValueInfName, package.inf_name) &&
         key.SetString(kValueDriverName, package.driver_name) && key.SetString(kValueProvider, inf.provider) &&
         key.SetString(kValueVersion, version) && key.SetMultiString(kValueApplications, package.applications);
}

bool UpdateApplications(const StoredPackage& package) {
  // Opens without creating, so a record that is gone does not come back holding nothing but an
  // application list.
  const registry::Key key = registry::Key::Open(
      registry::Hive::kLocalMachine, std::string(kRecordsPath) + "\\" + package.store_name, registry::Access::kAll);
  return key && key.SetMultiString(kValueApplications, package.applications);
}

std::optional<StoredPackage> FindByIdentity(std::string_view identity) {
  for (auto& package : ListDriverStore()) {
    if (package.identity == identity) return package;
  }
  return std::nullopt;
}

// The shortest name is "oem0.inf", 8 characters. In "oem12.inf" the 9 characters less 7 leave the
// 2 digits after "oem".
bool IsPublishedName(std::string_view name) {
  if (name.size() < 8 || !StartsWithIgnoreCase(name, "oem")) return false;
  // At most nine digits are allowed below, so 999999999 is the highest number, which fits the 32
  // bits NextPublishedName uses.
  const std::string_view number = name.substr(3, name.size() - 7);
  return EqualsIgnoreCase(name.substr(name.size() - 4), ".inf") && !number.empty() && number.size() <= 9 &&
         std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The lowest oemN.inf that neither the INF folder nor the store uses.
std::string NextPublishedName() {
  // The folder and the records are both asked, because either may hold a name that the other
  // lacks. The caller must hold the StoreLock, or two installs could pick the same name.
  std::set<uint32_t> used;
  const auto note = [&](std::string_view name) {
    if (IsPublishedName(name))
      used.insert(static_cast<uint32_t>(std::stoul(std::string(name.substr(3, name.size() - 7)))));
  };
  for (const std::string& name : FindFiles(InfFolder(), "oem*.inf")) note(name);
  for (const StoredPackage& package : ListDriverStore()) note(package.published_name);
  // With oem0, oem1 and oem3 in use the count stops at 2 and the name is oem2.inf.
  uint32_t number = 0;
  while (used.count(number)) ++number;
  return "oem" + std::to_string(number) + ".inf";
}

bool WriteTextReplacing(const fs::path& target, std::string_view text) {
  // The new text goes to a neighbour of the target, so the rename stays within one file system and
  // a reader sees the old file or the new one, not a half-written one.
  const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".new");
  {
    // The scope ends before the rename so that the stream is closed and its buffer written out.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.good()) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      SetLastError(kErrorCantWrite);
      return false;
    }
  }
  std::error_code error;
  fs::rename(temp, target, error);
  if (error) {
    // The outcome of this clean-up is not looked at; the failed rename is what the caller learns.
    fs::remove(temp, error);
    SetLastError(kErrorCantWrite);
    return false;
  }
  return true;
}

fs::path PrecompiledPath(const fs::path& published_inf) {
  fs::path pnf = published_inf;
  pnf.replace_extension(".pnf");
  return pnf;
}

// Removes a package's published INF, its folder in the store and its record.
uint32_t RemoveFromStore(const StoredPackage& package, const Reporter& report) {
  std::error_code error;
  // An empty name would turn the path below into the INF folder itself.
  if (!package.published_name.empty()) {
    const fs::path inf = InfFolder() / package.published_name;
    fs::remove(inf, error);
    fs::remove(PrecompiledPath(inf), error);
  }
  // Needs a store name that is not empty, since the path would otherwise be the whole repository.
  // A folder that is gone already is no error.
  fs::remove_all(DriverStoreFolder() / package.store_name, error);
  if (error) return report.Error(kErrorAccessDenied, "The package's folder in the driver store cannot be removed.");
  const registry::Key records =
      registry::Key::Open(registry::Hive::kLocalMachine, kRecordsPath, registry::Access::kAll);
  // The record goes after the folder, so a folder that cannot be removed leaves the package listed
  // and the removal can be tried again. No records key at all means nothing is left to delete.
  if (records && !records.DeleteTree(package.store_name)) {
    return report.Error(GetLastError(), "The package's record in the driver store cannot be removed.");
  }
  report.Info("The package " + Quoted(package.published_name) + " is removed from the driver store.");
  return kErrorSuccess;
}

// The INF files of the other packages of the store, read from their copies
// in the store: what one of them still needs stays installed.
std::vector<DriverPackageInf> OtherPackages(const StoredPackage& except) {
  std::vector<DriverPackageInf> packages;
  for (const StoredPackage& package : ListDriverStore()) {
    // The package being removed must not count as a user of its own files and forms.
    if (package.store_name == except.store_name) continue;
    uint32_t error = 0;
    const auto text = ReadSmallFile(DriverStoreFolder() / package.store_name / package.inf_name, kMaxInfSize, &error);
    auto inf = text ? ParseDriverPackageInf(*text) : std::nullopt;
    if (inf) packages.push_back(std::move(*inf));
  }
  return packages;
}

// The files the other packages bring, "d:" + name for a driver file, "s:" +
// name for a system file, in lower case.
std::set<std::string> FilesOfOtherPackages(const StoredPackage& except) {
  // The prefix keeps the two target folders apart: a name needed in the system folder does not
  // hold back the same name in the printer-driver folder.
  std::set<std::string> files;
  for (const DriverPackageInf& inf : OtherPackages(except)) {
    for (const std::string& file : inf.driver_files) files.insert("d:" + ToLower(file));
    for (const std::string& file : inf.system_files) files.insert("s:" + ToLower(file));
  }
  return files;
}

// Holds the text beside the parsed form, so that the bytes staged and published are the very ones
// that were hashed.
struct LoadedPackage {
  fs::path inf_path;
  std::string text;
  DriverPackageInf inf;
  std::string identity;
};

// Reads and checks the INF; on failure reports it and returns the error.
uint32_t LoadPackage(std::string_view path_text, const Reporter& report, LoadedPackage* package) {
  // The output is filled only after every check has passed. The path is quoted in messages as the
  // caller wrote it.
  const auto path = ResolvePackagePath(path_text);
  if (!path) {
    return report.Error(kErrorInvalidParameter,
                        "The INF path " + Quoted(path_text) + " is not a fully qualified path.");
  }
  uint32_t error = 0;
  auto text = ReadSmallFile(*path, kMaxInfSize, &error);
  if (!text) return report.Error(error, "The INF file " + Quoted(path_text) + " cannot be read.");
  std::string message;
  // The parsed package owns its strings, so the text can be moved away afterwards; the identity
  // has to be taken before that move.
  auto inf = ParseDriverPackageInf(*text, &message);
  if (!inf) return report.Error(kErrorGeneralSyntax, "The INF file " + Quoted(path_text) + " is not valid: " + message);
  package->inf_path = *path;
  package->identity = Sha256Hex(*text);
  package->text = std::move(*text);
  package->inf = std::move(*inf);
  return kErrorSuccess;
}

bool FileIsPresent(const fs::path& path) {
  // With an error code nothing is thrown: a path that cannot be examined counts as absent, and so
  // does a folder.
  std::error_code error;
  return fs::is_regular_file(path, error);
}

uint32_t RegisterForms(const DriverPackageInf& inf, const Reporter& report) {
  // A package without forms does not need the print server at all.
  if (inf.forms.empty()) return kErrorSuccess;
  // A null name opens the local print server, not a printer; forms belong to the server.
  spl::ScopedPrinter server(nullptr, spl::PrinterAccess::kFull);
  if (!server) return report.Error(GetLastError(), "The print server cannot be opened to add the package's forms.");
  for (const InfForm& form : inf.forms) {
    spl::FormInfo1 info{};
    info.flags = spl::kFormUser;
    info.name = form.name.c_str();
    info.size = spl::FormSize{form.width, form.height};
    // The imageable area is the full sheet, without margins.
    info.imageable_area = spl::FormArea{0, 0, form.width, form.height};
    if (spl::AddForm(server.get(), 1, &info)) {
      report.Info("The form " + Quoted(form.name) + " is added.");
    } else if (GetLastError() == kErrorFileExists) {
      // The form that exists keeps its own size, and the install goes on.
      report.Info("The form " + Quoted(form.name) + " exists already.");
    } else {
      // One form that fails is a warning only; failing to open the server is what ends the
      // install.
      report.Warning("The form " + Quoted(form.name) + " cannot be added.", GetLastError());
    }
  }
  return kErrorSuccess;
}

// Deletes the package's forms that no other package of the store declares.
void RemoveForms(const DriverPackageInf& inf, const StoredPackage& except, const Reporter& report) {
  if (inf.forms.empty()) return;
  std::set<std::string> declared_elsewhere;
  for (const DriverPackageInf& other : OtherPackages(except)) {
    // Form names compare without regard to case, hence the lower case here and in the lookup
    // below.
    for (const InfForm& form : other.forms) declared_elsewhere.insert(ToLower(form.name));
  }
  spl::ScopedPrinter server(nullptr, spl::PrinterAccess::kFull);
  // Removing forms is best effort, so an uninstall goes on without them.
  if (!server) return;
  for (const InfForm& form : inf.forms) {
    if (declared_elsewhere.count(ToLower(form.name))) continue;
    if (spl::DeleteForm(server.get(), form.name.c_str())) {
      report.Info("The form " + Quoted(form.name) + " is removed.");
    }
  }
}

}  // namespace

fs::path DriverStoreFolder() { return SystemFolder() / "DriverStore" / "FileRepository"; }

std::vector<StoredPackage> ListDriverStore() {
  std::vector<StoredPackage> packages;
  // No records key means that no package was ever recorded, which gives an empty list, not an
  // error.
  const registry::Key records = registry::Key::Open(registry::Hive::kLocalMachine, kRecordsPath);
  if (!records) return packages;
  std::string name;
  // Names are taken by index, and a deletion would shift the ones after it. The full list is
  // gathered first, so callers may delete records while they walk it.
  for (uint32_t index = 0; records.EnumSubkey(index, &name); ++index) {
    if (auto package = ReadRecord(records, name)) packages.push_back(std::move(*package));
  }
  return packages;
}

// Returns 0 or the number of the error event it logged. Everything down to the lock only checks
// and changes no package, so a refused install leaves the store as it was.
uint32_t InstallDriverPackage(std::string_view inf_path, uint32_t flags, const InstallerRecord* installer,
                              bool* need_reboot, const PackageLog& log) {
  const Reporter report(log);
  // Stays false for the whole install; nothing below raises it.
  if (need_reboot) *need_reboot = false;
  if (flags & ~kInstallFlags) {
    return report.Error(
        kErrorInvalidFlags, "The install flags 0x" + [&] {
          char text[16];
          // A 32-bit value has at most eight hex digits, so the buffer is large enough.
          std::snprintf(text, sizeof text, "%x", flags);
          return std::string(text);
        }() + " are not valid.");
  }
  if (!IsAdministrator())
    return report.Error(kErrorAccessDenied, "Installing a driver package needs administrator rights.");
  report.Info("Installing the driver package " + Quoted(inf_path) + ".");

  LoadedPackage package;
  if (const uint32_t error = LoadPackage(inf_path, report, &package)) return error;
  const DriverPackageInf& inf = package.inf;
  // Two names for one architecture.
  if (!EqualsIgnoreCase(inf.architecture, "x64") && !EqualsIgnoreCase(inf.architecture, "amd64")) {
    return report.Error(kErrorInstallPlatformUnsupported,
                        "The package is for " + inf.architecture + " processors, this machine needs x64 packages.");
  }
  // No device is looked for, so asking for this condition ends the install here, before anything
  // is written.
  if (flags & kPackageOnlyIfDevicePresent) {
    return report.Error(kErrorNoSuchDeviceInstance, "No device of the package is present.");
  }

  // What the package brings, and what it lacks.
  const fs::path source = package.inf_path.parent_path();
  // Names in lower case that legacy mode lets the install go on without; present() consults it in
  // every later step.
  std::set<std::string> missing;
  for (const auto* list : {&inf.driver_files, &inf.system_files}) {
    for (const std::string& file : *list) {
      if (FileIsPresent(source / file)) continue;
      // Even legacy mode insists on the data file, because it stands in for a missing driver or
      // configuration file further down.
      if (!(flags & kPackageLegacyMode) || EqualsIgnoreCase(file, inf.data_file)) {
        return report.Error(kErrorFileNotFound, "The file " + Quoted(file) + " of the package is missing.");
      }
      // A file named in both lists is warned about once.
      if (missing.insert(ToLower(file)).second) {
        report.Warning("The file " + Quoted(file) + " of the package is missing; it is left out.", kErrorFileNotFound);
      }
    }
  }
  // Folds case, since DriverFile and the other keys may spell a name differently from the file
  // list.
  const auto present = [&](const std::string& file) { return !missing.count(ToLower(file)); };

  if (!EnsureMachineRoot()) return report.Error(GetLastError(), "The machine's folders cannot be made.");
  // From here to the return no other process changes the store. The lookups below therefore come
  // after the lock, or their answers could be out of date.
  StoreLock lock;
  // A registry that cannot be read and written is found before anything is
  // staged or published: the store's records and the driver live in it.
  if (const registry::Key records =
          registry::Key::Open(registry::Hive::kLocalMachine, kRecordsPath, registry::Access::kAll);
      !records && GetLastError() != kErrorFileNotFound) {
    // Kept in a variable because both the number and its description need it. A records key not
    // found was let through: that is the first install, and WriteRecord creates the key.
    const uint32_t error = GetLastError();
    return report.Error(error, "The driver package cannot be installed: " + registry::DescribeError(error) + ".");
  }
  std::optional<StoredPackage> existing = FindByIdentity(package.identity);
  // A package in the store whose driver is gone is not turned away below but installed again.
  const bool driver_installed = DriverIsInstalled(inf.driver_name);
  if (existing && driver_installed && !(flags & kPackageRepair)) {
    // An application that installs a package already present is still added to its users, so a
    // later uninstall by another one leaves the package in place.
    if (installer && !installer->application_id.empty() &&
        std::find(existing->applications.begin(), existing->applications.end(), installer->application_id) ==
            existing->applications.end()) {
      existing->applications.push_back(installer->application_id);
      UpdateApplications(*existing);
    }
    report.Success("The driver package is installed already as " + Quoted(existing->published_name) + ".");
    return kErrorSuccess;
  }
  // Since identity is a hash, an INF with one changed byte is another package. Updating a driver
  // under the same name therefore needs kPackageForce.
  if (driver_installed && !(flags & kPackageForce)) {
    const auto packages = ListDriverStore();
    const bool ours = std::any_of(packages.begin(), packages.end(), [&](const StoredPackage& stored) {
      return stored.identity == package.identity && EqualsIgnoreCase(stored.driver_name, inf.driver_name);
    });
    if (!ours) {
      return report.Error(spl::kErrorPrinterDriverAlreadyInstalled,
                          "The driver " + Quoted(inf.driver_name) + " is installed from another package.");
    }
  }

  // Staged in the store.
  StoredPackage record;
  record.identity = package.identity;
  record.inf_name = package.inf_path.filename().string();
  // Takes the form "name.inf_x64_" and the first 16 digits of the hash, so two packages with equal
  // INF names get separate folders.
  std::string store_name =
      ToLower(record.inf_name) + "_" + ToLower(inf.architecture) + "_" + package.identity.substr(0, 16);
  // A Linux file name may hold a backslash, but the store name is also one registry key name,
  // where it would start a subkey.
  std::replace(store_name.begin(), store_name.end(), '\\', '_');
  record.store_name = existing ? existing->store_name : store_name;
  // A repair keeps its folder and oem name and does not take a second one.
  record.published_name = existing ? existing->published_name : NextPublishedName();
  record.driver_name = inf.driver_name;
  // WriteRecord rewrites the whole list, so the applications counted before must be carried over.
  if (existing) record.applications = existing->applications;
  if (installer && !installer->application_id.empty() &&
      std::find(record.applications.begin(), record.applications.end(), installer->application_id) ==
          record.applications.end()) {
    record.applications.push_back(installer->application_id);
  }
  const fs::path staged = DriverStoreFolder() / record.store_name;
  // A new package that fails on its way in leaves nothing of itself in the
  // store: no staged folder, no published oemN.inf and .pnf, no record, so
  // a failed try does not take another oem name at the next try.
  struct NewPackageUndo {
    const StoredPackage* record = nullptr;  // null: the package was in the store before
    fs::path staged;
    fs::path published;
    bool done = false;
    // Runs on every return before done is set. The object is declared after the lock and so
    // destroyed before it, which keeps the clean-up under the lock.
    ~NewPackageUndo() {
      // A repair that fails leaves the stored package in place, since earlier installs rely on it.
      if (done || record == nullptr) return;
      std::error_code ignored;
      fs::remove(published, ignored);
      fs::remove(PrecompiledPath(published), ignored);
      fs::remove_all(staged, ignored);
      const registry::Key records =
          registry::Key::Open(registry::Hive::kLocalMachine, kRecordsPath, registry::Access::kAll);
      if (records) records.DeleteTree(record->store_name);
    }
  } undo{existing ? nullptr : &record, staged, InfFolder() / record.published_name};
  std::error_code folder_error;
  // A folder that exists already, as on a repair, is not an error.
  fs::create_directories(staged, folder_error);
  if (folder_error || !WriteTextReplacing(staged / record.inf_name, package.text)) {
    return report.Error(kErrorCantWrite, "The package cannot be staged in the driver store.");
  }
  for (const auto* list : {&inf.driver_files, &inf.system_files}) {
    for (const std::string& file : *list) {
      // Files noted as missing are passed over without a word, as their warning is already given.
      if (present(file) && !CopyFileReplacing(source / file, staged / file)) {
        return report.Error(GetLastError(), "The file " + Quoted(file) + " cannot be staged in the driver store.");
      }
    }
  }
  report.Info("The package is staged in the driver store as " + Quoted(record.store_name) + ".");

  // Published under its oem name.
  const fs::path published = InfFolder() / record.published_name;
  const std::string precompiled = "[Trevalo Precompiled INF]\nSource=" + package.inf_path.string() +
                                  "\nStore=" + record.store_name + "\nIdentity=" + record.identity + "\n";
  // The last error names the write that failed, because the second one is not tried after a failed
  // first.
  if (!WriteTextReplacing(published, package.text) || !WriteTextReplacing(PrecompiledPath(published), precompiled)) {
    return report.Error(GetLastError(), "The INF file cannot be published as " + Quoted(record.published_name) + ".");
  }
  // Written once the folder and the published INF exist, so a listed package has both.
  if (!WriteRecord(record, inf)) return report.Error(GetLastError(), "The driver store's record cannot be written.");
  report.Info("The INF file is published as " + Quoted(WindowsForm(published)) + ".");

  // Installed where the spooler looks for them.
  const auto install_files = [&](const std::vector<std::string>& files, const fs::path& folder) -> uint32_t {
    // Stops at the first file that fails; its number goes up through the two calls below.
    for (const std::string& file : files) {
      if (!present(file)) continue;
      if (!CopyFileReplacing(source / file, folder / file)) {
        return report.Error(GetLastError(),
                            "The file " + Quoted(file) + " cannot be copied to " + Quoted(WindowsForm(folder)) + ".");
      }
      report.Info("The file " + Quoted(file) + " is copied to " + Quoted(WindowsForm(folder)) + ".");
    }
    return kErrorSuccess;
  };
  // The files must be in place before the monitor and the driver are registered, as those calls
  // name them without a folder.
  if (const uint32_t error = install_files(inf.driver_files, PrinterDriverFolder())) return error;
  if (const uint32_t error = install_files(inf.system_files, SystemFolder())) return error;

  // Stays empty unless the monitor is installed, and the driver is then registered without one.
  std::string monitor;
  if (!inf.monitor_name.empty()) {
    if (!present(inf.monitor_file)) {
      report.Warning("The driver is installed without its language monitor " + Quoted(inf.monitor_name) +
                     ", whose module is missing.");
    } else if (spl::AddMonitor(nullptr, nullptr, inf.monitor_name.c_str(), inf.monitor_file.c_str())) {
      report.Info("The language monitor " + Quoted(inf.monitor_name) + " is installed.");
      monitor = inf.monitor_name;
    } else if (GetLastError() == spl::kErrorPrintMonitorAlreadyInstalled) {
      // A monitor that exists under this name is used as it is, even with a different module; the
      // difference is only warned about.
      const auto module = spl::MonitorModulePath(inf.monitor_name);
      if (!module || !EqualsIgnoreCase(module->filename().string(), inf.monitor_file)) {
        report.Warning("The language monitor " + Quoted(inf.monitor_name) + " is installed with another module.");
      }
      monitor = inf.monitor_name;
    } else {
      return report.Error(GetLastError(), "The language monitor " + Quoted(inf.monitor_name) + " cannot be installed.");
    }
  }

  // A library the package lacks cannot be named; the data file stands in.
  const std::string driver_file = present(inf.driver_file) ? inf.driver_file : inf.data_file;
  // Falls back to the driver file as already replaced: when both libraries are missing, both
  // fields name the data file, which is known to be present.
  const std::string config_file = present(inf.config_file) ? inf.config_file : driver_file;
  const std::string help_file = !inf.help_file.empty() && present(inf.help_file) ? inf.help_file : "";
  // Built as null-terminated names closed by one more null: a.dll and b.dll give
  // "a.dll\0b.dll\0\0". The previous names below take the same form.
  std::string dependent;
  for (const std::string& file : inf.DependentFiles()) {
    if (present(file)) dependent.append(file).push_back('\0');
  }
  dependent.push_back('\0');
  std::string previous;
  for (const std::string& name : inf.previous_names) previous.append(name).push_back('\0');
  previous.push_back('\0');
  // Holds bare pointers into the strings above and into inf, so those must stay alive and
  // unchanged until AddPrinterDriver returns.
  spl::DriverInfo6 info{};
  info.version = spl::kDriverVersion3;
  info.name = inf.driver_name.c_str();
  info.environment = spl::kEnvironmentX64;
  info.driver_path = driver_file.c_str();
  info.data_file = inf.data_file.c_str();
  info.config_file = config_file.c_str();
  info.help_file = help_file.c_str();
  info.dependent_files = dependent.c_str();
  info.monitor_name = monitor.c_str();
  info.default_datatype = "RAW";
  info.previous_names = previous.c_str();
  info.driver_date = inf.DriverDateSeconds();
  info.driver_version = inf.DriverVersionNumber();
  info.manufacturer = inf.manufacturer.c_str();
  info.oem_url = "";
  info.hardware_id = inf.hardware_id.c_str();
  info.provider = inf.provider.c_str();
  // Level 6 tells the spooler that info is a DriverInfo6; the two must match.
  if (!spl::AddPrinterDriver(nullptr, 6, &info)) {
    return report.Error(GetLastError(), "The printer driver " + Quoted(inf.driver_name) + " cannot be installed.");
  }
  // Comes after the driver is added, because the setup is attached to it by name. Module and entry
  // travel as one text, "module,entry".
  if (!inf.vendor_setup_file.empty() &&
      !spl::SetPrinterDriverVendorSetup(inf.driver_name.c_str(),
                                        inf.vendor_setup_file + "," + inf.vendor_setup_entry)) {
    return report.Error(GetLastError(), "The vendor setup of " + Quoted(inf.driver_name) + " cannot be registered.");
  }
  report.Info("The printer driver " + Quoted(inf.driver_name) + " is installed.");
  if (const uint32_t error = RegisterForms(inf, report)) return error;

  // Set after the last step that can fail. A return added above this line removes a new package
  // from the store again.
  undo.done = true;
  report.Success("The driver package " + Quoted(inf_path) + " is installed as " + Quoted(record.published_name) + ".");
  return kErrorSuccess;
}

// Needs the INF file itself with its text unchanged, since the package is found by the hash of
// that text and not by its name.
uint32_t UninstallDriverPackage(std::string_view inf_path, uint32_t flags, const InstallerRecord* installer,
                                bool* need_reboot, const PackageLog& log) {
  const Reporter report(log);
  if (need_reboot) *need_reboot = false;
  if (flags & ~kUninstallFlags) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", flags);
    return report.Error(kErrorInvalidFlags, "The uninstall flags 0x" + std::string(text) + " are not valid.");
  }
  if (!IsAdministrator()) {
    return report.Error(kErrorAccessDenied, "Uninstalling a driver package needs administrator rights.");
  }
  report.Info("Uninstalling the driver package " + Quoted(inf_path) + ".");
  LoadedPackage package;
  // Fails before the lock is taken, with the error already logged.
  if (const uint32_t error = LoadPackage(inf_path, report, &package)) return error;
  const DriverPackageInf& inf = package.inf;

  StoreLock lock;
  std::optional<StoredPackage> stored = FindByIdentity(package.identity);
  if (!stored) {
    report.Info("The driver package " + Quoted(inf_path) + " is not in the driver store.");
    return kErrorDriverPackageNotInStore;
  }
  if (installer && !installer->application_id.empty()) {
    auto& applications = stored->applications;
    // Removes the caller from the users: with A and B listed, A's uninstall leaves B and stops
    // below, and B's then goes through. Without an application id the list is not consulted and
    // the package is removed.
    applications.erase(std::remove(applications.begin(), applications.end(), installer->application_id),
                       applications.end());
    if (!applications.empty()) {
      // The shortened list is saved only when the package stays. When a later step fails, the
      // record still names the caller, who can try again.
      if (!UpdateApplications(*stored))
        return report.Error(GetLastError(), "The driver store's record cannot be written.");
      report.Success("The driver package stays installed for other applications.");
      return kErrorSuccess;
    }
  }

  bool driver_stays = false;
  // A driver that is gone already does not stop the rest of the removal.
  if (DriverIsInstalled(inf.driver_name)) {
    if (spl::DeletePrinterDriver(nullptr, spl::kEnvironmentX64, inf.driver_name.c_str())) {
      report.Info("The printer driver " + Quoted(inf.driver_name) + " is removed.");
    } else if (GetLastError() == kErrorPrinterDriverInUse && (flags & kPackageForce)) {
      // With kPackageForce a driver in use is left working, and its monitor, forms and files stay
      // with it, while the package still leaves the store.
      driver_stays = true;
      report.Warning("The printer driver " + Quoted(inf.driver_name) + " is in use by a printer; it stays installed.",
                     kErrorPrinterDriverInUse);
    } else {
      // Returns with the store untouched, as nothing has been removed up to here.
      return report.Error(GetLastError(), "The printer driver " + Quoted(inf.driver_name) + " cannot be removed.");
    }
  }
  // A driver that stays may still need its monitor. The driver is dealt with first because a
  // monitor counts as in use while a driver names it.
  bool monitor_stays = driver_stays;
  if (!inf.monitor_name.empty() && !driver_stays) {
    if (spl::DeleteMonitor(nullptr, nullptr, inf.monitor_name.c_str())) {
      report.Info("The language monitor " + Quoted(inf.monitor_name) + " is removed.");
    } else if (GetLastError() == spl::kErrorPrintMonitorInUse) {
      monitor_stays = true;
      report.Info("The language monitor " + Quoted(inf.monitor_name) + " stays for the drivers that use it.");
    } else if (GetLastError() != spl::kErrorUnknownPrintMonitor) {
      // A monitor that may still be registered keeps its module file. One that the spooler does
      // not know falls through, and its module may be deleted.
      monitor_stays = true;
      report.Warning("The language monitor " + Quoted(inf.monitor_name) + " cannot be removed.", GetLastError());
    }
  }

  // The forms go with the driver; while a printer keeps the driver, they stay for it.
  if (!driver_stays) RemoveForms(inf, *stored, report);

  if ((flags & kPackageDeleteFiles) && !driver_stays) {
    // Must be read while the other packages are in the store; their INF copies tell which files
    // are shared.
    const std::set<std::string> needed = FilesOfOtherPackages(*stored);
    const auto remove_files = [&](const std::vector<std::string>& files, const fs::path& folder, const char* kind) {
      for (const std::string& file : files) {
        // The prefix joins the lower-case name to match the set's form, such as "s:" before a
        // system file.
        if (needed.count(kind + ToLower(file))) continue;
        if (monitor_stays && EqualsIgnoreCase(file, inf.monitor_file)) continue;
        const fs::path path = folder / file;
        // A file that was left out at install or is gone already is passed over without a warning.
        if (!FileIsPresent(path)) continue;
        // Fresh for each file, so one postponed deletion does not mark the next file.
        bool deferred = false;
        if (DeleteFileNowOrAtNextStart(path, &deferred) && !deferred) {
          report.Info("The file " + Quoted(WindowsForm(path)) + " is deleted.");
        } else if (deferred) {
          // The one place where an uninstall asks for a restart; it does so for files in use, not
          // for those that cannot be deleted.
          if (need_reboot) *need_reboot = true;
          report.Warning("The file " + Quoted(WindowsForm(path)) + " is in use; it is deleted at the next start.",
                         kErrorSharingViolation);
        } else {
          report.Warning("The file " + Quoted(WindowsForm(path)) + " cannot be deleted.", GetLastError());
        }
      }
    };
    remove_files(inf.driver_files, PrinterDriverFolder(), "d:");
    remove_files(inf.system_files, SystemFolder(), "s:");
  }

  // Comes last, so each error return above leaves the package in the store for another try.
  if (const uint32_t error = RemoveFromStore(*stored, report)) return error;
  report.Success("The driver package " + Quoted(inf_path) + " is uninstalled.");
  return kErrorSuccess;
}

// Takes away only what the store holds. With force the driver may be installed still, and it stays
// so, with its files, monitor and forms.
uint32_t DeletePublishedDriverPackage(std::string_view published_name, bool force, const PackageLog& log) {
  const Reporter report(log);
  if (!IsAdministrator()) {
    return report.Error(kErrorAccessDenied, "Deleting a driver package needs administrator rights.");
  }
  // Turns down names that are not of the form oemN.inf before the lock is waited for.
  if (!IsPublishedName(published_name)) {
    return report.Error(kErrorInvalidParameter, Quoted(published_name) + " is not the name of a published package.");
  }
  StoreLock lock;
  for (const StoredPackage& package : ListDriverStore()) {
    if (!EqualsIgnoreCase(package.published_name, published_name)) continue;
    // Asks whether a driver of this name is installed at all, not which package brought it.
    if (!force && !package.driver_name.empty() && DriverIsInstalled(package.driver_name)) {
      return report.Error(kErrorPrinterDriverInUse,
                          "The package's driver " + Quoted(package.driver_name) + " is installed.");
    }
    // Returns with the first match, so one call removes at most one package.
    return RemoveFromStore(package, report);
  }
  return report.Error(kErrorFileNotFound,
                      "No package of the driver store is published as " + Quoted(published_name) + ".");
}

}  // namespace platform::install
