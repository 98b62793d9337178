// The two modules as the spooler service meets them: the monitor's one entry
// point and its table, the plug-in's entry points found by name, its printer
// data kept through the machine's spooler, and the version block of each.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <fstream>

#include "common/pmp_records.h"
#include "common/print_mon_plugin.h"
#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/portmon/port_table.h"
#include "platform/registry/registry.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/monitor_interface.h"
#include "platform/spooler/printer_data.h"
#include "platform/spooler/printers.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/version/version_reader.h"

namespace twl {
namespace {

namespace spl = platform::spooler;

// Finds a shared object's functions by name, as a host process does. Each test makes its own
// Module, but since nothing unloads it and dlopen gives back an object that is already loaded, a
// module's static state carries over between tests run in one process.
class Module {
 public:
  // RTLD_NOW resolves undefined functions during the load, so a missing dependency shows up here
  // as a null handle and not at the first call. RTLD_LOCAL keeps one module's symbols from
  // satisfying the other's.
  explicit Module(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  // Left loaded: the monitor's records live until the process ends.
  template <typename Function>
  Function Get(const char* name) const {
    // The cast is unchecked: Function must match the exported signature exactly. An absent name
    // gives null, which some tests expect. Check ok() first, because dlsym can take a null handle
    // to mean the default search scope.
    return reinterpret_cast<Function>(dlsym(handle_, name));
  }
  bool ok() const { return handle_ != nullptr; }

 private:
  void* handle_;
};

TEST(PrintMonitorModuleTest, InitializePrintMonitorGivesTheTableOfSixFunctions) {
  Module monitor(TWL_PRINT_MON_MODULE);
  ASSERT_TRUE(monitor.ok()) << dlerror();
  auto initialize = monitor.Get<spl::InitializePrintMonitorFn>(spl::kInitializePrintMonitorName);
  ASSERT_NE(initialize, nullptr);
  spl::LanguageMonitor* table = initialize();
  ASSERT_NE(table, nullptr);
  // 136 is 17 pointers of 8 bytes: the six functions and eleven empty slots checked below. The
  // size field itself is not counted.
  EXPECT_EQ(table->size, 136u);
  // A second call must return the same address, so the table is shared and not made anew for each
  // caller.
  EXPECT_EQ(initialize(), table);
  const spl::LanguageMonitorTable& t = table->table;
  EXPECT_NE(t.OpenPortEx, nullptr);
  EXPECT_NE(t.StartDocPort, nullptr);
  EXPECT_NE(t.WritePort, nullptr);
  EXPECT_NE(t.ReadPort, nullptr);
  EXPECT_NE(t.EndDocPort, nullptr);
  EXPECT_NE(t.ClosePort, nullptr);
  for (void* empty : {t.EnumPorts, t.OpenPort, t.AddPort, t.AddPortEx, t.ConfigurePort, t.DeletePort,
                      t.GetPrinterDataFromPort, t.SetPortTimeOuts, t.XcvOpenPort, t.XcvDataPort, t.XcvClosePort}) {
    EXPECT_EQ(empty, nullptr);
  }
  // Starts as a non-null dummy that is never dereferenced, so the null check below proves that the
  // failed open cleared it.
  spl::MonitorHandle handle = reinterpret_cast<spl::MonitorHandle>(1);
  EXPECT_EQ(t.OpenPortEx(nullptr, "P", &handle, nullptr), 0);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(t.ClosePort(nullptr), 0);
}

TEST(PrintMonitorModuleTest, ModulesCarryThePackageVersion) {
  for (const char* path : {TWL_PRINT_MON_MODULE, TWL_PRINT_MON_PLUGIN_MODULE}) {
    const std::optional<platform::version::VersionBlock> block = platform::version::ReadVersionBlock(path);
    ASSERT_TRUE(block.has_value()) << path;
    EXPECT_EQ(block->FindString("FileVersion"), "8.2.4.0") << path;
    EXPECT_EQ(block->FindString("ProductVersion"), "R8-V2.04-FINAL / 2018JUL02") << path;
  }
  // The dereference relies on the loop above: a failed ASSERT_TRUE there leaves the test, so both
  // modules are known to have a version block by now.
  EXPECT_EQ(platform::version::ReadVersionBlock(TWL_PRINT_MON_MODULE)->FindString("ModuleName"), "Twl_PrintMon");
  EXPECT_EQ(platform::version::ReadVersionBlock(TWL_PRINT_MON_PLUGIN_MODULE)->FindString("ModuleName"),
            "Twl_PrintMonPlugin");
}

// A printer of the machine root for the plug-in's printer data.
class PluginModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The port has a name that the printer can refer to, but no socket exists at its address, so
    // no printer answers in these tests.
    ASSERT_TRUE(platform::portmon::SetPortTransport("SIM1", "sim:/nonexistent.sock"));
    for (const char* file : {"Twl_M37_x64.dll", "Twl_M37_x64.gpd"}) {
      std::ofstream(platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers) / file) << "model-data 1\n";
    }
    spl::DriverInfo3 driver{};
    driver.name = "Quarnholt Trevalo M37";
    driver.driver_path = "Twl_M37_x64.dll";
    driver.data_file = "Twl_M37_x64.gpd";
    ASSERT_TRUE(spl::AddPrinterDriver(nullptr, 3, &driver)) << platform::GetLastError();
    spl::PrinterInfo2 info{};
    info.printer_name = "M37";
    info.port_name = "SIM1";
    info.driver_name = "Quarnholt Trevalo M37";
    printer = spl::ScopedPrinter(spl::AddPrinter(nullptr, 2, &info));
    ASSERT_TRUE(printer) << platform::GetLastError();
  }

