// The library's kernel driver as the simulated machine serves it: requests
// read from the caller's buffer and answered in place, malformed ones
// refused, and what it hands out counted and released.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "os/devices.h"
#include "os/files.h"
#include "os/mmio.h"
#include "sim/machine.h"
#include "sim/core/record_fields.h"
#include "sim/devices/hwl_driver/hwl_driver.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kHeader = 16;
constexpr std::uint64_t kRamAddress = 0xFEB00000;

os::Handle OpenHwl() {
  return os::CreateFileA("\\\\.\\HWL", 0, os::FILE_SHARE_READ, nullptr, os::OPEN_EXISTING,
                         os::FILE_ATTRIBUTE_READONLY, nullptr);
}

// A request buffer: the header (function, 0, block size, unset) and a zero
// block; fields are written and read at their block offsets.
struct Request {
  Bytes bytes;
  Request(std::uint32_t function, std::uint32_t block, std::uint32_t declared)
      : bytes(kHeader + block + 64, 0) {  // room after it: a wrong length must not reach past the request
    sim::StoreU32(bytes.data(), 0, function);
    sim::StoreU32(bytes.data(), 8, declared);
  }
  Request(std::uint32_t function, std::uint32_t block) : Request(function, block, block) {}
  Request& U32(std::size_t offset, std::uint32_t value) {
    sim::StoreU32(bytes.data(), kHeader + offset, value);
    return *this;
  }
  Request& U64(std::size_t offset, std::uint64_t value) {
    return U32(offset, static_cast<std::uint32_t>(value)).U32(offset + 4, static_cast<std::uint32_t>(value >> 32));
  }
  Request& U8(std::size_t offset, std::uint8_t value) {
    bytes[kHeader + offset] = value;
    return *this;
  }
  std::uint32_t U32(std::size_t offset) const { return sim::LoadU32(bytes.data(), kHeader + offset); }
  std::uint64_t U64(std::size_t offset) const { return U32(offset) | std::uint64_t{U32(offset + 4)} << 32; }
  std::uint8_t U8(std::size_t offset) const { return bytes[kHeader + offset]; }
};

struct DriverTest : ::testing::Test {
  sim::Machine machine;
  sim::ScopedMachine use{machine};
  sim::HwlDriver& driver = machine.hwl_driver();
  os::Handle handle = os::INVALID_HANDLE_VALUE;

  void SetUp() override {
    driver.present = true;
    machine.memory.AddRam(kRamAddress, 0x2000);
    handle = OpenHwl();
    ASSERT_NE(handle, os::INVALID_HANDLE_VALUE);
  }
  // Nothing handed out is left, and nothing was left to the close.
  void TearDown() override {
    if (handle != os::INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(os::CloseHandle(handle));
    }
    EXPECT_EQ(driver.released_at_close, 0);
    EXPECT_EQ(driver.live(), 0u);
    EXPECT_TRUE(machine.memory.mappings.empty());
    EXPECT_EQ(machine.dma.live(), 0u);
    EXPECT_TRUE(machine.handles.open.empty());
  }

  // Sends the request with `length` counted (whole: header and block).
  bool Send(os::DWORD code, Request& request, os::DWORD length) {
    os::DWORD returned = 0;
    return os::DeviceIoControl(handle, code, request.bytes.data(), length, nullptr, 0, &returned, nullptr) != 0;
  }
  bool SendWhole(os::DWORD code, Request& request) {
    return Send(code, request, static_cast<os::DWORD>(request.bytes.size() - 64));
  }
  bool SendBlock(os::DWORD code, Request& request) {
    return Send(code, request, static_cast<os::DWORD>(request.bytes.size() - 64 - kHeader));
  }
  std::uint32_t MapKernel(std::uint64_t physical, std::uint32_t length) {
    Request map(25, 24);
    map.U32(0, 1).U64(8, physical).U32(16, length);
    EXPECT_TRUE(SendBlock(sim::kHwlGeneralCode, map));
    EXPECT_EQ(map.U32(0), 0u);
    return map.U32(4);
  }
  void UnmapKernel(std::uint32_t address) {
    Request unmap(26, 24);
    unmap.U32(0, 1).U32(4, address);
    EXPECT_TRUE(SendBlock(sim::kHwlGeneralCode, unmap));
    EXPECT_EQ(unmap.U32(0), 0u);
  }
  std::uint32_t CreateContext() {
    Request create(3, 4);
    EXPECT_TRUE(SendWhole(sim::kHwlAdapterCode, create));
    return create.U32(0);
  }
};

