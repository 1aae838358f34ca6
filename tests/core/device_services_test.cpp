// Ports, device memory, mappings, DMA memory, fills and copies, delays and
// the heap, in both access modes, as a device and the driver see them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "hwl_internal.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "support/hwl_driver_connection.h"
#include "support/statuses.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kBase = 0xFEB00000;

// A device window of 256 bytes that notes every access it sees.
struct LoggedDevice {
  struct Access {
    std::uint64_t offset;
    int width;
    bool write;
    std::uint64_t value;
    bool operator==(const Access&) const = default;
  };
  std::array<std::uint8_t, 0x100> bytes{};
  std::vector<Access> log;

  void PlaceIn(sim::Machine& machine) {
    sim::MemoryRegion region;
    region.base = kBase;
    region.size = bytes.size();
    region.read = [this](std::uint64_t offset, int width) {
      std::uint64_t value = 0;
      std::memcpy(&value, bytes.data() + offset, static_cast<std::size_t>(width));
      log.push_back({offset, width, false, value});
      return value;
    };
    region.write = [this](std::uint64_t offset, std::uint64_t value, int width) {
      std::memcpy(bytes.data() + offset, &value, static_cast<std::size_t>(width));
      log.push_back({offset, width, true, value});
    };
    ASSERT_TRUE(machine.memory.Add(std::move(region)));
  }
  Bytes At(std::size_t offset, std::size_t size) const {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
  }
};

class DeviceServices : public ::testing::Test {
 protected:
  ~DeviceServices() override { HwlResetTraceState(); }
  sim::HwlDriver& Driver() { return machine_.hwl_driver(); }
  std::size_t Requests() { return machine_.hwl_driver().log.size(); }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
};

using Mode = test::AccessMode;

// Accesses of exactly the width asked, fills and copies reach the device in
// either mode; MapToUser mode sends the driver nothing but the mapping.
TEST_F(DeviceServices, DeviceMemoryInBothModes) {
  LoggedDevice device;
  device.PlaceIn(machine_);
  test::HwlDriverConnection connection(machine_, true);
  for (const Mode& mode : test::kAccessModes) {
    SCOPED_TRACE(mode.name);
    connection.SetMode(mode.map_to_user);
    device.bytes.fill(0);
    HWL_DEVICE_ADDRESS base = 0;
    const std::uint32_t length = 0x100;
    ASSERT_EQ(HwlMapPhysicalMemory(&base, kBase, &length), 0u);
    ASSERT_NE(base, 0u);
    EXPECT_EQ(machine_.memory.mappings.size(), mode.map_to_user ? 1u : 0u) << "a kernel mapping is no process mapping";
    const std::size_t requests = Requests();
    device.log.clear();

    EXPECT_EQ(HwlWriteMmio8(base + 1, 0x11), 1u);
    EXPECT_EQ(HwlWriteMmio16(base + 2, 0x2233), 1u);
    EXPECT_EQ(HwlWriteMmio32(base + 4, 0x44556677), 1u);
    EXPECT_EQ(HwlReadMmio8(base + 1), 0x11u);
    EXPECT_EQ(HwlReadMmio16(base + 2), 0x2233u);
    EXPECT_EQ(HwlReadMmio32(base + 4), 0x44556677u);
    EXPECT_EQ(device.log, (std::vector<LoggedDevice::Access>{{1, 1, true, 0x11},
                                                             {2, 2, true, 0x2233},
                                                             {4, 4, true, 0x44556677},
                                                             {1, 1, false, 0x11},
                                                             {2, 2, false, 0x2233},
                                                             {4, 4, false, 0x44556677}}));
    // A null address reaches nothing and asks nothing.
    device.log.clear();
    const std::size_t before_null = Requests();
    EXPECT_EQ(HwlReadMmio32(0), 0u);
    EXPECT_EQ(HwlWriteMmio32(0, 0xFFFFFFFF), 1u);
    EXPECT_EQ(HwlWriteMmio8(0, 0xFF), 1u);
    EXPECT_TRUE(device.log.empty());
    EXPECT_EQ(Requests(), before_null);

    EXPECT_EQ(HwlFillMappedMemory(base + 0x10, 0xA5, 0x20), base + 0x10);
    EXPECT_EQ(HwlCopyMappedMemory(base + 0x40, base + 0x10, 0x20), base + 0x40);
    const char text[] = "0123456789abcdef";
    EXPECT_EQ(HwlCopyToMappedMemory(base + 0x80, text, 16), base + 0x80);
    char back[16] = {};
    EXPECT_EQ(HwlCopyFromMappedMemory(back, base + 0x80, 16), back);
    EXPECT_EQ(device.At(0x10, 0x20), Bytes(0x20, 0xA5));
    EXPECT_EQ(device.At(0x40, 0x20), Bytes(0x20, 0xA5));
    EXPECT_EQ(device.At(0x80, 16), Bytes(text, text + 16));
    EXPECT_EQ(std::string(back, 16), text);
    EXPECT_EQ(Requests() - requests, mode.map_to_user ? 0u : 10u);

    EXPECT_EQ(HwlUnmapPhysicalMemory(base, kBase, length), 0u);
    EXPECT_EQ(Driver().live(), 0u);
  }
  EXPECT_EQ(HwlUnmapPhysicalMemory(0, kBase, 0x100), 1u);
}

