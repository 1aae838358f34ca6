// The sensor-hub library stand-in fills and releases its records at their
// stated offsets.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "os/library.h"
#include "os/tactor.h"
#include "sim/machine.h"

namespace {

// The records as the library reads and writes them: the callers'
// declarations must agree.
static_assert(sizeof(os::TactorCommandRecord) == 20492);
static_assert(sizeof(os::TactorEntry) == 20484 && offsetof(os::TactorEntry, text) == 4);
static_assert(sizeof(os::TactorResultList) == 8 && offsetof(os::TactorResultList, entries) == 0 &&
              offsetof(os::TactorResultList, count) == 4);

template <typename Fn>
Fn TactorProc(os::HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(os::GetProcAddress(module, name));
}

TEST(TactorStandIn, CommandRecordsResultListsAndFeatures) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  machine.tactor().commands["-FWSTAT"] = {0, {{0, "Sensors: 2"}, {0x2A, "Sensor LUID: 0x12"}}, {}};
  machine.tactor().features["Version"] = "Version: 5.2";
  const os::HMODULE module = os::LoadLibraryA("TactorLib.dll");
  ASSERT_NE(module, nullptr);
  const auto parse = TactorProc<os::TactorParseInfoCommandLineFn>(module, "TactorParseInfoCommandLine");
  const auto execute = TactorProc<os::TactorExecInfoCmdFn>(module, "TactorExecInfoCmd");
  const auto release = TactorProc<os::TactorReleaseCommandLineFn>(module, "TactorReleaseCommandLine");
  const auto feature = TactorProc<os::TactorGetFeatureFn>(module, "TactorGetFeature");

  auto record = std::make_unique<os::TactorCommandRecord>();
  std::memset(record.get(), 0, sizeof(os::TactorCommandRecord));
  char command[] = "-FWSTAT";
  char* argv[] = {command};
  record->bytes[20491] = 1;  // the record's last byte: not cleared
  EXPECT_NE(parse(1, argv, record.get()), 0);
  record->bytes[20491] = 0;
  ASSERT_EQ(parse(1, argv, record.get()), 0);

  os::TactorResultList results{nullptr, 0};
  ASSERT_EQ(execute(*record, &results), 0);
  ASSERT_EQ(results.count, 2);
  ASSERT_NE(results.entries, nullptr);
  EXPECT_EQ(results.entries[0].status, 0u);
  EXPECT_STREQ(results.entries[0].text, "Sensors: 2");
  EXPECT_EQ(results.entries[1].status, 0x2Au);
  EXPECT_STREQ(results.entries[1].text, "Sensor LUID: 0x12");
  EXPECT_EQ(machine.tactor().live_results, 1);

  EXPECT_EQ(release(record.get(), &results), 0);
  EXPECT_EQ(results.entries, nullptr);
  EXPECT_EQ(results.count, 0);
  EXPECT_EQ(machine.tactor().live_results, 0);
  EXPECT_EQ(record->bytes[0], 0) << "the record is cleared";

  auto entry = std::make_unique<os::TactorEntry>();
  entry->status = 99;
  os::TactorEntry* asked = entry.get();
  ASSERT_EQ(feature("Version", &asked), 0);
  EXPECT_EQ(entry->status, 0u);
  EXPECT_STREQ(entry->text, "Version: 5.2");
  EXPECT_NE(feature("Unknown", &asked), 0);
  EXPECT_TRUE(os::FreeLibrary(module));
}

}  // namespace