// A request with a wrong length, size, function or buffer is refused by the
// call: the buffer is left as it was and the log says why.
TEST_F(DriverTest, MalformedRequestsAreRefusedCleanly) {
  struct Case {
    const char* name;
    os::DWORD code;
    std::uint32_t function;
    std::uint32_t block;     // what the buffer holds after the header
    std::uint32_t declared;  // the header's block size
    os::DWORD length;        // as counted by the caller
    os::DWORD error;
  };
  const Case cases[] = {
      {"unknown general function", sim::kHwlGeneralCode, 99, 16, 16, 32, os::ERROR_INVALID_FUNCTION},
      {"unused adapter function 5", sim::kHwlAdapterCode, 5, 4, 4, 20, os::ERROR_INVALID_FUNCTION},
      {"unknown code of the device type", 0x7A1C2017, 1, 16, 16, 32, os::ERROR_INVALID_FUNCTION},
      {"no length", sim::kHwlGeneralCode, 1, 16, 16, 0, os::ERROR_INVALID_PARAMETER},
      {"length short of the block", sim::kHwlGeneralCode, 36, 4, 4, 3, os::ERROR_INVALID_PARAMETER},
      {"length between block and whole", sim::kHwlGeneralCode, 1, 16, 16, 20, os::ERROR_INVALID_PARAMETER},
      {"length past the whole", sim::kHwlGeneralCode, 1, 16, 16, 33, os::ERROR_INVALID_PARAMETER},
      {"header claims a smaller block", sim::kHwlGeneralCode, 1, 16, 8, 32, os::ERROR_INVALID_PARAMETER},
      {"header claims a huge block", sim::kHwlGeneralCode, 47, 204, 0xFFFFFFF0, 220, os::ERROR_INVALID_PARAMETER},
      // Enumeration: 264 x (capacity + 1) + 8 bytes, and only whole.
      {"enumeration capacity disagrees", sim::kHwlPciConfigCode, 2, 536, 536, 552, os::ERROR_INVALID_PARAMETER},
      {"enumeration counted as its block", sim::kHwlPciConfigCode, 2, 272, 272, 272, os::ERROR_INVALID_PARAMETER},
      {"enumeration shorter than its capacity part", sim::kHwlPciConfigCode, 2, 4, 4, 20, os::ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    Request request(c.function, c.block, c.declared);
    std::memset(request.bytes.data() + kHeader, 0xA5, c.block);
    if (c.code == sim::kHwlPciConfigCode && c.block >= 8) request.U32(4, 5);  // capacity 5: 1592 bytes
    const Bytes before = request.bytes;
    EXPECT_FALSE(Send(c.code, request, c.length)) << c.name;
    EXPECT_EQ(os::GetLastError(), c.error) << c.name;
    EXPECT_EQ(request.bytes, before) << c.name;
    ASSERT_FALSE(driver.log.empty());
    EXPECT_EQ(driver.log.back().refused, c.error) << c.name;
    EXPECT_EQ(driver.log.back().length, c.length) << c.name;
  }
  // No buffer at all.
  os::DWORD returned = 0;
  EXPECT_FALSE(os::DeviceIoControl(handle, sim::kHwlGeneralCode, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(driver.unknown_references, 0);
}

// The length counts the whole request or its block alone; the header is in
// the buffer either way, and the answer lands in place.
TEST_F(DriverTest, WholeAndBlockLengthsAreBothTaken) {
  machine.pci().Add(0, 2, 0, 0x7A1C, 0x1234);
  for (const bool whole : {true, false}) {
    Request address(9, 16);
    address.U32(4, 0xCF8).U32(8, 0x80001000);
    ASSERT_TRUE(whole ? SendWhole(sim::kHwlGeneralCode, address) : SendBlock(sim::kHwlGeneralCode, address));
    EXPECT_EQ(address.U8(0), 1u);
    Request data(3, 16);
    data.U32(8, 0xCFC);
    ASSERT_TRUE(whole ? SendWhole(sim::kHwlGeneralCode, data) : SendBlock(sim::kHwlGeneralCode, data));
    EXPECT_EQ(data.U32(0), 0x12347A1Cu);
  }
  const auto reads = driver.Requests(sim::kHwlGeneralCode, 3);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0]->length, 32u);
  EXPECT_EQ(reads[1]->length, 16u);
  EXPECT_EQ(reads[1]->fields.at("port"), 0xCFCu);
  EXPECT_EQ(reads[1]->bytes.size(), 32u);
  // A port past the 16-bit space is refused.
  Request far(1, 16);
  far.U32(8, 0x10000);
  EXPECT_FALSE(SendWhole(sim::kHwlGeneralCode, far));
}

// Kernel mappings are addresses only the driver resolves: reads, writes,
// fills and copies reach physical memory through them, an address it never
// gave is refused and counted, and unmapping gives the range back.
TEST_F(DriverTest, KernelMappingsAreResolvedByTheDriver) {
  const std::uint32_t page = MapKernel(kRamAddress + 0x10, 0x100);
  EXPECT_EQ(page & 0xFFF, 0x10u) << "handed out at the range's own offset";
  Request write(21, 16);
  write.U32(4, page + 4).U32(8, 0xCAFEF00D);
  ASSERT_TRUE(SendWhole(sim::kHwlGeneralCode, write));
  EXPECT_EQ(machine.memory.Read(kRamAddress + 0x14, 4), 0xCAFEF00Du);
  Request fill(48, 12);
  fill.U32(0, 0x5A).U32(4, page + 0x20).U32(8, 0x10);
  ASSERT_TRUE(SendBlock(sim::kHwlGeneralCode, fill));
  Request copy(50, 12);
  copy.U32(0, page + 0x20).U32(4, page + 0x40).U32(8, 0x10);
  ASSERT_TRUE(SendBlock(sim::kHwlGeneralCode, copy));
  std::uint8_t out[0x10] = {};
  Request read_out(49, 12);
  read_out.U32(0, page + 0x40).U32(4, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(out))).U32(8, 0x10);
  ASSERT_TRUE(SendBlock(sim::kHwlGeneralCode, read_out));
  EXPECT_EQ(Bytes(out, out + 0x10), Bytes(0x10, 0x5A));
  Request translate(37, 16);
  translate.U32(8, page + 4);
  ASSERT_TRUE(SendBlock(sim::kHwlGeneralCode, translate));
  EXPECT_EQ(translate.U64(0), kRamAddress + 0x14);

  // Past the end of the mapping, or an address never given: refused, counted.
  Request past(15, 16);
  past.U32(8, page + 0xFE);
  EXPECT_FALSE(SendWhole(sim::kHwlGeneralCode, past));
  Request stray(48, 12);
  stray.U32(4, 0x12345678).U32(8, 1);
  EXPECT_FALSE(SendBlock(sim::kHwlGeneralCode, stray));
  EXPECT_EQ(driver.unknown_references, 2);
  driver.unknown_references = 0;

  UnmapKernel(page);
  Request again(26, 24);
  again.U32(0, 1).U32(4, page);
  ASSERT_TRUE(SendBlock(sim::kHwlGeneralCode, again));
  EXPECT_EQ(again.U32(0), sim::kHwlStatusMappingFailed);
  EXPECT_EQ(driver.unknown_references, 1);
  driver.unknown_references = 0;
}