// A mapping that fails leaves the address null and nothing mapped; one
// shorter than asked is given back and fails, so no caller reads past it.
TEST_F(DeviceServices, FailedMappingsLeaveNothingMapped) {
  LoggedDevice device;
  device.PlaceIn(machine_);
  test::HwlDriverConnection connection(machine_, true);
  HwlSetDebugMask(0x200000);
  struct Case {
    const char* name;
    std::optional<std::uint32_t> limit;
    std::optional<std::uint32_t> status;
    bool refused;
    HWL_STATUS expected;
    bool unmapped;  // the short mapping was given back
  };
  const Case cases[] = {
      {"short mapping", 0x80, std::nullopt, false, status::kMemoryMappingFailed, true},
      {"the driver answers a status", std::nullopt, status::kResourceIsUnavailable, false,
       status::kResourceIsUnavailable, false},
      {"the driver refuses the call", std::nullopt, std::nullopt, true, 1, false},
  };
  for (const Mode& mode : test::kAccessModes) {
    connection.SetMode(mode.map_to_user);
    const std::uint32_t map = mode.map_to_user ? 57 : 25;
    const std::uint32_t unmap = mode.map_to_user ? 58 : 26;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode.name) + ", " + c.name);
      Driver().map_limit = c.limit;
      Driver().statuses.clear();
      Driver().refused.clear();
      if (c.status) Driver().statuses[{test::kGeneral, map}] = *c.status;
      if (c.refused) Driver().refused.insert({test::kGeneral, map});
      machine_.process.debugger_output.clear();
      const std::size_t unmaps = Driver().Requests(test::kGeneral, unmap).size();
      HWL_DEVICE_ADDRESS address = 0x5A5A5A5A;
      const std::uint32_t length = 0x100;
      EXPECT_EQ(HwlMapPhysicalMemory(&address, kBase + 0x10, &length), c.expected);
      EXPECT_EQ(address, 0u);
      EXPECT_EQ(Driver().live(), 0u);
      EXPECT_TRUE(machine_.memory.mappings.empty());
      const auto given_back = Driver().Requests(test::kGeneral, unmap);
      ASSERT_EQ(given_back.size() - unmaps, c.unmapped ? 1u : 0u);
      if (c.unmapped) {
        EXPECT_EQ(given_back.back()->fields.at("length"), 0x80u);
      }
      // The driver's answer is traced in driver mode.
      const auto& lines = machine_.process.debugger_output;
      const std::string traced = lines.empty() ? "" : lines.back();
      if (mode.map_to_user || c.refused) continue;
      const std::string expected_tail = c.limit ? "Mapped VirtualAddress = C0000010, PhysAddr = FEB00010, Req Len: 256, Actual Len: 128\n"
                                                : "Mapped VirtualAddress = 00000000, PhysAddr = FEB00010, Req Len: 256, Actual Len: 256\n";
      EXPECT_TRUE(traced.ends_with(expected_tail)) << traced;
    }
  }
  Driver().map_limit.reset();
  Driver().statuses.clear();
  Driver().refused.clear();
  // Missing pointers ask nothing.
  const std::size_t requests = Requests();
  HWL_DEVICE_ADDRESS address = 0;
  const std::uint32_t length = 0x100;
  EXPECT_EQ(HwlMapPhysicalMemory(nullptr, kBase, &length), 1u);
  EXPECT_EQ(HwlMapPhysicalMemory(&address, kBase, nullptr), 1u);
  EXPECT_EQ(Requests(), requests);
}

