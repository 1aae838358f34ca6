// Device names: row matching with wildcards and the last row as the answer
// for every unmatched key, the buffer rules, where a function's identity comes
// from, the module's table against the generic one, and the adapter name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwl_status.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "support/hwl_driver_connection.h"
#include "support/pci_machines.h"
#include "support/statuses.h"
#include "support/test_module.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

using test::Location;
using test::Packed;

// A module-style table: specific rows before the general ones they refine.
constexpr HwlDeviceNameEntry kTable[] = {
    {0x7A1C, 0x7B20, 0x7A1C, 0x0003, 0x05, "Rev 5 of OEM board 3", "C1"},
    {0x7A1C, 0x7B20, 0x7A1C, 0xFFFF, 0xFF, "Any board of the OEM", "C1"},
    {0x7A1C, 0x7B20, 0xFFFF, 0xFFFF, 0xFF, "Any board", "C1"},
    {0x7A1C, 0x7B21, 0xFFFF, 0x0009, 0xFF, "Board 9 of any vendor", "C2"},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, "Unknown Device", "Unknown Device"},
};
// A table whose last row is one of its own devices, not the catch-all.
constexpr HwlDeviceNameEntry kOwnLastRow[] = {
    {0x7A1C, 0x7B40, 0xFFFF, 0xFFFF, 0xFF, "Arvane(R) 10G Adapter X4", "C4"},
    {0x7A1C, 0x7B41, 0xFFFF, 0xFFFF, 0xFF, "Arvane(R) 10G Adapter X4-2", "C4"},
};

TEST(DeviceNameRows, Matching) {
  const struct {
    const char* why;
    HwlDeviceNameKey key;
    const HwlDeviceNameEntry* table;
    std::uint32_t rows;
    const char* name;
  } kCases[] = {
      {"every field equal", {0x7A1C, 0x7B20, 0x7A1C, 0x0003, 0x05}, kTable, 5, "Rev 5 of OEM board 3"},
      {"another revision: the next row", {0x7A1C, 0x7B20, 0x7A1C, 0x0003, 0x06}, kTable, 5, "Any board of the OEM"},
      {"another subsystem vendor", {0x7A1C, 0x7B20, 0x3E5D, 0x0003, 0x05}, kTable, 5, "Any board"},
      {"wildcard subsystem vendor", {0x7A1C, 0x7B21, 0x3E5D, 0x0009, 0x00}, kTable, 5, "Board 9 of any vendor"},
      {"subsystem differs", {0x7A1C, 0x7B21, 0x3E5D, 0x0008, 0x00}, kTable, 5, "Unknown Device"},
      {"vendor differs", {0x7A1D, 0x7B20, 0x7A1C, 0x0003, 0x05}, kTable, 5, "Unknown Device"},
      {"the catch-all's own key", {0xFFFF, 0xFFFF, 0, 0, 0}, kTable, 5, "Unknown Device"},
      {"the zero key", {}, kTable, 5, "Unknown Device"},
      {"the last row is the answer", {0x7A1C, 0x7B99, 0, 0, 0}, kOwnLastRow, 2, "Arvane(R) 10G Adapter X4-2"},
      {"a row before it matches", {0x7A1C, 0x7B40, 1, 2, 3}, kOwnLastRow, 2, "Arvane(R) 10G Adapter X4"},
      {"the catch-all alone", {0x7A1C, 0x7B20, 0, 0, 0}, kHwlUnknownDeviceName, 1, "Unknown Device"},
  };
  for (const auto& c : kCases) {
    std::uint32_t length = 999;
    const char* name = HwlFindDeviceName(&c.key, &length, c.table, c.rows);
    ASSERT_NE(name, nullptr) << c.why;
    EXPECT_STREQ(name, c.name) << c.why;
    EXPECT_EQ(length, std::strlen(c.name)) << c.why;
  }
  const HwlDeviceNameKey key{};
  std::uint32_t length = 999;
  EXPECT_EQ(HwlFindDeviceName(nullptr, &length, kTable, 5), nullptr);
  EXPECT_EQ(HwlFindDeviceName(&key, &length, nullptr, 5), nullptr);
  EXPECT_EQ(HwlFindDeviceName(&key, &length, kTable, 0), nullptr);
  EXPECT_EQ(length, 999u);
  EXPECT_STREQ(HwlFindDeviceName(&key, nullptr, kTable, 5), "Unknown Device");
}