// Process mappings and DMA blocks belong to the process id they were made
// for; the mapping covers only what the driver says it mapped.
TEST_F(DriverTest, ProcessRangesCarryTheirProcess) {
  driver.map_limit = 0x40;
  Request map(57, 24);
  map.U32(0, 1).U64(8, kRamAddress).U32(16, 0x100).U32(20, 77);
  ASSERT_TRUE(SendBlock(sim::kHwlGeneralCode, map));
  ASSERT_EQ(map.U32(0), 0u);
  EXPECT_EQ(map.U32(16), 0x40u) << "the length out says how short it is";
  const std::uint32_t address = map.U32(4);
  machine.memory.Write(kRamAddress + 0x3C, 0x11223344, 4);
  EXPECT_EQ(os::MmioRead32(reinterpret_cast<volatile void*>(static_cast<std::uintptr_t>(address) + 0x3C)), 0x11223344u);
  EXPECT_DEATH(os::MmioRead32(reinterpret_cast<volatile void*>(static_cast<std::uintptr_t>(address) + 0x40)),
               "runs past the end of its mapping|in no mapping");

  Request dma(55, 32);
  dma.U32(4, 0x1000).U32(8, 0x1000).U32(24, 77);
  ASSERT_TRUE(SendBlock(sim::kHwlGeneralCode, dma));
  const std::uint32_t block = dma.U32(0);
  ASSERT_NE(block, 0u);
  EXPECT_EQ(machine.dma.PhysicalOf(reinterpret_cast<void*>(static_cast<std::uintptr_t>(block))), dma.U64(16));
  EXPECT_EQ(dma.U64(16) % 0x1000, 0u);

  // Another process's id reaches neither.
  Request unmap_other(58, 24);
  unmap_other.U32(0, 1).U32(4, address).U32(20, 78);
  ASSERT_TRUE(SendBlock(sim::kHwlGeneralCode, unmap_other));
  EXPECT_EQ(unmap_other.U32(0), sim::kHwlStatusMappingFailed);
  Request translate_other(59, 16);
  translate_other.U32(8, block).U32(12, 78);
  ASSERT_TRUE(SendBlock(sim::kHwlGeneralCode, translate_other));
  EXPECT_EQ(translate_other.U64(0), 0u);
  EXPECT_EQ(driver.unknown_references, 2);
  driver.unknown_references = 0;

  Request translate(59, 16);
  translate.U32(8, block + 8).U32(12, 77);
  ASSERT_TRUE(SendBlock(sim::kHwlGeneralCode, translate));
  EXPECT_EQ(translate.U64(0), dma.U64(16) + 8);
  Request unmap(58, 24);
  unmap.U32(0, 1).U32(4, address).U32(20, 77);
  ASSERT_TRUE(SendBlock(sim::kHwlGeneralCode, unmap));
  EXPECT_EQ(unmap.U32(0), 0u);
  Request free(56, 8);
  free.U32(0, block).U32(4, 77);
  ASSERT_TRUE(SendBlock(sim::kHwlGeneralCode, free));
}