// DMA memory: device models reach it by its physical address; in MapToUser
// mode the address is ordinary memory, and register accesses, fills and
// copies work on it as on a mapping.
TEST_F(DeviceServices, DmaMemoryInBothModes) {
  test::HwlDriverConnection connection(machine_, true);
  for (const Mode& mode : test::kAccessModes) {
    SCOPED_TRACE(mode.name);
    connection.SetMode(mode.map_to_user);
    std::uint64_t physical = 0;
    const HWL_DEVICE_ADDRESS block = HwlAllocateDmaMemory(0x3000, 0x1000, &physical, __FILE__, __LINE__);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(physical % 0x1000, 0u);
    EXPECT_EQ(machine_.dma.live(), 1u);
    EXPECT_EQ(HwlGetPhysicalAddress(block + 0x10), physical + 0x10);

    EXPECT_EQ(HwlWriteMmio32(block + 8, 0x12345678), 1u);
    EXPECT_EQ(machine_.memory.Read(physical + 8, 4), 0x12345678u) << "the device sees the program's write";
    machine_.memory.Write(physical + 0x20, 0xCAFE, 2);
    EXPECT_EQ(HwlReadMmio16(block + 0x20), 0xCAFEu) << "the program sees the device's write";
    HwlFillMappedMemory(block + 0x100, 0x3C, 0x40);
    HwlCopyMappedMemory(block + 0x200, block + 0x100, 0x40);
    std::uint8_t back[0x40] = {};
    HwlCopyFromMappedMemory(back, block + 0x200, 0x40);
    EXPECT_EQ(Bytes(back, back + 0x40), Bytes(0x40, 0x3C));
    Bytes seen(0x40);
    machine_.memory.ReadBlock(physical + 0x200, seen.data(), seen.size());
    EXPECT_EQ(seen, Bytes(0x40, 0x3C));
    // A fill of pages and a piece, from inside a page: every byte, none past it.
    HwlFillMappedMemory(block + 0x300, 0x5A, 0x2010);
    Bytes filled(0x2012, 0x5A);
    filled.front() = 0;
    filled.back() = 0;
    seen.resize(filled.size());
    machine_.memory.ReadBlock(physical + 0x2FF, seen.data(), seen.size());
    EXPECT_EQ(seen, filled);
    if (mode.map_to_user) {
      EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(block)[8], 0x78u) << "ordinary memory of the process";
    }
    HwlFreeDmaMemory(block, __FILE__, __LINE__);
    EXPECT_EQ(machine_.dma.live(), 0u);

    // A null block is not sent; a refused allocation answers null.
    const std::size_t requests = Requests();
    HwlFreeDmaMemory(0, __FILE__, __LINE__);
    EXPECT_EQ(Requests(), requests);
    machine_.dma.fail_all = true;
    physical = 0x5A5A;
    EXPECT_EQ(HwlAllocateDmaMemory(0x1000, 0, &physical, __FILE__, __LINE__), 0u);
    EXPECT_EQ(physical, 0u);
    machine_.dma.fail_all = false;
  }
  EXPECT_EQ(HwlGetMaximumDmaAllocationSize(), 0x20000u);
}