// The library on a machine of the test's own, reaching configuration space
// through the ports.
class DeviceNames : public ::testing::Test {
 protected:
  DeviceNames() { HwlClearDeviceIdOverrides(); }
  ~DeviceNames() override {
    HwlClearDeviceIdOverrides();
    HwlResetTraceState();
  }
  // A function of vendor 0x7A1C with its subsystem and revision.
  sim::PciFunction& Add(std::uint32_t packed, std::uint16_t device_id, std::uint32_t subsystem = 0x00037A1C,
                        std::uint8_t revision = 5) {
    sim::PciFunction& f =
        machine_.pci().Add(packed & 0xFF, (packed >> 8) & 0x1F, (packed >> 13) & 0x7, 0x7A1C, device_id);
    f.SetDword(0x08, 0x02000000u | revision);
    f.SetDword(0x2C, subsystem);
    f.config[0x0E] = 0x80;  // multi-function: every function of the device is listed
    return f;
  }
  // The location the system lists for `packed`.
  HWL_DEVICE_LOCATION OsLocation(std::uint32_t packed) {
    HWL_DEVICE_LOCATION locations[16];
    std::uint32_t count = 16;
    EXPECT_EQ(HwlGetDeviceLocations(locations, &count), 0u);
    for (std::uint32_t i = 0; i < count; ++i) {
      if (locations[i].packed == packed) return locations[i];
    }
    ADD_FAILURE() << "no location " << std::hex << packed;
    return {};
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection connection_{machine_, true};
};

TEST_F(DeviceNames, BufferRules) {
  Add(Packed(3, 0, 0), 0x7B20);
  const HWL_DEVICE_LOCATION location = Location(Packed(3, 0, 0));
  const std::string name = "Rev 5 of OEM board 3";
  const auto n = static_cast<std::uint32_t>(name.size());
  const struct {
    std::uint32_t size;
    HWL_STATUS status;
    std::string text;  // what the buffer holds when anything was written
    bool written;
  } kCases[] = {
      {0, status::kNotEnoughSpace, "", false},
      {1, status::kNotEnoughSpace, "", true},
      {n, status::kNotEnoughSpace, name.substr(0, n - 1), true},
      {n + 1, 0, name, true},
      {n + 10, 0, name, true},
  };
  for (const auto& c : kCases) {
    std::vector<char> buffer(n + 16, '#');
    std::uint32_t length = c.size;
    EXPECT_EQ(HwlGetDeviceNameFromTable(&location, buffer.data(), &length, kTable, 5), c.status) << c.size;
    EXPECT_EQ(length, n) << "the needed length, for a buffer of " << c.size;
    if (c.written) {
      EXPECT_EQ(std::string(buffer.data()), c.text) << c.size;
    }
    // Nothing past the caller's size is touched.
    for (std::size_t i = c.size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << c.size << " at " << i;
  }

  char buffer[8];
  std::uint32_t length = sizeof(buffer);
  EXPECT_EQ(HwlGetDeviceNameFromTable(nullptr, buffer, &length, kTable, 5), 1u);
  EXPECT_EQ(HwlGetDeviceNameFromTable(&location, nullptr, &length, kTable, 5), 1u);
  EXPECT_EQ(HwlGetDeviceNameFromTable(&location, buffer, nullptr, kTable, 5), 1u);
  EXPECT_EQ(HwlGetDeviceNameFromTable(&location, buffer, &length, nullptr, 5), 1u);
  EXPECT_EQ(HwlGetDeviceNameFromTable(&location, buffer, &length, kTable, 0), 1u);
  EXPECT_EQ(HwlGetDeviceNameForLocation(nullptr, buffer, &length), 1u);
  EXPECT_EQ(HwlGetDeviceNameForLocation(&location, nullptr, &length), 1u);
  EXPECT_EQ(HwlGetDeviceNameForLocation(&location, buffer, nullptr), 1u);
  EXPECT_EQ(length, sizeof(buffer));
}

// A location the system listed is named from its device record (which sees
// a device-id override); a bare packed address from configuration space.
TEST_F(DeviceNames, IdentityFromRecordOrConfiguration) {
  constexpr HwlDeviceNameEntry kNames[] = {
      {0x7A1C, 0x7B20, 0xFFFF, 0xFFFF, 0xFF, "As configured", ""},
      {0x7A1C, 0x7B22, 0xFFFF, 0xFFFF, 0xFF, "As overridden", ""},
      {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, "Unknown Device", ""},
  };
  Add(Packed(3, 0, 0), 0x7B20);
  const HWL_DEVICE_LOCATION listed = OsLocation(Packed(3, 0, 0));
  const HWL_DEVICE_LOCATION bare = Location(Packed(3, 0, 0));
  ASSERT_EQ(HwlSetDeviceIdOverride(&listed, 0x7B22, nullptr), 0u);
  const struct {
    const char* why;
    const HWL_DEVICE_LOCATION& location;
    bool fail_allocation;
    const char* name;
  } kCases[] = {
      {"listed: the record", listed, false, "As overridden"},
      {"bare: configuration space", bare, false, "As configured"},
      // Without its temporary the key stays zero.
      {"listed, no record", listed, true, "Unknown Device"},
      {"bare, no header buffer", bare, true, "Unknown Device"},
  };
  for (const auto& c : kCases) {
    machine_.allocations.fail_nth = c.fail_allocation ? 1 : 0;
    char buffer[64];
    std::uint32_t length = sizeof(buffer);
    EXPECT_EQ(HwlGetDeviceNameFromTable(&c.location, buffer, &length, kNames, 3), 0u) << c.why;
    EXPECT_STREQ(buffer, c.name) << c.why;
  }
  machine_.allocations.fail_nth = 0;
}

// Functions no module claims are named from the generic table; a claimed one
// from its module's table, even when only that table's catch-all names it.
TEST_F(DeviceNames, GenericTableAndModuleTables) {
  for (std::uint32_t row = 0; row + 1 < kHwlGenericDeviceNameRows; ++row) {
    const HwlDeviceNameEntry& entry = kHwlGenericDeviceNames[row];
    ASSERT_EQ(entry.VendorId, 0x7A1C);
    Add(Packed(0, 22, row), entry.DeviceId);
  }
  Add(Packed(0, 23, 0), 0x7BEE);  // in no table
  test::AddTestAdapter(machine_, Packed(4, 0, 0));
  test::TestModule module(0);
  constexpr HwlDeviceNameEntry kModuleNames[] = {
      {0x7A1C, 0x7C60, 0xFFFF, 0xFFFF, 0xFF, "Not this module's", ""},
      {0x7A1C, test::kTestDeviceId, 0x7A1C, 0x0001, 0xFF, "Arvane(R) Test Adapter T1", "T1"},
      {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, "Unknown Device", "Unknown Device"},
  };

  auto name_of = [](const HWL_DEVICE_LOCATION& location) {
    char buffer[64] = "#";
    std::uint32_t length = sizeof(buffer);
    const HWL_STATUS status = HwlGetDeviceNameForLocation(&location, buffer, &length);
    EXPECT_EQ(status, 0u) << std::hex << location.packed;
    EXPECT_EQ(length, std::strlen(buffer));
    return std::string(buffer);
  };
  for (std::uint32_t row = 0; row + 1 < kHwlGenericDeviceNameRows; ++row) {
    EXPECT_EQ(name_of(Location(Packed(0, 22, row))), kHwlGenericDeviceNames[row].Name) << row;
  }
  EXPECT_EQ(name_of(OsLocation(Packed(0, 22, 0))), kHwlGenericDeviceNames[0].Name);
  EXPECT_EQ(name_of(Location(Packed(0, 23, 0))), "Unknown Device");
  EXPECT_EQ(name_of(Location(Packed(4, 0, 0))), "Unknown Device");  // the module's catch-all alone

  module.names = kModuleNames;
  module.name_rows = 3;
  module.Install();
  EXPECT_EQ(name_of(Location(Packed(4, 0, 0))), "Arvane(R) Test Adapter T1");
  EXPECT_EQ(name_of(Location(Packed(0, 22, 4))), kHwlGenericDeviceNames[4].Name) << "not claimed by the module";

  // A device record is named through the function the system lists for it.
  HWL_DEVICE device{};
  ASSERT_EQ(HwlGetDeviceInformation(OsLocation(Packed(4, 0, 0)), &device), 0u);
  char buffer[64];
  std::uint32_t length = sizeof(buffer);
  EXPECT_EQ(HwlGetDeviceNameForDeviceRecord(&device, buffer, &length), 0u);
  EXPECT_STREQ(buffer, "Arvane(R) Test Adapter T1");
  EXPECT_EQ(HwlGetDeviceNameForDeviceRecord(nullptr, buffer, &length), 1u);
  // A record of no listed function is not given the name of another.
  device.device_id = 0x7BEF;
  length = sizeof(buffer);
  EXPECT_EQ(HwlGetDeviceNameForDeviceRecord(&device, buffer, &length), status::kNotAValidPciSlot);
  EXPECT_STREQ(buffer, "");
}

// The module's EEPROM word 3 and how its read ends.
std::uint16_t gEepromWord3 = 0;
HWL_STATUS gEepromStatus = 0;
int gEepromReads = 0;
HWL_STATUS ReadEepromWord(HwlAdapter*, std::uint32_t offset, std::uint16_t* value) {
  ++gEepromReads;
  *value = offset == 3 ? gEepromWord3 : 0xFFFF;
  return gEepromStatus;
}

// One OEM's board of one server adapter is named as the dual-port adapter
// unless its EEPROM marks it otherwise; the length stays the table name's.
TEST_F(DeviceNames, AdapterName) {
  constexpr std::uint16_t kServerAdapter = 0x7B5A;
  constexpr HwlDeviceNameEntry kNames[] = {
      {0x7A1C, kServerAdapter, 0xFFFF, 0xFFFF, 0xFF, "Arvane(R) Gigabit Server Adapter X1", "G1"},
      {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, "Unknown Device", "Unknown Device"},
  };
  const std::string kTableName = kNames[0].Name;
  const std::string kDualPort = "Arvane(R) Gigabit Dual Port Server Adapter X2";
  constexpr std::uint32_t kBit29 = 0x20000000;
  test::TestModule module(0, {kServerAdapter});
  module.names = kNames;
  module.name_rows = 2;
  module.operations.ReadEeprom16 = ReadEepromWord;
  module.Install();

  const struct {
    const char* why;
    std::uint32_t subsystem;
    std::uint32_t init_flags;
    std::uint16_t word3;
    HWL_STATUS read_status;
    std::uint32_t size;
    std::string name;
    int reads;
  } kCases[] = {
      {"the board, word 3 bit 11 clear", 0x1E427A1C, kBit29, 0xF7FF, 0, 64, kDualPort, 1},
      {"the board, bit 11 set", 0x1E427A1C, kBit29, 0x0800, 0, 64, kTableName, 1},
      {"a failed read counts as 0", 0x1E427A1C, kBit29, 0x0800, status::kFailedToReadEepromOrEepromImage, 64, kDualPort,
       1},
      {"cut to the caller's buffer", 0x1E427A1C, kBit29 | 1, 0, 0, 36, kDualPort.substr(0, 35), 1},
      {"without InitFlags bit 29", 0x1E427A1C, 0, 0, 0, 64, kTableName, 0},
      {"another board", 0x1E437A1C, kBit29, 0, 0, 64, kTableName, 0},
      {"the board of another vendor", 0x1E427A1D, kBit29, 0, 0, 64, kTableName, 0},
  };
  test::AddTestAdapter(machine_, Packed(4, 0, 0), kServerAdapter);
  sim::PciFunction& function = *machine_.pci().Find(test::KeyOf(Packed(4, 0, 0)));
  for (const auto& c : kCases) {
    function.SetDword(0x2C, c.subsystem);
    const HWL_DEVICE_LOCATION location = OsLocation(Packed(4, 0, 0));  // its instance names the subsystem
    gEepromWord3 = c.word3;
    gEepromStatus = c.read_status;
    gEepromReads = 0;
    HwlAdapter* adapter = nullptr;
    ASSERT_EQ(HwlInitializeAdapter(location, nullptr, &adapter, c.init_flags), 0u) << c.why;
    std::vector<char> buffer(c.size + 8, '#');
    std::uint32_t length = c.size;
    EXPECT_EQ(HwlGetAdapterName(adapter, buffer.data(), &length), 0u) << c.why;
    EXPECT_EQ(std::string(buffer.data()), c.name) << c.why;
    EXPECT_EQ(length, kTableName.size()) << c.why;
    EXPECT_EQ(buffer[c.size], '#') << c.why;
    EXPECT_EQ(gEepromReads, c.reads) << c.why;
    EXPECT_EQ(HwlReleaseAdapter(adapter), 0u) << c.why;
  }

  // The table name's own rules come first: too short a buffer never gets
  // the other name.
  HwlAdapter* adapter = nullptr;
  function.SetDword(0x2C, 0x1E427A1C);
  ASSERT_EQ(HwlInitializeAdapter(OsLocation(Packed(4, 0, 0)), nullptr, &adapter, kBit29), 0u);
  char buffer[64];
  std::uint32_t length = 10;
  EXPECT_EQ(HwlGetAdapterName(adapter, buffer, &length), status::kNotEnoughSpace);
  EXPECT_EQ(std::string(buffer), kTableName.substr(0, 9));
  EXPECT_EQ(length, kTableName.size());
  EXPECT_EQ(HwlGetAdapterName(adapter, buffer, nullptr), 1u);
  EXPECT_EQ(HwlReleaseAdapter(adapter), 0u);

  // A handle is checked against the table before its record is read.
  static HwlAdapter unlisted{};
  length = sizeof(buffer);
  EXPECT_EQ(HwlGetAdapterName(nullptr, buffer, &length), 1u);
  EXPECT_EQ(HwlGetAdapterName(&unlisted, buffer, &length), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(HwlGetAdapterName(adapter, buffer, &length), status::kAdapterHandleIsInvalid) << "a released handle";
}

}  // namespace
