// Configuration access as the ports, the driver and the configuration window
// see it: addresses and byte lanes, argument checks, the extended space with
// the driver's refusal, ranges, bus walks and capability searches.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hwl_internal.h"
#include "hwl_status.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "support/hwl_driver_connection.h"
#include "support/pci_machines.h"
#include "support/statuses.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

using test::KeyOf;
using test::Location;
using test::Packed;
using test::PciTopology;

constexpr os::DWORD kPciConfig = 0x7A1C200B;

class PciConfigAccess : public ::testing::Test {
 protected:
  PciConfigAccess() { Reset(); }
  ~PciConfigAccess() override {
    Reset();
    HwlResetTraceState();
  }
  static void Reset() {
    HwlResetPciConfigAccess();
    HwlResetMcfgCache();
    HwlClearDeviceIdOverrides();
  }
  std::size_t Requests(os::DWORD code, std::uint32_t function) {
    return machine_.hwl_driver().Requests(code, function).size();
  }
  std::size_t Traces(const std::string& text) {
    std::size_t count = 0;
    for (const std::string& line : machine_.process.debugger_output) count += line.find(text) != std::string::npos;
    return count;
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
};

struct PortAccess {
  std::uint16_t port;
  std::uint32_t value;
  int width;
  bool write;
  bool operator==(const PortAccess&) const = default;
};

// ---- mechanism #1 --------------------------------------------------------------------

// The address written before every data access, and each byte in its lane.
TEST_F(PciConfigAccess, PortAddressesAndByteLanes) {
  test::HwlDriverConnection connection(machine_, true);
  const std::uint32_t packed = Packed(3, 5, 2);
  sim::PciFunction& f = machine_.pci().Add(3, 5, 2, 0x7A1C, 0x1533);
  const HWL_DEVICE_LOCATION location = Location(packed);
  constexpr std::uint32_t kAddress = 0x80032A40;  // bus 3, device 5, function 2, dword 0x10
  constexpr std::uint32_t kValue = 0xAABBCCDD;

  struct Case {
    const char* name;
    std::function<HWL_STATUS(std::uint32_t*)> call;
    HWL_STATUS status;
    std::optional<std::uint32_t> read;
    std::vector<PortAccess> ports;
    std::uint32_t after;  // the register at 0x40, 0x11223344 before
  };
  const Case cases[] = {
      {"dword read", [&](std::uint32_t* v) { return HwlReadPciConfig32(&location, 0x10, v); }, 0, 0x11223344,
       {{0xCF8, kAddress, 4, true}, {0xCFC, 0x11223344, 4, false}}, 0x11223344},
      {"dword write", [&](std::uint32_t*) { return HwlWritePciConfig32(&location, 0x10, kValue); }, 0, std::nullopt,
       {{0xCF8, kAddress, 4, true}, {0xCFC, kValue, 4, true}}, kValue},
      {"mask 15", [&](std::uint32_t*) { return HwlWritePciConfig32Masked(&location, 0x10, 15, kValue); }, 0,
       std::nullopt, {{0xCF8, kAddress, 4, true}, {0xCFC, kValue, 4, true}}, kValue},
      {"mask 3: the low word", [&](std::uint32_t*) { return HwlWritePciConfig32Masked(&location, 0x10, 3, kValue); },
       0, std::nullopt, {{0xCF8, kAddress, 4, true}, {0xCFC, 0xCCDD, 2, true}}, 0x1122CCDD},
      {"mask 12: the high word", [&](std::uint32_t*) { return HwlWritePciConfig32Masked(&location, 0x10, 12, kValue); },
       0, std::nullopt, {{0xCF8, kAddress, 4, true}, {0xCFE, 0xAABB, 2, true}}, 0xAABB3344},
      {"mask 0x5: bytes 0 and 2, each after its address",
       [&](std::uint32_t*) { return _HwlWritePciConfig32Masked(packed, 0x10, 0x5, kValue); }, 0, std::nullopt,
       {{0xCF8, kAddress, 4, true}, {0xCFC, 0xDD, 1, true}, {0xCF8, kAddress, 4, true}, {0xCFE, 0xBB, 1, true}},
       0x11BB33DD},
      {"word at a dword's start", [&](std::uint32_t*) { return HwlWritePciConfig16(&location, 0x40, 0x1234); }, 0,
       std::nullopt, {{0xCF8, kAddress, 4, true}, {0xCFC, 0x1234, 2, true}}, 0x11221234},
      {"word at a dword's middle", [&](std::uint32_t*) { return HwlWritePciConfig16(&location, 0x42, 0x1234); }, 0,
       std::nullopt, {{0xCF8, kAddress, 4, true}, {0xCFE, 0x1234, 2, true}}, 0x12343344},
      {"read mask 12 keeps bytes 2 and 3",
       [&](std::uint32_t* v) { return HwlReadPciConfig32Masked(&location, 0x10, 12, v); }, 0, 0x11220000,
       {{0xCF8, kAddress, 4, true}, {0xCFC, 0x11223344, 4, false}}, 0x11223344},
      {"word at 255", [&](std::uint32_t*) { return HwlWritePciConfig16(&location, 255, 0x1234); }, 1, std::nullopt, {},
       0x11223344},
      {"word at 256", [&](std::uint32_t*) { return HwlWritePciConfig16(&location, 256, 0x1234); }, 1, std::nullopt, {},
       0x11223344},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.SetDword(0x40, 0x11223344);
    machine_.ports.log.clear();
    std::uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(c.call(&value), c.status);
    if (c.read) {
      EXPECT_EQ(value, *c.read);
    }
    std::vector<PortAccess> seen;
    for (const sim::Ports::Access& a : machine_.ports.log) seen.push_back({a.port, a.value, a.width, a.write});
    EXPECT_EQ(seen, c.ports);
    EXPECT_EQ(f.Dword(0x40), c.after);
  }

  // The header in dwords, with a device-id override on top.
  std::uint32_t header[4] = {};
  ASSERT_EQ(HwlReadPciConfigDwords(&location, header, 4), 0u);
  EXPECT_EQ(header[0], 0x15337A1Cu);
  HWL_DEVICE_LOCATION with_text = location;
  std::memcpy(with_text.instance, "VEN_7A1C", 8);
  ASSERT_EQ(HwlSetDeviceIdOverride(&with_text, 0x10D3, nullptr), 0u);
  ASSERT_EQ(HwlReadPciConfigDwords(&with_text, header, 4), 0u);
  EXPECT_EQ(header[0], 0x10D37A1Cu);
}

// Out-of-range arguments answer 1 and reach neither the ports nor the driver.
TEST_F(PciConfigAccess, ArgumentsOutOfRangeAnswerOne) {
  test::AddConfigurationWindow(machine_);
  test::HwlDriverConnection connection(machine_, true);
  const HWL_DEVICE_LOCATION location = Location(0);
  std::uint32_t value = 0;
  std::uint32_t dwords[1025] = {};
  std::uint8_t bytes[16] = {};
  const std::function<HWL_STATUS()> calls[] = {
      [&] { return HwlReadPciConfig32(&location, 64, &value); },
      [&] { return HwlReadPciConfig32(&location, 0, nullptr); },
      [&] { return HwlReadPciConfig32(nullptr, 0, &value); },
      [&] { return HwlWritePciConfig32(&location, 64, 0); },
      [&] { return HwlWritePciConfig32Masked(&location, 64, 3, 0); },
      [&] { return HwlReadPciConfigDwords(&location, dwords, 0); },
      [&] { return HwlReadPciConfigDwords(&location, dwords, 65); },
      [&] { return HwlReadPciConfigDwords(&location, nullptr, 1); },
      [&] { return HwlReadPciExDword(&location, 1024, &value); },
      [&] { return HwlReadPciExDword(&location, 0, nullptr); },
      [&] { return HwlWritePciExDword(&location, 1024, 0); },
      [&] { return HwlWritePciExDwordMasked(&location, 1024, 15, 0); },
      [&] { return HwlWritePciExWord(&location, 4095, 0); },
      [&] { return HwlWritePciExByte(&location, 4096, 0); },
      [&] { return hwlgetPciExdevInfo(&location, dwords, 0); },
      [&] { return hwlgetPciExdevInfo(&location, dwords, 1025); },
      [&] { return HwlReadPciExConfig32(&location, 1024, &value); },
      [&] { return HwlReadPciExConfigspace(&location, 4092, 8, bytes); },
      [&] { return HwlReadPciExConfigspace(&location, 4096, 0, bytes); },
      [&] { return HwlReadPciExConfigspace(&location, 0, 4, nullptr); },
      [&] { return HwlWritePCiExConfigSpace(&location, 4090, bytes, 7); },
      [&] { return HwlWritePCiExConfigSpace(&location, 0, bytes, 0xFFFFFFFF); },
      [&] { return HwlScanPciBus(nullptr, nullptr); },
      [&] { return HwlScanPciExBus(nullptr, nullptr); },
      [&] { return HwlFindPciCapability(nullptr, 0x10, nullptr); },
      [&] { return HwlGetPciExBaseAddress(nullptr); },
  };
  for (std::size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(calls[i](), 1u) << "call " << i;
  EXPECT_TRUE(machine_.ports.log.empty());
  EXPECT_TRUE(machine_.hwl_driver().log.empty());
}

// ---- the extended space ---------------------------------------------------------------

// The driver serves extended reads until it refuses with 0xC86A4009; that
// read and every later access go through the window, and the driver is not
// asked again.
TEST_F(PciConfigAccess, ExtendedAccessMovesToTheWindowForGoodAfterTheDriverRefuses) {
  PciTopology topology(machine_);
  test::AddConfigurationWindow(machine_);
  test::HwlDriverConnection connection(machine_, true);
  HwlSetDebugMask(0x400000);
  const HWL_DEVICE_LOCATION adapter = Location(PciTopology::kAdapter);
  sim::PciFunction& f = *machine_.pci().Find(KeyOf(PciTopology::kAdapter));
  f.SetDword(0x100, 0x12345678);
  std::uint32_t base = 0;
  EXPECT_EQ(HwlGetPciExBaseAddress(&base), 0u);  // the tables are searched once
  EXPECT_EQ(base, test::kEcamBase);
  machine_.hwl_driver().log.clear();

  std::uint32_t value = 0;
  ASSERT_EQ(HwlReadPciExDword(&adapter, 0x40, &value), 0u);
  EXPECT_EQ(value, 0x12345678u);
  EXPECT_EQ(Requests(kPciConfig, 4), 1u);
  EXPECT_EQ(Requests(test::kGeneral, 57), 0u) << "no window mapped";

  machine_.hwl_driver().config_unavailable = true;
  value = 0;
  ASSERT_EQ(HwlReadPciExDword(&adapter, 0x40, &value), 0u);
  EXPECT_EQ(value, 0x12345678u);
  EXPECT_EQ(Requests(kPciConfig, 4), 2u);
  EXPECT_EQ(Requests(test::kGeneral, 57), 1u);
  EXPECT_EQ(Traces("HwlReadPciExConfig32\n"), 1u);

  machine_.hwl_driver().config_unavailable = false;  // too late: the library no longer asks
  ASSERT_EQ(HwlWritePciExDword(&adapter, 0x41, 0xCAFEF00D), 0u);
  EXPECT_EQ(f.Dword(0x104), 0xCAFEF00Du);
  ASSERT_EQ(HwlReadPciExDword(&adapter, 0x41, &value), 0u);
  EXPECT_EQ(value, 0xCAFEF00Du);
  std::uint32_t header[16] = {};
  ASSERT_EQ(hwlgetPciExdevInfo(&adapter, header, 16), 0u);
  EXPECT_EQ(header[0], 0x15337A1Cu);
  EXPECT_EQ(Requests(kPciConfig, 4) + Requests(kPciConfig, 5), 2u);
  EXPECT_EQ(Requests(test::kGeneral, 57), 19u);
  EXPECT_EQ(Requests(test::kGeneral, 58), 19u) << "each access unmaps its window";
  EXPECT_EQ(Traces("PCI-E write 0xcafef00d to DWORD 0x0041, Phys: 0xe0100104 - PCI-E Base: 0xe0100000, "
                   "PCI-E Byte Offset: 0x00000104\n"),
            1u);

  HwlResetPciConfigAccess();  // a new process asks the driver first again
  ASSERT_EQ(HwlReadPciExDword(&adapter, 0x40, &value), 0u);
  EXPECT_EQ(Requests(kPciConfig, 4), 3u);
}

// Only "IO Driver Call failed" retires the driver; a failed read reports all
// ones, and without an MCFG table the window answers its status.
TEST_F(PciConfigAccess, TheWindowStandsInForAFailedDriverRequest) {
  PciTopology topology(machine_);
  test::HwlDriverConnection connection(machine_, true);
  const HWL_DEVICE_LOCATION adapter = Location(PciTopology::kAdapter);
  struct Case {
    const char* name;
    std::uint32_t driver_status;
    bool window;
    HWL_STATUS status;
    std::uint32_t value;
    std::size_t driver_asked_next;  // configuration requests the next read sends
  };
  const Case cases[] = {
      {"other failure, no MCFG", status::kIoctlToDriverFailed, false, status::kAcpiBiosTableWasNotFound, 0xFFFFFFFF, 1},
      {"refusal, no MCFG", status::kIoDriverCallFailed, false, status::kAcpiBiosTableWasNotFound, 0xFFFFFFFF, 0},
      {"other failure, window", status::kIoctlToDriverFailed, true, 0, 0x15337A1C, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    if (c.window) test::AddConfigurationWindow(machine_);
    machine_.hwl_driver().statuses[{kPciConfig, 4}] = c.driver_status;
    std::uint32_t value = 0;
    EXPECT_EQ(HwlReadPciExDword(&adapter, 0, &value), c.status);
    EXPECT_EQ(value, c.value);
    machine_.hwl_driver().statuses.clear();
    const std::size_t before = Requests(kPciConfig, 4);
    // Only whether the driver is asked again matters here.
    (void)HwlReadPciExDword(&adapter, 0, &value);
    EXPECT_EQ(Requests(kPciConfig, 4) - before, c.driver_asked_next);
  }
}

// Ranges go through the window: an aligned read copies dwords, any other
// range is one copy (seen in driver mode, where each copy is a request).
TEST_F(PciConfigAccess, RangesCopyDwordsWhenAlignedElseOnce) {
  PciTopology topology(machine_);
  test::AddConfigurationWindow(machine_);
  test::HwlDriverConnection connection(machine_, false);
  const HWL_DEVICE_LOCATION adapter = Location(PciTopology::kAdapter);
  sim::PciFunction& f = *machine_.pci().Find(KeyOf(PciTopology::kAdapter));
  for (std::uint32_t at = 0x100; at < 0x120; ++at) f.config[at] = static_cast<std::uint8_t>(at);
  std::uint32_t base = 0;
  ASSERT_EQ(HwlGetPciExBaseAddress(&base), 0u);  // the tables are searched once
  machine_.hwl_driver().log.clear();

  const auto copies = [&](std::uint32_t function) {
    std::vector<std::uint64_t> counts;
    for (const sim::HwlDriverRequest* r : machine_.hwl_driver().Requests(test::kGeneral, function)) {
      counts.push_back(r->fields.at("count"));
    }
    machine_.hwl_driver().log.clear();
    return counts;
  };
  std::uint8_t bytes[16] = {};
  ASSERT_EQ(HwlReadPciExBytes(&adapter, 0x100, 0x10, bytes), 0u);
  EXPECT_EQ(copies(49), (std::vector<std::uint64_t>{4, 4, 4, 4}));
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[15], 0x0F);
  std::memset(bytes, 0, sizeof(bytes));
  ASSERT_EQ(HwlReadPciExBytes(&adapter, 0x101, 3, bytes), 0u);
  EXPECT_EQ(copies(49), (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(bytes[0], 0x01);
  EXPECT_EQ(bytes[2], 0x03);
  EXPECT_EQ(HwlReadPciExBytes(&adapter, 4092, 8, bytes), 1u);
  EXPECT_TRUE(copies(49).empty());

  const std::uint8_t written[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  ASSERT_EQ(HwlWritePciExBytes(&adapter, 0x112, written, 6), 0u);
  EXPECT_EQ(copies(51), (std::vector<std::uint64_t>{6}));
  EXPECT_EQ(f.Dword(0x110), 0xA1A01110u);
  EXPECT_EQ(f.Dword(0x114), 0xA5A4A3A2u);
  EXPECT_EQ(f.Dword(0x118), 0x1B1A1918u);

  // Masked extended writes: whole dwords through the driver, words and
  // bytes through the window; reads keep the bytes asked for.
  struct Masked {
    std::uint32_t mask;
    std::uint32_t after;
  };
  for (const Masked& m : {Masked{15, 0xAABBCCDD}, Masked{3, 0x1122CCDD}, Masked{12, 0xAABB3344},
                          Masked{0x5, 0x11BB33DD}, Masked{0, 0x11223344}}) {
    f.SetDword(0x120, 0x11223344);
    EXPECT_EQ(HwlWritePciExDwordMasked(&adapter, 0x48, m.mask, 0xAABBCCDD), 0u);
    EXPECT_EQ(f.Dword(0x120), m.after) << "mask " << m.mask;
  }
  std::uint32_t value = 0;
  ASSERT_EQ(HwlReadPciExDwordMasked(&adapter, 0x48, 0x6, &value), 0u);
  EXPECT_EQ(value, 0x00223300u);
}

// ---- bus walks ------------------------------------------------------------------------

// Function 0 of each device, functions 1-7 of multi-function ones; through
// the ports and through the extended reads alike.
TEST_F(PciConfigAccess, BusWalksListEveryFunctionInBusOrder) {
  PciTopology topology(machine_);
  test::HwlDriverConnection connection(machine_, true);
  const std::vector<std::uint32_t> expected = {0x0000, 0x0100, 0x1600, 0x1C00, 0x1F00, 0x7F00,
                                               0xBF00, 0x0001, 0x2001, 0x0002};
  struct Walk {
    const char* name;
    std::uint16_t (*count)();
    HWL_STATUS (*scan)(HWL_DEVICE_LOCATION*, std::uint32_t*);
  };
  for (const Walk& walk : {Walk{"ports", _HwlCountPciFunctions, HwlScanPciBus},
                           Walk{"extended", _HwlCountPciExFunctions, HwlScanPciExBus}}) {
    SCOPED_TRACE(walk.name);
    EXPECT_EQ(walk.count(), expected.size());
    std::uint32_t count = 0;
    EXPECT_EQ(walk.scan(nullptr, &count), status::kNotEnoughSpace);
    EXPECT_EQ(count, expected.size());

    std::vector<HWL_DEVICE_LOCATION> locations(16);
    std::memset(locations.data(), 0xEE, locations.size() * sizeof(HWL_DEVICE_LOCATION));
    count = 0x00010010;  // only the low 16 bits are the capacity
    EXPECT_EQ(walk.scan(locations.data(), &count), 0u);
    ASSERT_EQ(count, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const HWL_DEVICE_LOCATION only_packed = Location(expected[i]);
      EXPECT_EQ(std::memcmp(&locations[i], &only_packed, sizeof(HWL_DEVICE_LOCATION)), 0)
          << i << ": " << std::hex << locations[i].packed << " " << locations[i].marker;
    }
    count = 3;
    EXPECT_EQ(walk.scan(locations.data(), &count), 0u);
    EXPECT_EQ(count, 3u);
  }
  EXPECT_GT(Requests(kPciConfig, 4), 8192u) << "the extended walk asked the driver";
}

// A walk that finds nothing is tried again, five times in all, each time
// with the whole array; with no driver connected the ports read 0 and no
// function is seen.
TEST_F(PciConfigAccess, EmptyWalksAreRetried) {
  HwlSetDebugMask(0x400000);
  constexpr const char* kRetry = "Reattempting scan of PCI bus - no devices were located.\n";
  HWL_DEVICE_LOCATION locations[4] = {};
  std::uint32_t count = 4;
  {
    test::HwlDriverConnection connection(machine_, true, false);
    EXPECT_EQ(HwlScanPciBus(locations, &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Traces(kRetry), 5u);
    EXPECT_TRUE(machine_.hwl_driver().log.empty());
  }

  // A function that shows up after the second empty walk is found by the third.
  test::HwlDriverConnection connection(machine_, true);
  machine_.process.debugger_output.clear();
  int empty_walks = 0;
  machine_.process.on_debugger_output = [&](const std::string& text) {
    if (text.find(kRetry) != std::string::npos && ++empty_walks == 2) machine_.pci().Add(2, 3, 0, 0x7A1C, 0x1533);
  };
  count = 4;
  EXPECT_EQ(HwlScanPciBus(locations, &count), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(locations[0].packed, Packed(2, 3, 0));
  EXPECT_EQ(Traces(kRetry), 2u);
  machine_.process.on_debugger_output = nullptr;
}

// ---- capabilities -----------------------------------------------------------------------

PCI_DEVICE ImageWithList(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> list, std::uint8_t first) {
  PCI_DEVICE image{};
  image.bytes[0x06] = 0x10;
  image.bytes[0x34] = first;
  std::uint8_t at = first;
  for (const auto& [id, next] : list) {
    image.bytes[at] = id;
    image.bytes[at + 1] = next;
    at = next;
  }
  return image;
}

TEST_F(PciConfigAccess, CapabilitiesFoundInImages) {
  const PCI_DEVICE usual = ImageWithList({{0x05, 0x70}, {0x11, 0xA0}, {0x10, 0x00}}, 0x50);
  PCI_DEVICE no_list = usual;
  no_list.bytes[0x06] = 0;
  const PCI_DEVICE looping = ImageWithList({{0x05, 0x60}, {0x11, 0x50}}, 0x50);
  const PCI_DEVICE ends_in_ff = ImageWithList({{0x05, 0xFF}}, 0x50);
  struct Case {
    const char* name;
    const PCI_DEVICE* image;
    std::uint8_t id;
    std::optional<std::uint32_t> offset;
  };
  const Case cases[] = {
      {"first", &usual, 0x05, 0x50},
      {"last", &usual, 0x10, 0xA0},
      {"absent", &usual, 0x07, std::nullopt},
      {"ID 0", &usual, 0x00, std::nullopt},
      {"no list announced", &no_list, 0x05, std::nullopt},
      {"a list that loops ends", &looping, 0x10, std::nullopt},
      {"a list that loops still finds", &looping, 0x11, 0x60},
      {"0xFF ends the list", &ends_in_ff, 0x10, std::nullopt},
      {"no image", nullptr, 0x05, std::nullopt},
  };
  for (const Case& c : cases) {
    std::uint32_t offset = 0xDEAD;
    const std::uint8_t* found = HwlFindCapabilityInConfigImage(c.image, c.id, &offset);
    if (c.offset) {
      EXPECT_EQ(found, &c.image->bytes[*c.offset]) << c.name;
      EXPECT_EQ(offset, *c.offset) << c.name;
    } else {
      EXPECT_EQ(found, nullptr) << c.name;
      EXPECT_EQ(offset, 0xDEADu) << c.name;
    }
  }
  EXPECT_EQ(_HwlFindCapabilityInHeader(&usual, 0x11, nullptr), &usual.bytes[0x70]);
}

// Through extended reads (no status-bit test) and through the ports; a list
// that loops ends; a failed read answers its status.
TEST_F(PciConfigAccess, CapabilitiesFoundThroughConfigurationReads) {
  PciTopology topology(machine_);
  sim::PciFunction& pcix = machine_.pci().Add(6, 0, 0, 0x7A1C, 0x1010);
  pcix.AddCapability(0x60, sim::kPciCapabilityPciX, {0, 0, 0, 0, 0, 0});
  sim::PciFunction& looping = machine_.pci().Add(6, 1, 0, 0x7A1C, 0x1011);
  looping.config[0x34] = 0x40;
  looping.Set(0x40, 0x5005, 2);
  looping.Set(0x50, 0x4011, 2);  // back to 0x40
  test::HwlDriverConnection connection(machine_, true);
  const HWL_DEVICE_LOCATION adapter = Location(PciTopology::kAdapter);

  std::uint32_t offset = 0;
  EXPECT_EQ(HwlFindPciCapability(&adapter, 0x11, &offset), 0u);
  EXPECT_EQ(offset, 0x70u);
  EXPECT_EQ(HwlFindPciCapability(&adapter, 0x10, &offset), 0u);
  EXPECT_EQ(offset, 0xA0u);
  EXPECT_EQ(HwlIsPciExpressDevice(&adapter), 0u);
  const HWL_DEVICE_LOCATION single = Location(PciTopology::kSingle);
  EXPECT_EQ(HwlIsPciExpressDevice(&single), status::kPciCapabilityNotFound);
  const HWL_DEVICE_LOCATION loop = Location(Packed(6, 1, 0));
  const std::size_t before = Requests(kPciConfig, 4);
  EXPECT_EQ(HwlFindPciCapability(&loop, 0x10, nullptr), status::kPciCapabilityNotFound);
  EXPECT_LE(Requests(kPciConfig, 4) - before, 2u * 48);

  HWL_DEVICE_LOCATION listed = adapter;  // as the system lists it
  std::strcpy(listed.instance, "VEN_7A1C&DEV_1533&SUBSYS_00000000&REV_00\\1");
  listed.marker = HWL_OS_LOCATION_MARKER;
  offset = 0;
  EXPECT_TRUE(HwlFindPciCapabilityByPort(&listed, 0x11, &offset));
  EXPECT_EQ(offset, 0x70u);
  EXPECT_FALSE(HwlFindPciCapabilityByPort(&loop, 0x10, nullptr)) << "the list is not announced";
  EXPECT_FALSE(HwlIsPciXDevice(&adapter));
  const HWL_DEVICE_LOCATION pcix_location = Location(Packed(6, 0, 0));
  EXPECT_TRUE(HwlIsPciXDevice(&pcix_location));

  // The driver refuses and there is no window: the read's status.
  machine_.hwl_driver().config_unavailable = true;
  EXPECT_EQ(HwlFindPciCapability(&adapter, 0x10, &offset), status::kAcpiBiosTableWasNotFound);
}

}  // namespace