// What a handle leaves behind is released at its close, and counted; the
// handle count includes other processes' handles.
TEST_F(DriverTest, CloseReleasesWhatTheHandleLeft) {
  const os::Handle second = OpenHwl();
  ASSERT_NE(second, os::INVALID_HANDLE_VALUE);
  driver.other_handles = 1;
  Request count(6, 4);
  ASSERT_TRUE(SendBlock(sim::kHwlAdapterCode, count));
  EXPECT_EQ(count.U32(0), 3u);
  driver.other_handles = 0;

  MapKernel(kRamAddress, 0x100);
  Request map(57, 24);
  map.U32(0, 1).U64(8, kRamAddress + 0x1000).U32(16, 0x100);
  ASSERT_TRUE(SendBlock(sim::kHwlGeneralCode, map));
  Request dma(38, 32);
  dma.U32(4, 0x800);
  ASSERT_TRUE(SendBlock(sim::kHwlGeneralCode, dma));
  ASSERT_NE(dma.U32(0), 0u);
  CreateContext();
  Request mark(7, 272);
  mark.U32(0, 0x0300).U8(265, 1);
  ASSERT_TRUE(SendBlock(sim::kHwlAdapterCode, mark));
  EXPECT_EQ(mark.U8(264), 1u);
  EXPECT_EQ(driver.live(), 4u);

  EXPECT_TRUE(os::CloseHandle(handle));
  handle = second;
  EXPECT_EQ(driver.released_at_close, 5);
  EXPECT_EQ(driver.live(), 0u);
  EXPECT_TRUE(driver.in_use.empty());
  EXPECT_EQ(driver.open_handles, 1);
  driver.released_at_close = 0;
}

