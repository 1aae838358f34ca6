// The kernel-driver protocol: every request the library sends, byte for byte
// as the driver reads it, and the pre-set answers when no driver is there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hwl_internal.h"
#include "support/hwl_driver_connection.h"
#include "hwlioctllib.h"
#include "sim/machine.h"
#include "sim/core/record_fields.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "support/statuses.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr os::DWORD kConfig = 0x7A1C200B;
constexpr os::DWORD kInterrupt = 0x7A1C200F;
constexpr os::DWORD kAdapter = 0x7A1C2013;
constexpr std::uint64_t kRam = 0xFEB00000;
constexpr std::uint32_t kPid = test::kHwlProcessId;

// The bytes a request must carry: the header (function, 0, block size, 0)
// and its block, every byte not named zero.
struct Expected {
  std::uint32_t function;
  Bytes bytes;
  Expected(std::uint32_t number, std::uint32_t block) : function(number), bytes(16 + block, 0) {
    sim::StoreU32(bytes.data(), 0, number);
    sim::StoreU32(bytes.data(), 8, block);
  }
  // A field's bytes; one past the block is a fault of the table.
  std::uint8_t* At(std::size_t offset, std::size_t size) {
    bytes.at(16 + offset + size - 1);
    return bytes.data() + 16 + offset;
  }
  Expected& U8(std::size_t offset, std::uint8_t value) {
    *At(offset, 1) = value;
    return *this;
  }
  Expected& U16(std::size_t offset, std::uint16_t value) {
    sim::StoreU16(At(offset, 2), 0, value);
    return *this;
  }
  Expected& U32(std::size_t offset, std::uint32_t value) {
    sim::StoreU32(At(offset, 4), 0, value);
    return *this;
  }
  Expected& U64(std::size_t offset, std::uint64_t value) {
    return U32(offset, static_cast<std::uint32_t>(value)).U32(offset + 4, static_cast<std::uint32_t>(value >> 32));
  }
  Expected& Raw(std::size_t offset, const void* data, std::size_t size) {
    std::memcpy(At(offset, size), data, size);
    return *this;
  }
};

HWL_DEVICE_LOCATION Location() {
  HWL_DEVICE_LOCATION location{};
  location.packed = 3 | 0 << 8 | 1 << 13;
  std::strcpy(location.instance, "VEN_7A1C&DEV_10D3&SUBSYS_A01F7A1C&REV_00\\4&1A2B3C4D&0&0008");
  location.marker = HWL_OS_LOCATION_MARKER;
  location.unused = 0x01020304;
  return location;
}