  // Returns the named value cut to its real length, or an empty vector if the read fails or the
  // type is not binary. Callers therefore see a missing record as size 0. Values over 512 bytes do
  // not fit the buffer.
  std::vector<uint8_t> Value(const char* name) {
    std::vector<uint8_t> data(512);
    uint32_t type = 0;
    uint32_t needed = 0;
    // Zero means success here, unlike AddPrinterDriver above, whose result is tested as true.
    if (spl::GetPrinterDataEx(printer.get(), "TREVALO-DRIVER", name, &type, data.data(),
                              static_cast<uint32_t>(data.size()), &needed) != 0 ||
        type != platform::registry::kRegBinary) {
      return {};
    }
    data.resize(needed);
    return data;
  }

  // Members are destroyed in reverse order, so the printer handle is closed while the machine root
  // still exists. Keep root first.
  platform::testing::ScopedMachineRoot root;
  spl::ScopedPrinter printer;
  Module plugin{TWL_PRINT_MON_PLUGIN_MODULE};
};

TEST_F(PluginModuleTest, EntryPointsAreFoundByNameAndKeepTheirRecordsAsPrinterData) {
  ASSERT_TRUE(plugin.ok()) << dlerror();
  EXPECT_EQ(plugin.Get<void*>(pmp::kStartMonitor2Name), nullptr);
  EXPECT_EQ(plugin.Get<void*>(pmp::kStartDocument2Name), nullptr);
  auto start = plugin.Get<TwlPmpStartMonitorFunction>(pmp::kStartMonitorName);
  auto end = plugin.Get<TwlPmpHandleFunction>(pmp::kEndMonitorName);
  auto start_document = plugin.Get<TwlPmpStartDocumentFunction>(pmp::kStartDocumentName);
  auto end_page = plugin.Get<TwlPmpHandleFunction>(pmp::kEndPageName);
  auto cancel = plugin.Get<TwlPmpCancelDocumentFunction>(pmp::kCancelDocumentName);
  for (void* entry : {reinterpret_cast<void*>(start), reinterpret_cast<void*>(end),
                      reinterpret_cast<void*>(start_document), reinterpret_cast<void*>(end_page),
                      reinterpret_cast<void*>(cancel), plugin.Get<void*>(pmp::kEndDocumentName),
                      plugin.Get<void*>(pmp::kStartPageName), plugin.Get<void*>(pmp::kServiceRoutineName)}) {
    ASSERT_NE(entry, nullptr);
  }

  // Settings of another version are replaced by the defaults and written back.
  PmpSettings old{};
  // The size is right and the interval of 2 differs from the default of 30, so the checks below
  // can tell replaced settings from kept ones. The other fields stay zero.
  old.Size = kPmpSettingsSize;
  old.ServiceInterval = 2;
  ASSERT_EQ(spl::SetPrinterDataEx(printer.get(), "TREVALO-DRIVER", "TREVALO-PMP-SETTINGS",
                                  platform::registry::kRegBinary, reinterpret_cast<const uint8_t*>(&old),
                                  sizeof(old)),
            0u);
  uint32_t interval = 0;
  void* handle = start("SIM1", "M37", nullptr, &interval, nullptr, nullptr);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(interval, 30u);
  const std::vector<uint8_t> settings = Value("TREVALO-PMP-SETTINGS");
  // Must stop the test on a mismatch, because bytes 4 and 5 are indexed next.
  ASSERT_EQ(settings.size(), kPmpSettingsSize);
  EXPECT_EQ(settings[4], 1);
  EXPECT_EQ(settings[5], 30);
  EXPECT_EQ(Value("TREVALO-PMP-PRINTER-INFO").size(), kPmpPrinterInfoSize);
  EXPECT_EQ(Value("TREVALO-PMP-PRINTER-STATUS").size(), kPmpPrinterStatusSize);
  EXPECT_EQ(Value("TREVALO-PMP-PRINTER-SENSOR").size(), kPmpPrinterSensorSize);

  // One document, job 41, is started, ends one page and is cancelled. The stored record must then
  // show job 41, cancelled, with 1 page.
  ASSERT_EQ(start_document(handle, "M37", 41, 1, nullptr), 1);
  ASSERT_EQ(end_page(handle), 1);
  ASSERT_EQ(cancel(handle, 30), 1);
  const std::vector<uint8_t> job = Value("TREVALO-PMP-JOB-INFO");
  ASSERT_EQ(job.size(), kPmpJobInfoSize);
  PmpJobInfo record;
  std::memcpy(&record, job.data(), sizeof(record));
  // The unary plus makes a plain value, so gtest's reference parameters bind to a temporary and
  // not to the record's field, and a small integer prints as a number.
  EXPECT_EQ(+record.JobId, 41);
  EXPECT_EQ(+record.Status, kPmpJobCancelled);
  EXPECT_EQ(+record.Pages, 1u);

  // Last use of the handle. The null calls after it must return 0 and not crash.
  EXPECT_EQ(end(handle), 1);
  EXPECT_EQ(end(nullptr), 0);
  EXPECT_EQ(end_page(nullptr), 0);
}

}  // namespace
}  // namespace twl