// Ports always go through the driver, at the width asked; configuration
// mechanism #1 answers through them.
TEST_F(DeviceServices, PortsGoThroughTheDriver) {
  machine_.pci().Add(3, 0, 0, 0x7A1C, 0x10D3);
  test::HwlDriverConnection connection(machine_, true);
  EXPECT_TRUE(HwlIsPortIoAllowed());
  EXPECT_EQ(HwlWritePort32(0xCF8, 0x80030000), 1u);
  EXPECT_EQ(HwlReadPort32(0xCFC), 0x10D37A1Cu);
  EXPECT_EQ(HwlReadPort16(0xCFE), 0x10D3u);
  EXPECT_EQ(HwlReadPort8(0xCFD), 0x7Au);
  EXPECT_EQ(HwlWritePort16(0xCFC, 0xFFFF), 1u);
  EXPECT_EQ(HwlWritePort8(0x80, 0x42), 1u);
  const auto& log = machine_.ports.log;
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[1].width, 4);
  EXPECT_EQ(log[2].width, 2);
  EXPECT_EQ(log[3].width, 1);
  EXPECT_TRUE(log[5].write);
  EXPECT_EQ(log[5].port, 0x80);
  EXPECT_EQ(log[5].value, 0x42u);
}

// Delays wait exactly as long on the virtual clock; milliseconds too many
// for 32 bits of microseconds wait the longest, not a wrapped short time.
TEST_F(DeviceServices, DelaysAdvanceVirtualTime) {
  test::HwlDriverConnection connection(machine_, true);
  struct Case {
    const char* name;
    void (*delay)();
    std::uint32_t microseconds;
  };
  const Case cases[] = {
      {"1 us", [] { HwlDelayMicroseconds(1); }, 1},
      {"5 ms", [] { HwlDelayMilliseconds(5); }, 5000},
      {"5,000,000 ms", [] { HwlDelayMilliseconds(5'000'000); }, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    const std::uint64_t before = machine_.clock.Now();
    c.delay();
    ASSERT_FALSE(Driver().delays.empty());
    EXPECT_EQ(Driver().delays.back().microseconds, c.microseconds) << c.name;
    const std::uint64_t waited = machine_.clock.Now() - before;
    const std::uint64_t asked = std::uint64_t{c.microseconds} * sim::kMicrosecond;
    EXPECT_GE(waited, asked) << c.name;
    EXPECT_LT(waited, asked + sim::kMicrosecond) << c.name << ": only the call's own cost beyond the delay";
  }
}

// Heap blocks are zero-filled and counted by the seam; a failure is a null block.
TEST_F(DeviceServices, HeapBlocks) {
  auto* block = static_cast<std::uint8_t*>(HwlAllocateMemory(16, __FILE__, __LINE__));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Bytes(block, block + 16), Bytes(16, 0));
  EXPECT_EQ(machine_.allocations.live.at(block), 16u);
  HwlFreeMemory(block, __FILE__, __LINE__);
  HwlFreeMemory(nullptr, __FILE__, __LINE__);
  machine_.allocations.fail_all = true;
  EXPECT_EQ(HwlAllocateMemory(16, __FILE__, __LINE__), nullptr);
  machine_.allocations.fail_all = false;
  test::ExpectNothingLeft(machine_);
}

// The mode is the setting's low byte being 1; disabling clears both.
TEST_F(DeviceServices, MapToUserSwitch) {
  for (const std::uint8_t setting : {0, 1, 2, 0xFF}) {
    gHwlMapToUserSetting = setting;
    EXPECT_EQ(HwlIsMapToUserMode(), setting == 1) << int{setting};
  }
  gHwlMapToUserSetting = 1;
  gHwlMapToUserMode = true;
  HwlDisableMapToUser();
  EXPECT_EQ(gHwlMapToUserSetting, 0u);
  EXPECT_FALSE(gHwlMapToUserMode);
  EXPECT_FALSE(HwlIsMapToUserMode());
}

}  // namespace
