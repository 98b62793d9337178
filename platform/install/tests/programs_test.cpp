// Programs started without a shell, the plug-and-play utility, the service
// manager over the real spooler service, and what the machine says about
// itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/install/driver_store.h"
#include "platform/install/pnp_utility.h"
#include "platform/install/process.h"
#include "platform/install/service_manager.h"
#include "platform/install/service_restart.h"
#include "platform/install/system_info.h"
#include "platform/spooler/service_control.h"
#include "platform/spooler/tests/service_end.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::install {
namespace {
namespace fs = std::filesystem;

// An upper limit and not a delay: calls return as soon as the program ends or the state is
// reached. It is generous so that a slow machine does not fail the tests.
constexpr uint32_t kPatienceMs = 30000;

TEST(ProcessTest, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
  // test(1) compares its arguments as texts: a shell would have run the
  // command after the ';' and left test with other arguments.
  const std::string text = "a; touch /tmp/twl-should-not-exist $(id)";
  // The three arguments make the test "text = text", which exits with 0 only if both copies arrive
  // whole, with spaces, semicolon and "$(id)" untouched.
  EXPECT_EQ(RunProgram("/usr/bin/test", {text, "=", text}, kPatienceMs), 0);
  EXPECT_FALSE(fs::exists("/tmp/twl-should-not-exist"));
  // An exit code of 1 is still a result: the returned value is present and holds 1. It is empty
  // only when the program could not be run or did not end in time.
  EXPECT_EQ(RunProgram("/usr/bin/test", {"a", "=", "b"}, kPatienceMs), 1);
}

TEST(ProcessTest, AProgramThatCannotRunIsToldApartFromOneThatFailed) {
  EXPECT_FALSE(RunProgram("/nonexistent/program", {}, kPatienceMs));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  // The file exists, so the error is access denied and not file not found.
  EXPECT_FALSE(RunProgram("/etc/passwd", {}, kPatienceMs));  // not executable
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_FALSE(RunProgram("", {}, kPatienceMs));
}

TEST(ProcessTest, AProgramThatOutlivesItsTimeIsEndedAndReported) {
  // The program would sleep for 30 seconds but gets 50 milliseconds. The result is empty, as for a
  // program that never started, and only the last error tells the two apart.
  EXPECT_FALSE(RunProgram("/bin/sleep", {"30"}, 50));
  EXPECT_EQ(GetLastError(), kErrorTimeout);
}

TEST(ProcessTest, TheProgramFolderIsTheFolderOfTheRunningFile) {
  const auto folder = CurrentProgramFolder();
  ASSERT_TRUE(folder);
  // The running file is the test program itself, so its own name must be found in the folder.
  EXPECT_TRUE(fs::exists(*folder / "platform_install_tests"));
}

TEST(SystemInfoTest, TheMachineRootDescribesTheMachine) {
  const platform::testing::ScopedMachineRoot root;
  // Nothing has been written to the system file yet, so these are the defaults: amd64 and version
  // 6.2.
  EXPECT_EQ(NativeProcessorArchitecture(), ProcessorArchitecture::kAmd64);
  EXPECT_EQ(GetSystemVersion().major, 6u);
  EXPECT_EQ(GetSystemVersion().minor, 2u);
  {
    // The inner block closes the stream, so the text is on disk before the next query reads it.
    std::ofstream config(MachineFolderPath(MachineFolder::kConfig) / "system");
    config << "# an old 32-bit machine\nprocessor-architecture = x86\nversion = 5.1  # XP\n";
  }
  // The new values show up in the same process, so the answers follow the file as it is now.
  // Comment lines, a comment after a value and spaces around '=' are accepted: "5.1  # XP" gives 5
  // and 1.
  EXPECT_EQ(NativeProcessorArchitecture(), ProcessorArchitecture::kIntel);
  EXPECT_EQ(GetSystemVersion().major, 5u);
  EXPECT_EQ(GetSystemVersion().minor, 1u);
  {
    std::ofstream config(MachineFolderPath(MachineFolder::kConfig) / "system");
    // Opening the file again empties it, so the x86 and 5.1 written before are gone. Values that
    // cannot be understood fall back to the defaults rather than fail.
    config << "processor-architecture = PDP-11\nversion = six\n";
  }
  EXPECT_EQ(NativeProcessorArchitecture(), ProcessorArchitecture::kAmd64);
  EXPECT_EQ(GetSystemVersion().major, 6u);
}

TEST(PnpUtilityTest, DeletesAPublishedPackageAndSaysWhenItCannot) {
  const platform::testing::ScopedMachineRoot root;
  const fs::path package = root.path() / "package";
  fs::create_directories(package);
  {
    std::ofstream inf(package / "Plain.x64.inf");
    inf << "[Version]\nSignature=$Trevalo Driver Package$\nClass=Printer\nProvider=Q\nDriverVer=01/01/2018,1.0.0.0\n"
           "Architecture=x64\n[Driver]\nName=Plain\nDataFile=plain.gpd\n[DriverFiles]\nplain.gpd\n";
    // The temporary stream closes at the end of the statement, so the data file named by the INF
    // is complete before the installation reads it.
    std::ofstream(package / "plain.gpd") << "model-data 1\n";
  }
  // Here 0 means success. It is the first package in a fresh root, so it is published as oem0.inf,
  // the name the utility is given below.
  ASSERT_EQ(InstallDriverPackage((package / "Plain.x64.inf").string(), 0, nullptr, nullptr, {}), 0u);
  const fs::path utility = PnpUtilityProgram();
  ASSERT_TRUE(fs::exists(utility)) << utility;
  // Without -f the utility refuses with exit code 1 and the package stays in the store. With -f
  // the same deletion gives 0, and a repeat gives 1 because nothing is left to delete. An unknown
  // option gives 2.
  EXPECT_EQ(RunProgram(utility, {"-d", "oem0.inf"}, kPatienceMs, ChildOutput::kDiscard), 1);
  EXPECT_EQ(ListDriverStore().size(), 1u);
  EXPECT_EQ(RunProgram(utility, {"-f", "-d", "oem0.inf"}, kPatienceMs, ChildOutput::kDiscard), 0);
  EXPECT_TRUE(ListDriverStore().empty());
  EXPECT_EQ(RunProgram(utility, {"-f", "-d", "oem0.inf"}, kPatienceMs, ChildOutput::kDiscard), 1);
  EXPECT_EQ(RunProgram(utility, {"-x"}, kPatienceMs, ChildOutput::kDiscard), 2);
}

// The real spooler service of a fresh machine root; stopped again at the end.
class ServiceManagerTest : public ::testing::Test {
 protected:
  // The body of a destructor runs before the members are destroyed, so the service ends while its
  // machine root still exists. Stopping it later would leave it running on a root that is gone.
  ~ServiceManagerTest() override { spooler::testing::EndSpoolerService(kPatienceMs); }