// Delays complete that much later on the virtual clock.
TEST_F(DriverTest, DelayWaitsOnTheClock) {
  const std::uint64_t before = machine.clock.Now();
  Request delay(36, 4);
  delay.U32(0, 2500);
  ASSERT_TRUE(SendBlock(sim::kHwlGeneralCode, delay));
  ASSERT_EQ(driver.delays.size(), 1u);
  EXPECT_EQ(driver.delays[0].microseconds, 2500u);
  EXPECT_EQ(machine.clock.Now() - driver.delays[0].start, 2500 * sim::kMicrosecond);
  EXPECT_LT(machine.clock.Now() - before - 2500 * sim::kMicrosecond, sim::kMicrosecond);
}

// A driver that keeps no request log serves delays as one that does: both
// lengths, the clock moved, a malformed one and an injected refusal refused.
TEST_F(DriverTest, DelaysWithoutTheLogAreServedAlike) {
  driver.log.logging = false;
  Request delay(36, 4);
  delay.U32(0, 40);
  ASSERT_TRUE(SendBlock(sim::kHwlGeneralCode, delay));
  ASSERT_TRUE(SendWhole(sim::kHwlGeneralCode, delay));
  delay.U32(0, 0);
  ASSERT_TRUE(SendBlock(sim::kHwlGeneralCode, delay));
  ASSERT_EQ(driver.delays.size(), 3u);
  for (const std::uint64_t waited :
       {driver.delays[1].start - driver.delays[0].start, driver.delays[2].start - driver.delays[1].start}) {
    EXPECT_GE(waited, 40 * sim::kMicrosecond);
    EXPECT_LT(waited, 41 * sim::kMicrosecond);
  }
  EXPECT_EQ(driver.delays[2].microseconds, 0u);

  EXPECT_FALSE(Send(sim::kHwlGeneralCode, delay, 3));
  EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
  Request declared(36, 4, 8);
  EXPECT_FALSE(SendBlock(sim::kHwlGeneralCode, declared));
  EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
  driver.refused.insert({sim::kHwlGeneralCode, 36});
  EXPECT_FALSE(SendBlock(sim::kHwlGeneralCode, delay));
  EXPECT_EQ(os::GetLastError(), os::ERROR_GEN_FAILURE);
  EXPECT_EQ(driver.delays.size(), 3u);
  EXPECT_TRUE(driver.log.empty());
}

// Configuration requests by location: extended space, absent functions,
// indexes past the space, and a driver that cannot serve them.
TEST_F(DriverTest, ConfigurationRequestsByLocation) {
  sim::PciFunction& function = machine.pci().Add(3, 1, 2, 0x7A1C, 0x10D3);
  function.SetDword(0x100, 0x00010001);
  const std::uint32_t packed = 3 | 1 << 8 | 2 << 13;
  struct Case {
    const char* name;
    std::uint32_t packed;
    std::uint32_t index;
    bool unavailable;
    std::uint32_t status;
    std::uint32_t value;
  };
  const Case cases[] = {
      {"header dword", packed, 0, false, 0, 0x10D37A1C},
      {"extended dword", packed, 0x40, false, 0, 0x00010001},
      {"absent function", 4 | 0 << 8, 0, false, 0, 0xFFFFFFFF},
      {"another segment", packed | 1u << 24, 0, false, 0, 0xFFFFFFFF},
      {"index past the space", packed, 1024, false, 1, 0x5A5A5A5A},
      {"driver cannot serve", packed, 0, true, 0xC86A4009, 0x5A5A5A5A},
  };
  for (const Case& c : cases) {
    driver.config_unavailable = c.unavailable;
    Request read(4, 280);
    read.U32(8, c.packed).U32(272, c.index).U32(276, 0x5A5A5A5A);
    ASSERT_TRUE(SendWhole(sim::kHwlPciConfigCode, read)) << c.name;
    EXPECT_EQ(read.U32(0), c.status) << c.name;
    EXPECT_EQ(read.U32(276), c.value) << c.name;
  }
  driver.config_unavailable = false;
  Request write(5, 280);
  write.U32(8, packed).U32(272, 0x41).U32(276, 0xABCD0123);
  ASSERT_TRUE(SendWhole(sim::kHwlPciConfigCode, write));
  EXPECT_EQ(function.Dword(0x104), 0xABCD0123u);

  Request enumerate(2, 264 * 3 + 8);
  enumerate.U32(4, 2);
  machine.pci().Add(0, 0, 0, 0x7A1C, 0x0001);
  machine.pci().Add(5, 0, 0, 0x7A1C, 0x0002);
  ASSERT_TRUE(SendWhole(sim::kHwlPciConfigCode, enumerate));
  EXPECT_EQ(enumerate.U32(0), 0u);
  EXPECT_EQ(enumerate.U32(8), 0u);
  EXPECT_EQ(enumerate.U32(8 + 264), packed);
  EXPECT_EQ(enumerate.U32(8 + 528), 0u) << "two asked, two given";
}