std::uint32_t Address(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

class DriverProtocol : public ::testing::Test {
 protected:
  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
};

// Each row runs an operation and names the one request of its function it
// must send: the code, the length counted (whole or block) and every byte.
TEST_F(DriverProtocol, EveryRequestCarriesItsBytes) {
  test::HwlDriverConnection connection(machine_, false);
  machine_.memory.AddRam(kRam, 0x2000);
  const HWL_DEVICE_LOCATION location = Location();
  const std::string long_text(250, 'T');

  // Ranges and a context the rows work on.
  HWL_DEVICE_ADDRESS token = 0;
  const std::uint32_t window = 0x100;
  ASSERT_EQ(HwlMapPhysicalMemory(&token, kRam, &window), 0u);
  const std::uint32_t context = HwlIoctlCreateDeviceContext();
  ASSERT_NE(context, 0u);
  const std::uint32_t t = static_cast<std::uint32_t>(token);

  HWL_DEVICE_ADDRESS mapped = 0;
  const std::uint32_t mapped_length = 0x80;
  const auto map_and_unmap = [&] {
    ASSERT_EQ(HwlMapPhysicalMemory(&mapped, kRam + 0x1008, &mapped_length), 0u);
    EXPECT_EQ(HwlUnmapPhysicalMemory(mapped, kRam + 0x1008, mapped_length), 0u);
  };
  HWL_DEVICE_ADDRESS dma = 0;
  const auto dma_cycle = [&] {
    std::uint64_t physical = 0;
    dma = HwlAllocateDmaMemory(0x800, 0x100, &physical, __FILE__, __LINE__);
    ASSERT_NE(dma, 0u);
    EXPECT_EQ(HwlGetPhysicalAddress(dma), physical);
    HwlFreeDmaMemory(dma, __FILE__, __LINE__);
  };
  std::uint32_t spare = 0;
  std::uint8_t buffer[16] = {};
  std::uint8_t header[256];
  HWL_DEVICE_LOCATION found[3];
  char path[260];
  std::uint32_t value = 0;
  std::uint16_t count = 0;

  struct Row {
    const char* name;
    bool map_to_user;
    std::function<void()> act;
    os::DWORD code;
    os::DWORD length;
    std::function<Expected()> expected;  // read after the act
  };
  // Each row checks the bytes its request sends; what the driver answers is asked elsewhere.
  const Row rows[] = {
      {"HwlReadPort8", false, [] { HwlReadPort8(0x80); }, test::kGeneral, 32,
       [] { return Expected(1, 16).U32(8, 0x80); }},
      {"HwlReadPort16", false, [] { HwlReadPort16(0xCFE); }, test::kGeneral, 32,
       [] { return Expected(2, 16).U32(8, 0xCFE); }},
      {"HwlReadPort32", false, [] { HwlReadPort32(0xCFC); }, test::kGeneral, 32,
       [] { return Expected(3, 16).U32(8, 0xCFC); }},
      {"HwlWritePort8", false, [] { HwlWritePort8(0x80, 0x5A); }, test::kGeneral, 32,
       [] { return Expected(7, 16).U32(4, 0x80).U8(8, 0x5A); }},
      {"HwlWritePort16", false, [] { HwlWritePort16(0xCFE, 0x1234); }, test::kGeneral, 32,
       [] { return Expected(8, 16).U32(4, 0xCFE).U16(8, 0x1234); }},
      {"HwlWritePort32", false, [] { HwlWritePort32(0xCF8, 0x80030000); }, test::kGeneral, 32,
       [] { return Expected(9, 16).U32(4, 0xCF8).U32(8, 0x80030000); }},
      {"HwlReadMmio8, driver mode", false, [&] { HwlReadMmio8(token + 1); }, test::kGeneral, 32,
       [&] { return Expected(13, 16).U32(8, t + 1); }},
      {"HwlReadMmio16, driver mode", false, [&] { HwlReadMmio16(token + 2); }, test::kGeneral, 32,
       [&] { return Expected(14, 16).U32(8, t + 2); }},
      {"HwlReadMmio32, driver mode", false, [&] { HwlReadMmio32(token + 4); }, test::kGeneral, 32,
       [&] { return Expected(15, 16).U32(8, t + 4); }},
      {"HwlWriteMmio8, driver mode", false, [&] { HwlWriteMmio8(token + 1, 0xA5); }, test::kGeneral, 32,
       [&] { return Expected(19, 16).U32(4, t + 1).U8(8, 0xA5); }},
      {"HwlWriteMmio16, driver mode", false, [&] { HwlWriteMmio16(token + 2, 0xBEEF); }, test::kGeneral, 32,
       [&] { return Expected(20, 16).U32(4, t + 2).U16(8, 0xBEEF); }},
      {"HwlWriteMmio32, driver mode", false, [&] { HwlWriteMmio32(token + 4, 0xCAFEF00D); }, test::kGeneral, 32,
       [&] { return Expected(21, 16).U32(4, t + 4).U32(8, 0xCAFEF00D); }},
      {"HwlMapPhysicalMemory, driver mode", false, map_and_unmap, test::kGeneral, 24,
       [] { return Expected(25, 24).U32(0, 1).U64(8, kRam + 0x1008).U32(16, 0x80); }},
      {"HwlUnmapPhysicalMemory, driver mode", false, map_and_unmap, test::kGeneral, 24,
       [&] {
         return Expected(26, 24).U32(0, 1).U32(4, static_cast<std::uint32_t>(mapped)).U64(8, kRam + 0x1008).U32(16, 0x80);
       }},
      {"HwlMapPhysicalMemory, MapToUser mode", true, map_and_unmap, test::kGeneral, 24,
       [] { return Expected(57, 24).U32(0, 1).U64(8, kRam + 0x1008).U32(16, 0x80).U32(20, kPid); }},
      {"HwlUnmapPhysicalMemory, MapToUser mode", true, map_and_unmap, test::kGeneral, 24,
       [&] {
         return Expected(58, 24)
             .U32(0, 1)
             .U32(4, static_cast<std::uint32_t>(mapped))
             .U64(8, kRam + 0x1008)
             .U32(16, 0x80)
             .U32(20, kPid);
       }},
      {"HwlDelayMicroseconds", false, [] { HwlDelayMicroseconds(250); }, test::kGeneral, 4,
       [] { return Expected(36, 4).U32(0, 250); }},
      {"HwlDelayMilliseconds (5) asks for 5000 us", false, [] { HwlDelayMilliseconds(5); }, test::kGeneral, 4,
       [] { return Expected(36, 4).U32(0, 5000); }},
      {"HwlAllocateDmaMemory, driver mode", false, dma_cycle, test::kGeneral, 32,
       [] { return Expected(38, 32).U32(4, 0x800).U32(8, 0x100); }},
      {"HwlGetPhysicalAddress, driver mode", false, dma_cycle, test::kGeneral, 16,
       [&] { return Expected(37, 16).U32(8, static_cast<std::uint32_t>(dma)); }},
      {"HwlFreeDmaMemory, driver mode", false, dma_cycle, test::kGeneral, 8,
       [&] { return Expected(39, 8).U32(0, static_cast<std::uint32_t>(dma)); }},
      {"HwlAllocateDmaMemory, MapToUser mode", true, dma_cycle, test::kGeneral, 32,
       [] { return Expected(55, 32).U32(4, 0x800).U32(8, 0x100).U32(24, kPid); }},
      {"HwlGetPhysicalAddress, MapToUser mode", true, dma_cycle, test::kGeneral, 16,
       [&] { return Expected(59, 16).U32(8, static_cast<std::uint32_t>(dma)).U32(12, kPid); }},
      {"HwlFreeDmaMemory, MapToUser mode", true, dma_cycle, test::kGeneral, 8,
       [&] { return Expected(56, 8).U32(0, static_cast<std::uint32_t>(dma)).U32(4, kPid); }},
      {"HwlIoctlDebugPrint of 250 characters sends 199", false, [&] { (void)HwlIoctlDebugPrint(long_text.c_str()); },
       test::kGeneral, 220,
       [&] { return Expected(47, 204).U32(0, status::kDebugPrintFailed).Raw(4, long_text.data(), 199); }},
      {"HwlFillMappedMemory, driver mode", false, [&] { HwlFillMappedMemory(token + 0x10, 0x5A, 0x20); },
       test::kGeneral, 12, [&] { return Expected(48, 12).U32(0, 0x5A).U32(4, t + 0x10).U32(8, 0x20); }},
      {"HwlCopyFromMappedMemory, driver mode", false, [&] { HwlCopyFromMappedMemory(buffer, token + 0x10, 16); },
       test::kGeneral, 12, [&] { return Expected(49, 12).U32(0, t + 0x10).U32(4, Address(buffer)).U32(8, 16); }},
      {"HwlCopyMappedMemory, driver mode", false, [&] { HwlCopyMappedMemory(token + 0x40, token + 0x10, 0x20); },
       test::kGeneral, 12, [&] { return Expected(50, 12).U32(0, t + 0x10).U32(4, t + 0x40).U32(8, 0x20); }},
      {"HwlCopyToMappedMemory, driver mode", false, [&] { HwlCopyToMappedMemory(token + 0x60, buffer, 16); },
       test::kGeneral, 12, [&] { return Expected(51, 12).U32(0, Address(buffer)).U32(4, t + 0x60).U32(8, 16); }},
      {"HwlEnableDriverDebugPrint", false, [] { HwlEnableDriverDebugPrint(1); }, test::kGeneral, 17,
       [] { return Expected(54, 1).U8(0, 1); }},
      {"HwlIoctlGetPciDeviceCount", false, [&] { (void)HwlIoctlGetPciDeviceCount(&count); }, kConfig, 18,
       [] { return Expected(1, 2); }},
      {"HwlIoctlEnumeratePciDevices, capacity 3", false, [&] { (void)HwlIoctlEnumeratePciDevices(found, 3); }, kConfig,
       1080, [] { return Expected(2, 1064).U16(4, 3); }},
      {"HwlIoctlReadPciConfigSpace", false, [&] { (void)HwlIoctlReadPciConfigSpace(&location, 0x77, header); }, kConfig,
       552, [&] { return Expected(3, 536).Raw(8, &location, 264).U32(272, 0x77); }},
      {"HwlIoctlReadPciConfig32", false, [&] { (void)HwlIoctlReadPciConfig32(&location, 0x41, &value); }, kConfig, 296,
       [&] { return Expected(4, 280).Raw(8, &location, 264).U32(272, 0x41); }},
      {"HwlIoctlWritePciConfig32", false, [&] { (void)HwlIoctlWritePciConfig32(&location, 0x41, 0xDEADBEEF); }, kConfig,
       296, [&] { return Expected(5, 280).Raw(8, &location, 264).U32(272, 0x41).U32(276, 0xDEADBEEF); }},
      {"HwlIoctlInitializeInterrupts", false, [&] { (void)HwlIoctlInitializeInterrupts(context); }, kInterrupt, 12,
       [&] { return Expected(1, 12).U32(0, 1).U32(8, context); }},
      {"HwlIoctlHasInterruptOccurred", false, [&] { HwlIoctlHasInterruptOccurred(context); }, kInterrupt, 12,
       [&] { return Expected(2, 12).U32(8, context); }},
      {"HwlIoctlUninitializeInterrupts", false, [&] { (void)HwlIoctlUninitializeInterrupts(context); }, kInterrupt, 12,
       [&] { return Expected(3, 12).U32(0, 1).U32(8, context); }},
      {"HwlIoctlBindDeviceContext", false, [&] { HwlIoctlBindDeviceContext(context, location.packed); }, kAdapter, 288,
       [&] { return Expected(1, 272).U32(0, context).U32(8, location.packed); }},
      {"HwlIoctlGetDevicePath", false, [&] { HwlIoctlGetDevicePath(context, path); }, kAdapter, 280,
       [&] { return Expected(2, 264).U32(0, context); }},
      {"HwlIoctlCreateDeviceContext", false, [&] { HwlIoctlFreeDeviceContext(spare = HwlIoctlCreateDeviceContext()); },
       kAdapter, 20, [] { return Expected(3, 4); }},
      {"HwlIoctlFreeDeviceContext", false, [&] { HwlIoctlFreeDeviceContext(spare = HwlIoctlCreateDeviceContext()); },
       kAdapter, 20, [&] { return Expected(4, 4).U32(0, spare); }},
      {"HwlIoctlGetDriverHandleCount", false, [] { HwlIoctlGetDriverHandleCount(); }, kAdapter, 4,
       [] { return Expected(6, 4); }},
      {"HwlIoctlMarkAdapterInUse", false,
       [&] {
         EXPECT_EQ(HwlIoctlMarkAdapterInUse(&location, 1), 1u);
         EXPECT_EQ(HwlIoctlMarkAdapterInUse(&location, 0), 1u);
       },
       kAdapter, 272, [&] { return Expected(7, 272).Raw(0, &location, 264).U8(265, 1); }},
      {"HwlIoctlIsAdapterInUse", false, [&] { HwlIoctlIsAdapterInUse(&location); }, kAdapter, 272,
       [&] { return Expected(8, 272).Raw(0, &location, 264); }},
  };
  for (const Row& row : rows) {
    connection.SetMode(row.map_to_user);
    const std::size_t first = machine_.hwl_driver().log.size();
    row.act();
    const Expected expected = row.expected();
    const sim::HwlDriverRequest* sent = nullptr;
    for (std::size_t i = first; i < machine_.hwl_driver().log.size() && sent == nullptr; ++i) {
      const sim::HwlDriverRequest& request = machine_.hwl_driver().log[i];
      if (request.code == row.code && request.function == expected.function) sent = &request;
    }
    ASSERT_NE(sent, nullptr) << row.name;
    EXPECT_EQ(sent->length, row.length) << row.name;
    EXPECT_EQ(sent->bytes, expected.bytes) << row.name;
    EXPECT_EQ(sent->refused, os::ERROR_SUCCESS) << row.name;
  }

  connection.SetMode(false);
  HwlIoctlFreeDeviceContext(context);
  EXPECT_EQ(HwlUnmapPhysicalMemory(token, kRam, window), 0u);
}

// With no driver connected nothing is sent and each operation answers the
// value its request was pre-set with.
TEST_F(DriverProtocol, WithoutADriverThePresetValuesAnswer) {
  test::HwlDriverConnection connection(machine_, false, /*connect=*/false);
  HWL_DEVICE_LOCATION location = Location();
  struct Row {
    const char* name;
    bool map_to_user;
    std::function<std::uint64_t()> call;
    std::uint64_t answer;
  };
  const auto map = [] {
    HWL_DEVICE_ADDRESS address = 0x5A5A5A5A;
    const std::uint32_t length = 0x1000;
    const HWL_STATUS status = HwlMapPhysicalMemory(&address, kRam, &length);
    EXPECT_EQ(address, 0u) << "the out address is null";
    return status;
  };
  const Row rows[] = {
      {"HwlReadPort8", false, [] { return HwlReadPort8(0x80); }, 0},
      {"HwlReadPort32", false, [] { return HwlReadPort32(0xCFC); }, 0},
      {"HwlWritePort16", false, [] { return HwlWritePort16(0xCFE, 1); }, 0},
      {"HwlReadMmio32, driver mode", false, [] { return HwlReadMmio32(0xC0001000); }, 0},
      {"HwlWriteMmio32, driver mode", false, [] { return HwlWriteMmio32(0xC0001000, 1); }, 0},
      {"HwlMapPhysicalMemory, driver mode", false, map, 1},
      {"HwlMapPhysicalMemory, MapToUser mode", true, map, 1},
      {"HwlUnmapPhysicalMemory", true, [] { return HwlUnmapPhysicalMemory(0x1000, kRam, 0x1000); }, 1},
      {"HwlAllocateDmaMemory", true,
       [] {
         std::uint64_t physical = 0x5A5A;
         const HWL_DEVICE_ADDRESS address = HwlAllocateDmaMemory(0x1000, 0, &physical, __FILE__, __LINE__);
         EXPECT_EQ(physical, 0u);
         return address;
       },
       0},
      {"HwlGetPhysicalAddress", false, [] { return HwlGetPhysicalAddress(0xC0001000); }, 0},
      {"HwlFillMappedMemory returns its destination", false, [] { return HwlFillMappedMemory(0xC0001000, 1, 4); },
       0xC0001000},
      {"HwlIoctlDebugPrint", false, [] { return HwlIoctlDebugPrint("text"); }, status::kDebugPrintFailed},
      {"HwlIoctlReadPciConfig32: status 0, value 0", false,
       [&] {
         std::uint32_t value = 0x5A5A5A5A;
         const HWL_STATUS status = HwlIoctlReadPciConfig32(&location, 0x40, &value);
         EXPECT_EQ(value, 0u);
         return status;
       },
       0},
      {"HwlIoctlWritePciConfig32", false, [&] { return HwlIoctlWritePciConfig32(&location, 0x40, 1); }, 0},
      {"HwlIoctlGetPciDeviceCount", false,
       [] {
         std::uint16_t count = 7;
         EXPECT_EQ(HwlIoctlGetPciDeviceCount(&count), 0u);
         return count;
       },
       0},
      {"HwlIoctlEnumeratePciDevices", false,
       [] {
         HWL_DEVICE_LOCATION found[2];
         return HwlIoctlEnumeratePciDevices(found, 2);
       },
       0},
      {"HwlIoctlInitializeInterrupts", false, [] { return HwlIoctlInitializeInterrupts(0x40); }, 1},
      {"HwlIoctlHasInterruptOccurred", false, [] { return HwlIoctlHasInterruptOccurred(0x40); }, 0},
      {"HwlIoctlUninitializeInterrupts", false, [] { return HwlIoctlUninitializeInterrupts(0x40); }, 1},
      {"HwlIoctlCreateDeviceContext", false, [] { return HwlIoctlCreateDeviceContext(); }, 0},
      {"HwlIoctlGetDevicePath", false,
       [] {
         char path[260];
         std::memset(path, 'x', sizeof(path));
         HwlIoctlGetDevicePath(0x40, path);
         return std::strlen(path);
       },
       0},
      {"HwlIoctlGetDriverHandleCount", false, [] { return HwlIoctlGetDriverHandleCount(); }, 0},
      {"HwlIoctlMarkAdapterInUse", false, [&] { return HwlIoctlMarkAdapterInUse(&location, 1); }, 0},
      {"HwlIoctlIsAdapterInUse", false, [&] { return HwlIoctlIsAdapterInUse(&location); }, 0},
      {"HwlDelayMilliseconds (1000) returns at once", false,
       [this] {
         HwlDelayMilliseconds(1000);
         return machine_.clock.Now() < sim::kMillisecond;
       },
       1},
  };
  for (const Row& row : rows) {
    connection.SetMode(row.map_to_user);
    EXPECT_EQ(row.call(), row.answer) << row.name;
  }
  EXPECT_TRUE(machine_.hwl_driver().log.empty());
}

}  // namespace