  // Polls the service's state until it is `wanted`, for a bounded time.
  static bool Reaches(const Service& service, ServiceState wanted) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    ServiceState state{};
    while (service.QueryState(&state) && state != wanted) {
      // Checked only after a query that found another state, so the service is asked at least
      // once. A query that fails also ends the loop.
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return state == wanted;
  }

  platform::testing::ScopedMachineRoot root_;
};

TEST_F(ServiceManagerTest, StartsAndStopsTheSpoolerWithPendingStatesBetween) {
  const auto manager = ServiceManager::Open(ServiceAccess::kAll);
  ASSERT_TRUE(manager);
  const auto spooler = manager->OpenService("spooler", ServiceAccess::kAll);
  ASSERT_TRUE(spooler);
  ServiceState state{};
  ASSERT_TRUE(spooler->QueryState(&state));
  EXPECT_EQ(state, kServiceStopped);
  // Stopping a stopped service is an error at this level, whereas StopServiceAndWait takes it as
  // done.
  EXPECT_FALSE(spooler->Stop());
  EXPECT_EQ(GetLastError(), kErrorServiceNotActive);

  ASSERT_TRUE(spooler->Start());
  ASSERT_TRUE(spooler->QueryState(&state));
  // Start returns without waiting for the service to be up, so either state is right here. The
  // wait for running comes next.
  EXPECT_TRUE(state == kServiceStartPending || state == kServiceRunning) << state;
  ASSERT_TRUE(Reaches(*spooler, kServiceRunning));
  EXPECT_FALSE(spooler->Start());
  EXPECT_EQ(GetLastError(), kErrorServiceAlreadyRunning);

  ASSERT_TRUE(spooler->Stop());
  ASSERT_TRUE(Reaches(*spooler, kServiceStopped));
}

TEST_F(ServiceManagerTest, StopAndStartWaitUntilTheServiceSettles) {
  std::vector<uint32_t> waits;
  // Stands in for the real wait: it records the time asked for but sleeps only a fiftieth of it,
  // so 500 ms becomes 10 ms. It must still sleep a little, since a real service needs time to
  // change state.
  const ServiceWait wait = [&](uint32_t ms) {
    waits.push_back(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms / 50));
  };
  // Already stopped: nothing sent, nothing waited.
  EXPECT_TRUE(StopServiceAndWait(kSpoolerServiceName, wait));
  EXPECT_TRUE(waits.empty());
  ASSERT_TRUE(StartServiceAndWait(kSpoolerServiceName, wait));
  // Starting takes at least two waits, and the first and last are of 500 ms.
  ASSERT_GE(waits.size(), 2u);
  EXPECT_EQ(waits.front(), 500u);
  EXPECT_EQ(waits.back(), 500u);
  EXPECT_EQ(spooler::QuerySpoolerService(), spooler::ServiceState::kRunning);
  // Emptied so that the next check sees only the waits of the second start, which finds the
  // service running and needs none.
  waits.clear();
  EXPECT_TRUE(StartServiceAndWait(kSpoolerServiceName, wait));
  EXPECT_TRUE(waits.empty());
  ASSERT_TRUE(StopServiceAndWait(kSpoolerServiceName, wait)) << GetLastError() << " " << waits.size();
  EXPECT_EQ(spooler::QuerySpoolerService(), spooler::ServiceState::kStopped);
  EXPECT_FALSE(StopServiceAndWait("Telnet", wait));
  EXPECT_EQ(GetLastError(), kErrorServiceDoesNotExist);
}

TEST_F(ServiceManagerTest, KnowsOnlyTheSpoolerAndGuardsFullAccess) {
  const auto reader = ServiceManager::Open(ServiceAccess::kQuery);
  ASSERT_TRUE(reader);
  EXPECT_FALSE(reader->OpenService("Telnet", ServiceAccess::kQuery));
  EXPECT_EQ(GetLastError(), kErrorServiceDoesNotExist);
  // The name is known in any letter case, so the refusal is about access: a manager opened for
  // queries cannot hand out full access to a service.
  EXPECT_FALSE(reader->OpenService("Spooler", ServiceAccess::kAll));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  const auto query_only = reader->OpenService("SPOOLER", ServiceAccess::kQuery);
  ASSERT_TRUE(query_only);
  // Access is also checked on the opened service: one opened for queries can be read but not
  // started.
  EXPECT_FALSE(query_only->Start());
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
}

}  // namespace
}  // namespace platform::install