// Device contexts: bound to a function they give its network device path
// and its interrupts; the in-use marks exclude a second marker.
TEST_F(DriverTest, AdapterBookkeeping) {
  const std::uint32_t packed = 2 | 0 << 8 | 1 << 13;
  driver.device_paths[packed] = "\\??\\PCI#VEN_7A1C&DEV_10D3#" + std::string(300, 'x');
  sim::PciFunction& function = machine.pci().Add(2, 0, 1, 0x7A1C, 0x10D3);
  function.config[sim::kPciInterruptPin] = 1;
  const std::uint32_t context = CreateContext();
  ASSERT_NE(context, 0u);

  Request early(1, 12);
  early.U32(0, 1).U32(8, context);
  ASSERT_TRUE(SendBlock(sim::kHwlInterruptCode, early));
  EXPECT_EQ(early.U32(0), sim::kHwlStatusInitializationFailed) << "not bound to a function yet";

  Request bind(1, 272);
  bind.U32(0, context).U32(8, packed);
  ASSERT_TRUE(SendWhole(sim::kHwlAdapterCode, bind));
  Request path(2, 264);
  path.U32(0, context);
  ASSERT_TRUE(SendWhole(sim::kHwlAdapterCode, path));
  const std::string answered(reinterpret_cast<const char*>(path.bytes.data() + kHeader + 4));
  EXPECT_EQ(answered.size(), 259u);
  EXPECT_EQ(answered.substr(0, 8), "\\??\\PCI#");

  Request setup(1, 12);
  setup.U32(0, 1).U32(8, context);
  ASSERT_TRUE(SendBlock(sim::kHwlInterruptCode, setup));
  EXPECT_EQ(setup.U32(0), 0u);
  const auto query = [&] {
    Request asked(2, 12);
    asked.U32(8, context);
    EXPECT_TRUE(SendBlock(sim::kHwlInterruptCode, asked));
    return asked.U8(4);
  };
  EXPECT_EQ(query(), 0u);
  machine.interrupts.SetLine(sim::Pci::Key(2, 0, 1), true);
  machine.interrupts.SetLine(sim::Pci::Key(2, 0, 1), false);
  EXPECT_EQ(query(), 1u) << "it interrupted since the last query";
  EXPECT_EQ(query(), 0u);
  machine.interrupts.SetLine(sim::Pci::Key(2, 0, 1), true);
  EXPECT_EQ(query(), 1u);
  EXPECT_EQ(query(), 1u) << "the line is still asserted";
  machine.interrupts.SetLine(sim::Pci::Key(2, 0, 1), false);
  Request teardown(3, 12);
  teardown.U32(0, 1).U32(8, context);
  ASSERT_TRUE(SendBlock(sim::kHwlInterruptCode, teardown));
  EXPECT_EQ(teardown.U32(0), 0u);

  // A function another process marked cannot be marked; freeing it clears it.
  driver.in_use[sim::HwlDriver::FunctionKey(0x0300)] = 0;
  struct Step {
    std::uint32_t function;
    std::uint32_t packed;
    std::uint8_t mark;
    std::uint8_t result;
  };
  const Step steps[] = {{8, 0x0300, 0, 1}, {7, 0x0300, 1, 0}, {7, packed, 1, 1},
                        {7, packed, 1, 0}, {8, packed, 0, 1}, {7, packed, 0, 1},
                        {8, packed, 0, 0}, {7, 0x0300, 0, 1}, {8, 0x0300, 0, 0}};
  for (const Step& step : steps) {
    Request request(step.function, 272);
    request.U32(0, step.packed).U8(265, step.mark);
    ASSERT_TRUE(SendBlock(sim::kHwlAdapterCode, request));
    EXPECT_EQ(request.U8(264), step.result) << step.function << " " << step.packed << " " << int{step.mark};
  }

  Request free(4, 4);
  free.U32(0, context);
  ASSERT_TRUE(SendWhole(sim::kHwlAdapterCode, free));
  EXPECT_EQ(driver.unknown_references, 0);
}

// Injected faults: a refused call, a status answered without acting, and
// the driver's debug print and switch.
TEST_F(DriverTest, FaultsAndDebugOutput) {
  driver.refused.insert({sim::kHwlGeneralCode, 3});
  Request read(3, 16);
  read.U32(8, 0x80);
  EXPECT_FALSE(SendWhole(sim::kHwlGeneralCode, read));
  EXPECT_EQ(os::GetLastError(), os::ERROR_GEN_FAILURE);
  EXPECT_EQ(driver.log.back().refused, os::ERROR_GEN_FAILURE);

  driver.statuses[{sim::kHwlGeneralCode, 25}] = 0xC86A2014;
  Request map(25, 24);
  map.U32(0, 1).U64(8, kRamAddress).U32(16, 0x100);
  ASSERT_TRUE(SendBlock(sim::kHwlGeneralCode, map));
  EXPECT_EQ(map.U32(0), 0xC86A2014u);
  EXPECT_EQ(map.U32(4), 0u);
  EXPECT_EQ(driver.live(), 0u);

  Request text(47, 204);
  text.U32(0, sim::kHwlStatusDebugPrintFailed);
  std::memcpy(text.bytes.data() + kHeader + 4, "hello\n", 7);
  ASSERT_TRUE(SendWhole(sim::kHwlGeneralCode, text));
  EXPECT_EQ(text.U32(0), 0u);
  Request unended(47, 204);
  std::memset(unended.bytes.data() + kHeader + 4, 'x', 200);
  ASSERT_TRUE(SendWhole(sim::kHwlGeneralCode, unended));
  EXPECT_EQ(unended.U32(0), sim::kHwlStatusDebugPrintFailed);

  Request on(54, 1);
  on.U8(0, 1);
  ASSERT_TRUE(SendWhole(sim::kHwlGeneralCode, on));
  EXPECT_TRUE(driver.debug_on);
  Request count(6, 4);
  ASSERT_TRUE(SendBlock(sim::kHwlAdapterCode, count));
  EXPECT_EQ(driver.debug_output, (std::vector<std::string>{"hello\n", "HWL: request 7A1C2007 function 54, 17 bytes\n",
                                                           "HWL: request 7A1C2013 function 6, 4 bytes\n"}));
}

TEST(HwlDriverPresence, OpensOnlyWhenPresentAndAllowed) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  EXPECT_EQ(OpenHwl(), os::INVALID_HANDLE_VALUE);
  EXPECT_EQ(os::GetLastError(), os::ERROR_FILE_NOT_FOUND);
  machine.hwl_driver().present = true;
  machine.hwl_driver().open_fails = true;
  EXPECT_EQ(OpenHwl(), os::INVALID_HANDLE_VALUE);
  EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
  machine.hwl_driver().open_fails = false;
  const os::Handle handle = OpenHwl();
  ASSERT_NE(handle, os::INVALID_HANDLE_VALUE);
  EXPECT_EQ(machine.hwl_driver().open_handles, 1);
  EXPECT_TRUE(os::CloseHandle(handle));
  EXPECT_EQ(machine.hwl_driver().open_handles, 0);
  EXPECT_TRUE(machine.handles.open.empty());
}

}  // namespace
