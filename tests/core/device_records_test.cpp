// Device locations and records: their layouts, the registry's texts, the
// images they turn into, resource lists, the device-id overrides and the
// enumeration of a machine's PCI functions through the operating system.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hwl_internal.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/statuses.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint16_t kNicDevice = 0x1533;

// The library on a machine of the test's own; at the end nothing it took
// is left and its process-wide tables are as a new process has them.
struct LibraryOnMachine {
  sim::Machine machine;
  sim::ScopedMachine use{machine};
  LibraryOnMachine() {
    HwlClearDeviceIdOverrides();
    gHwlTranslatedResources = false;
  }
  ~LibraryOnMachine() {
    HwlClearDeviceIdOverrides();
    gHwlTranslatedResources = false;
    HwlResetTraceState();
    EXPECT_TRUE(machine.allocations.live.empty());
    EXPECT_TRUE(machine.handles.open.empty());
    EXPECT_EQ(machine.registry().open_keys, 0);
    EXPECT_TRUE(machine.memory.mappings.empty());
  }
  std::string Trace() const {
    std::string trace;
    for (const std::string& line : machine.process.debugger_output) trace += line.substr(line.find(": ", 9) + 2);
    return trace;
  }
};

// A root bus with a host bridge, a bridge to bus 3 and the chipset's
// multi-function device (LPC, audio with a 64-bit BAR, SMBus with ports);
// behind the bridge a dual-port network device with 64-bit memory above
// 4 GB, ports and interrupts.
void AddTopology(sim::Machine& machine) {
  sim::Pci& pci = machine.pci();
  pci.Add(0, 0, 0, 0x7A1C, 0x3E10).SetDword(0x08, 0x06000007);
  pci.AddBridge(0, 28, 0, 0x7A1C, 0xA338, 3, 3);
  sim::PciFunction& lpc = pci.Add(0, 31, 0, 0x7A1C, 0x2100);
  lpc.SetDword(0x08, 0x06010010);
  lpc.config[0x0E] = 0x80;
  sim::PciFunction& audio = pci.Add(0, 31, 3, 0x7A1C, 0x2128);
  audio.SetDword(0x08, 0x04030010);
  audio.SetDword(0x10, 0xFE300004);
  audio.SetDword(0x3C, 0x00000110);
  sim::PciFunction& smbus = pci.Add(0, 31, 4, 0x7A1C, 0x2123);
  smbus.SetDword(0x08, 0x0C050010);
  smbus.SetDword(0x20, 0x0000EFA1);
  for (std::uint32_t port = 0; port < 2; ++port) {
    sim::PciFunction& nic = pci.Add(3, 0, port, 0x7A1C, kNicDevice);
    nic.SetDword(0x08, 0x02000003);
    nic.config[0x0E] = 0x80;
    nic.SetDword(0x10, 0xF000000C + port * 0x20000);
    nic.SetDword(0x14, 0x00000001);
    nic.SetDword(0x18, 0x0000E001 + port * 0x20);
    nic.SetDword(0x2C, 0xA01F7A1C);
    nic.SetDword(0x3C, 0x0000010B - port + port * 0x100);
  }
}

sim::PciOsView& OsView(sim::Machine& machine, std::uint32_t bus, std::uint32_t device, std::uint32_t function) {
  return machine.pci().Find(sim::Pci::Key(bus, device, function))->os_view;
}

constexpr std::uint32_t PackedInSegment(std::uint32_t bus, std::uint32_t device, std::uint32_t function,
                                        std::uint32_t segment = 0) {
  return bus | device << 8 | function << 13 | segment << 24;
}

std::vector<HWL_DEVICE_LOCATION> Locations(HWL_STATUS expected = 0) {
  std::vector<HWL_DEVICE_LOCATION> locations(16);
  std::uint32_t count = static_cast<std::uint32_t>(locations.size());
  EXPECT_EQ(_HwlScanForDevices(locations.data(), &count), expected);
  locations.resize(count);
  return locations;
}

HWL_DEVICE_LOCATION LocationOf(std::uint32_t packed) {
  for (const HWL_DEVICE_LOCATION& location : Locations()) {
    if (location.packed == packed) return location;
  }
  ADD_FAILURE() << "no location " << std::hex << packed;
  return {};
}

// A resource list as the system lays it out, written byte by byte.
class ResourceList {
 public:
  explicit ResourceList(std::uint32_t full_count) { Put32(full_count); }
  ResourceList& Full(std::uint32_t partial_count) {
    Put32(5);  // interface type
    Put32(0);  // bus
    Put32(0x00010001);  // version and revision
    Put32(partial_count);
    return *this;
  }
  ResourceList& Partial(std::uint8_t type, std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0) {
    bytes.insert(bytes.end(), {type, 1, 0, 0});
    Put32(a);
    Put32(b);
    Put32(c);
    return *this;
  }
  ResourceList& Memory(std::uint64_t start) {
    return Partial(3, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(start >> 32), 0x1000);
  }
  ResourceList& Ports(std::uint32_t start) { return Partial(1, start, 0, 0x20); }
  ResourceList& Interrupt(std::uint32_t level, std::uint32_t vector) { return Partial(2, level, vector, 1); }
  Bytes bytes;

 private:
  void Put32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
};

struct Resource {
  std::uint32_t type;
  std::uint64_t address;
  bool operator==(const Resource&) const = default;
};

std::vector<Resource> ResourcesOf(const HWL_DEVICE& device) {
  std::vector<Resource> resources;
  for (std::uint32_t i = 0; i < device.resource_count && i < 6; ++i) {
    resources.push_back({device.resources[i].type, device.resources[i].address});
  }
  return resources;
}

// A field of a byte-packed record by value: gtest takes its arguments by
// reference, which a misaligned field cannot have.
template <typename T>
T Of(T value) {
  return value;
}

constexpr std::uint32_t kMem = HWL_RESOURCE_MEMORY;
constexpr std::uint32_t kIo = HWL_RESOURCE_PORTS;

std::uint32_t Bar(const PCI_DEVICE& image, int index) {
  std::uint32_t value = 0;
  std::memcpy(&value, image.bytes + 0x10 + 4 * index, 4);
  return value;
}

// ---- layouts ------------------------------------------------------------------

TEST(DeviceRecords, Layouts) {
  const struct {
    const char* field;
    std::size_t offset, expected;
  } kFields[] = {
      {"location: packed address", offsetof(HWL_DEVICE_LOCATION, packed), 0},
      {"location: instance text", offsetof(HWL_DEVICE_LOCATION, instance), 4},
      {"location: virtual-function module", HWL_LOCATION_VF_MODULE_OFFSET, 12},
      {"location: virtual-function flag", HWL_LOCATION_VF_FLAG_OFFSET, 14},
      {"location: marker", offsetof(HWL_DEVICE_LOCATION, marker), 256},
      {"location: size", sizeof(HWL_DEVICE_LOCATION), 264},
      {"device: vendor", offsetof(HWL_DEVICE, vendor_id), 4},
      {"device: device", offsetof(HWL_DEVICE, device_id), 6},
      {"device: subsystem", offsetof(HWL_DEVICE, subsystem_id), 8},
      {"device: subsystem vendor", offsetof(HWL_DEVICE, subsystem_vendor_id), 10},
      {"device: revision", offsetof(HWL_DEVICE, revision_id), 12},
      {"device: base class", offsetof(HWL_DEVICE, base_class), 13},
      {"device: sub-class", offsetof(HWL_DEVICE, sub_class), 17},
      {"device: resource count", offsetof(HWL_DEVICE, resource_count), 18},
      {"device: resources", offsetof(HWL_DEVICE, resources), 22},
      {"device: second resource's address", offsetof(HWL_DEVICE, resources) + sizeof(HWL_RESOURCE) +
                                               offsetof(HWL_RESOURCE, address), 38},
      {"device: interrupt valid", offsetof(HWL_DEVICE, interrupt_valid), 94},
      {"device: interrupt line", offsetof(HWL_DEVICE, interrupt_line), 95},
      {"device: interrupt vector", offsetof(HWL_DEVICE, interrupt_vector), 99},
      {"device: interrupt level", offsetof(HWL_DEVICE, interrupt_level), 103},
      {"device: interrupt affinity", offsetof(HWL_DEVICE, interrupt_affinity), 107},
      {"device: reserved", offsetof(HWL_DEVICE, reserved), 111},
      {"device: location", offsetof(HWL_DEVICE, location), 123},
      {"device: resources from allocation", offsetof(HWL_DEVICE, resources_from_allocation), 387},
      {"device: size", sizeof(HWL_DEVICE), 388},
      {"image: size", sizeof(PCI_DEVICE), 256},
  };
  for (const auto& f : kFields) EXPECT_EQ(f.offset, f.expected) << f.field;

  HWL_DEVICE_LOCATION location{};
  EXPECT_FALSE(HwlIsOsDeviceLocation(&location));
  location.marker = 0xA55A5AA5;
  EXPECT_TRUE(HwlIsOsDeviceLocation(&location));
  EXPECT_FALSE(HwlIsOsDeviceLocation(nullptr));
  HWL_DEVICE device{};
  EXPECT_FALSE(HwlIsDeviceValid(&device));
  device.marker = 0xA55A5AA5;
  EXPECT_TRUE(HwlIsDeviceValid(&device));
  EXPECT_FALSE(HwlIsDeviceValid(nullptr));

  // Locations are the same when their first eight bytes are.
  HWL_DEVICE_LOCATION a{}, b{};
  a.packed = b.packed = PackedInSegment(3, 0, 1);
  std::memcpy(a.instance, "VEN_7A1C", 8);
  std::memcpy(b.instance, "VEN_7A1D", 8);
  EXPECT_TRUE(HwlCompareLocations(&a, &b));
  b.instance[3] = 'X';
  EXPECT_FALSE(HwlCompareLocations(&a, &b));
  EXPECT_FALSE(HwlCompareLocations(&a, nullptr));
}

// A virtual-function location is the module's to describe; with no module
// to ask, the answer is 1 and the registry is not read.
TEST(DeviceRecords, VirtualFunctionLocationsGoToTheirModule) {
  LibraryOnMachine m;
  AddTopology(m.machine);
  // Bytes 8-11 name the parent's slot: from the instance text they name no
  // function; set to 3:0.0 they name a NIC the 10-gigabit module does not
  // know as a parent. Kind 5 is no module's.
  const struct {
    std::uint8_t module;
    bool parent_named;
    HWL_STATUS status;
  } kCases[] = {{0, false, 1}, {3, false, 1}, {3, true, HWL_INVALID_PCI_SLOT}, {5, false, 1}};
  for (const auto& c : kCases) {
    HWL_DEVICE_LOCATION location = LocationOf(PackedInSegment(3, 0, 0));
    auto* bytes = reinterpret_cast<std::uint8_t*>(&location);
    if (c.parent_named) {
      const std::uint32_t parent = PackedInSegment(3, 0, 0);
      std::memcpy(bytes + 8, &parent, 4);
    }
    bytes[12] = c.module;
    bytes[13] = 0;
    bytes[14] = 1;
    HWL_DEVICE device{};
    EXPECT_EQ(HwlGetDeviceInformation(location, &device), c.status) << int{c.module} << " " << c.parent_named;
    EXPECT_FALSE(HwlIsDeviceValid(&device));
  }
  HWL_DEVICE_LOCATION location{};
  EXPECT_EQ(HwlGetDeviceInformation(location, nullptr), 1u);
}

// ---- registry texts -------------------------------------------------------------

TEST(DeviceRecords, LocationInformation) {
  const struct {
    const char* text;
    std::uint32_t packed;
  } kCases[] = {
      {"PCI bus 0, device 31, function 3", 0x00007F00},
      {"PCI bus 3, device 0, function 0", 0x00000003},
      {"PCI segment 2, bus 5, device 0, function 1", 0x02002005},  // four runs lead with the segment
      {"PCI bus 7", 0x00000007},
      {"PCI bus 300, device 40, function 9", 0x0000282C},  // each value held to its field
      {"bus 1 device 2 function 3 and 4 more 5", 0x01008302},  // at most four runs
      {"", 0},
  };
  for (const auto& c : kCases) {
    HWL_DEVICE_LOCATION location{};
    location.packed = 0xFFFFFFFF;
    _HwlParseLocationInformation(c.text, &location);
    EXPECT_EQ(location.packed, c.packed) << c.text;
  }
  HWL_DEVICE_LOCATION location{};
  _HwlParseLocationInformation("PCI bus 99999999999999999999999, device 1, function 1", &location);
  EXPECT_EQ(location.packed & 0xFFFFFF00, PackedInSegment(0, 1, 1));
}

TEST(DeviceRecords, InstanceTextFields) {
  LibraryOnMachine m;  // no Enum keys: the fields come from the text alone
  const struct {
    const char* text;
    std::uint16_t vendor, device, subsystem, subsystem_vendor;
    std::uint8_t revision;
  } kCases[] = {
      {"VEN_7A1C&DEV_10D3&SUBSYS_A01F3E5D&REV_03\\4&2A7C1D03&0&00", 0x7A1C, 0x10D3, 0xA01F, 0x3E5D, 0x03},
      {"ven_7a1c&dev_15f3&subsys_00004d2b&rev_1a\\x", 0x7A1C, 0x15F3, 0x0000, 0x4D2B, 0x1A},
      {"VEN_7G1C&DEV_10D3&SUBSYS_A01F3E5D&REV_0Z", 0x701C, 0x10D3, 0xA01F, 0x3E5D, 0x00},  // not hex: 0 in its place
      {"VEN_12", 0x1200, 0, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    HWL_DEVICE_LOCATION location{};
    std::snprintf(location.instance, sizeof(location.instance), "%s", c.text);
    location.marker = 0xA55A5AA5;
    HWL_DEVICE device{};
    EXPECT_EQ(_HwlReadDeviceFromRegistry(&location, &device), status::kIoFailure) << c.text;
    EXPECT_TRUE(HwlIsDeviceValid(&device));
    EXPECT_EQ(Of(device.vendor_id), c.vendor) << c.text;
    EXPECT_EQ(Of(device.device_id), c.device) << c.text;
    EXPECT_EQ(Of(device.subsystem_id), c.subsystem) << c.text;
    EXPECT_EQ(Of(device.subsystem_vendor_id), c.subsystem_vendor) << c.text;
    EXPECT_EQ(Of(device.revision_id), c.revision) << c.text;
    EXPECT_EQ(Of(device.location).marker, 0u) << "the location is copied only with the key";
  }
  // A caller's text that fills its field unterminated stays within it.
  HWL_DEVICE_LOCATION location{};
  std::memset(location.instance, 'F', sizeof(location.instance));
  HWL_DEVICE device{};
  EXPECT_EQ(_HwlReadDeviceFromRegistry(&location, &device), status::kIoFailure);
  EXPECT_EQ(Of(device.vendor_id), 0xFFFF);
}

TEST(DeviceRecords, CompatibleIdsAndTextUtilities) {
  constexpr char kList[] = "PCI\\VEN_7A1C&DEV_10D3&REV_03\0PCI\\VEN_7A1C&CC_020000\0PCI\\CC_0200\0";
  const struct {
    std::string text;
    std::uint32_t base_class;
    std::uint8_t sub_class;
  } kCases[] = {
      // The class code sits in a later identifier of the list.
      {std::string(kList, sizeof(kList)), 0x02, 0x00},
      {"PCI\\CC_0C0330", 0x0C, 0x03},
      {"CC_0C03", 0x0C, 0x03},
      {"CC_0C0", 0, 0},            // shorter than 7 characters
      {"PCI\\VEN_7A1C&CC_0", 0, 0},  // the digits are past the text
      {"PCI\\VEN_7A1C&DEV_10D3", 0, 0},
  };
  for (const auto& c : kCases) {
    HWL_DEVICE device{};
    _HwlParseCompatibleIds(&device, c.text.data(), static_cast<std::uint32_t>(c.text.size()));
    EXPECT_EQ(Of(device.base_class), c.base_class) << c.text;
    EXPECT_EQ(Of(device.sub_class), c.sub_class) << c.text;
  }

  EXPECT_EQ(_HwlParseHexDigits("1aF", 3), 0x1AFu);
  EXPECT_EQ(_HwlParseHexDigits("1G3", 3), 0x103u);
  EXPECT_EQ(_HwlParseDecimalDigitsAsNibbles("12", 2), 0x12u);
  EXPECT_EQ(_HwlParseDecimalDigitsAsNibbles("1x3", 3), 0x103u);
  EXPECT_EQ(_HwlParseDecimalDigitsAsNibbles(nullptr, 3), 0u);
  EXPECT_TRUE(_HwlIsDecimalDigit('0') && _HwlIsDecimalDigit('9'));
  EXPECT_FALSE(_HwlIsDecimalDigit('a') || _HwlIsDecimalDigit('/') || _HwlIsDecimalDigit(':'));

  const std::uint16_t wide[] = {0x4100, 0x4201, 0x43FF, 0, 0x4400};
  char text[8];
  std::memset(text, '#', sizeof(text));
  _HwlCopyHighBytes(wide, text, sizeof(text));
  EXPECT_STREQ(text, "ABC");
  _HwlCopyHighBytes(wide, text, 3);  // the terminator stays within the length
  EXPECT_STREQ(text, "AB");
}

// ---- images -----------------------------------------------------------------------

TEST(DeviceRecords, RecordToImage) {
  const struct {
    const char* name;
    std::vector<Resource> resources;
    std::vector<std::uint32_t> bars;
    std::uint16_t command;
  } kCases[] = {
      {"memory above 4 GB makes every pair wide", {{kMem, 0x1F0000000}, {kIo, 0xE000}},
       {0xF0000004, 0x1, 0xE001, 0, 0, 0}, 0x7},
      {"narrow", {{kMem, 0xFEB00000}, {kIo, 0xE000}, {0, 0}}, {0xFEB00000, 0xE001, 0, 0, 0, 0}, 0x7},
      {"memory only", {{kMem, 0xFEB00000}}, {0xFEB00000, 0, 0, 0, 0, 0}, 0x6},
      {"a pair past register 5 keeps its first half",
       {{0, 0}, {kMem, 0x100000000}, {kMem, 0x200000000}, {kMem, 0x300000000}}, {0, 0x4, 0x1, 0x4, 0x2, 0x4}, 0x6},
      {"none", {}, {0, 0, 0, 0, 0, 0}, 0x4},
  };
  for (const auto& c : kCases) {
    HWL_DEVICE device{};
    device.marker = 0xA55A5AA5;
    device.vendor_id = 0x7A1C;
    device.device_id = 0x10D3;
    device.subsystem_vendor_id = 0x3E5D;
    device.subsystem_id = 0xA01F;
    device.revision_id = 3;
    device.base_class = 0x102;
    device.sub_class = 0x80;
    device.interrupt_valid = 1;
    device.interrupt_line = 0x10B;
    device.resource_count = static_cast<std::uint32_t>(c.resources.size());
    for (std::size_t i = 0; i < c.resources.size(); ++i) {
      device.resources[i] = {c.resources[i].type, c.resources[i].address};
    }
    PCI_DEVICE image;
    std::memset(image.bytes, 0xEE, sizeof(image.bytes));
    ASSERT_EQ(HwlGetPciDevice(&device, &image), 0u) << c.name;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Bar(image, i), c.bars[i]) << c.name << ", BAR" << i;
    EXPECT_EQ(image.bytes[0x04] | image.bytes[0x05] << 8, c.command) << c.name;
    const Bytes header(image.bytes, image.bytes + 0x10);
    EXPECT_EQ(header, (Bytes{0x1C, 0x7A, 0xD3, 0x10, header[4], header[5], 0, 0, 3, 0, 0x80, 0x02, 0, 0, 0, 0}))
        << c.name;
    EXPECT_EQ(image.bytes[0x2C] | image.bytes[0x2D] << 8, 0x3E5D);
    EXPECT_EQ(image.bytes[0x2E] | image.bytes[0x2F] << 8, 0xA01F);
    EXPECT_EQ(image.bytes[0x3C], 0x0B);
    EXPECT_EQ(image.bytes[0xFF], 0);
    device.interrupt_valid = 0;
    ASSERT_EQ(HwlDeviceToPciDevice(&device, &image), 0u);
    EXPECT_EQ(image.bytes[0x3C], 0);
  }
  HWL_DEVICE invalid{};
  PCI_DEVICE image{};
  EXPECT_EQ(HwlGetPciDevice(&invalid, &image), 1u);
  EXPECT_EQ(HwlGetPciDevice(nullptr, &image), 1u);
}

// A record built from the header read through the ports: a 64-bit pair is
// taken only from an even register.
TEST(DeviceRecords, ImageToRecord) {
  const struct {
    const char* name;
    std::vector<std::uint32_t> bars;
    std::vector<Resource> resources;
  } kCases[] = {
      {"memory above 4 GB and ports", {0xF000000C, 0x1, 0xE001, 0, 0, 0}, {{kMem, 0x1F0000000}, {kIo, 0xE000}}},
      {"a 64-bit register at an odd index", {0xE001, 0xF000000C, 0x1, 0, 0, 0xFE000008},
       {{kIo, 0xE000}, {kMem, 0xF0000000}, {kIo, 0x0}, {kMem, 0xFE000000}}},
      {"a pair in the last two registers", {0, 0, 0, 0, 0xC0000004, 0x2}, {{kMem, 0x2C0000000}}},
      {"none", {0, 0, 0, 0, 0, 0}, {}},
  };
  for (const auto& c : kCases) {
    LibraryOnMachine m;
    AddTopology(m.machine);
    sim::PciFunction& nic = *m.machine.pci().Find(sim::Pci::Key(3, 0, 0));
    for (int i = 0; i < 6; ++i) nic.SetDword(0x10 + 4 * i, c.bars[i]);
    test::HwlDriverConnection connection(m.machine, true);
    HWL_DEVICE_LOCATION location{};
    location.packed = PackedInSegment(3, 0, 0);
    HWL_DEVICE device;
    std::memset(&device, 0xEE, sizeof(device));
    ASSERT_EQ(HwlReadDeviceFromConfigSpace(&location, &device), 0u) << c.name;
    EXPECT_TRUE(HwlIsDeviceValid(&device));
    EXPECT_EQ(ResourcesOf(device), c.resources) << c.name;
    EXPECT_EQ(Of(device.vendor_id), 0x7A1C);
    EXPECT_EQ(Of(device.device_id), kNicDevice);
    EXPECT_EQ(Of(device.subsystem_id), 0xA01F);
    EXPECT_EQ(Of(device.subsystem_vendor_id), 0x7A1C);
    EXPECT_EQ(Of(device.revision_id), 3);
    EXPECT_EQ(Of(device.base_class), 2u);
    EXPECT_EQ(Of(device.sub_class), 0);
    EXPECT_EQ(Of(device.interrupt_valid), 1);
    EXPECT_EQ(Of(device.interrupt_line), 0x10Bu);  // the whole dword at 0x3C
    EXPECT_EQ(Of(device.interrupt_vector), 0u);
    EXPECT_EQ(Of(device.location).packed, PackedInSegment(3, 0, 0));
  }
}

TEST(DeviceRecords, ResourceByTypeAndIndex) {
  HWL_DEVICE device{};
  device.marker = 0xA55A5AA5;
  device.resource_count = 4;
  device.resources[0] = {kMem, 0xF0000000};
  device.resources[1] = {kIo, 0xE000};
  device.resources[2] = {kMem, 0x1F0000000};
  device.resources[3] = {kIo, 0xE020};
  EXPECT_EQ(HwlGetDeviceResource(&device, 0, kMem), 0xF0000000u);
  EXPECT_EQ(HwlGetDeviceResource(&device, 1, kMem), 0x1F0000000u);
  EXPECT_EQ(HwlGetDeviceResource(&device, 1, kIo), 0xE020u);
  EXPECT_EQ(HwlGetDeviceResource(&device, 2, kIo), 0u);
  device.marker = 0;
  EXPECT_EQ(HwlGetDeviceResource(&device, 0, kMem), 0u);
}

// ---- resource lists -------------------------------------------------------------------

TEST(DeviceRecords, DecodeResourceLists) {
  const struct {
    const char* name;
    Bytes list;
    std::vector<Resource> resources;
    std::uint8_t interrupt_valid;
    std::uint32_t level, vector;
  } kCases[] = {
      {"ports, memory and an interrupt",
       ResourceList(1).Full(4).Partial(0x81, 1).Memory(0x1F0000000).Ports(0xE000).Interrupt(11, 0x3B).bytes,
       {{kMem, 0x1F0000000}, {kIo, 0xE000}}, 1, 11, 0x3B},
      {"more than six: the first six",
       ResourceList(1).Full(8).Memory(0x1000).Memory(0x2000).Ports(0x30).Memory(0x4000).Memory(0x5000)
           .Ports(0x60).Memory(0x7000).Ports(0x80).bytes,
       {{kMem, 0x1000}, {kMem, 0x2000}, {kIo, 0x30}, {kMem, 0x4000}, {kMem, 0x5000}, {kIo, 0x60}}, 0, 0, 0},
      {"two full descriptors, the later interrupt wins",
       ResourceList(2).Full(2).Ports(0x10).Interrupt(5, 5).Full(2).Interrupt(9, 0x51).Memory(0x9000).bytes,
       {{kIo, 0x10}, {kMem, 0x9000}}, 1, 9, 0x51},
      {"partial count past the value",
       ResourceList(1).Full(0xFFFFFFFF).Memory(0xFEB00000).Interrupt(3, 3).bytes, {{kMem, 0xFEB00000}}, 1, 3, 3},
      {"full count past the value", ResourceList(1000).Full(1).Ports(0xE000).bytes, {{kIo, 0xE000}}, 0, 0, 0},
      {"a partial descriptor cut short",
       [] {
         Bytes b = ResourceList(1).Full(2).Ports(0xE000).Memory(0xF000).bytes;
         b.resize(b.size() - 1);
         return b;
       }(),
       {{kIo, 0xE000}}, 0, 0, 0},
      {"a header cut short", Bytes{1, 0, 0, 0, 5, 0, 0, 0}, {}, 0, 0, 0},
      {"less than a count", Bytes{1, 0}, {}, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    HWL_DEVICE device{};
    device.resource_count = 6;
    device.resources[5] = {kMem, 0xBAD};
    device.interrupt_valid = 1;
    device.interrupt_vector = 0xBAD;
    device.reserved[1] = 0xBAD;
    // The list in a block of exactly its size: a read past it is caught.
    const auto block = std::make_unique<std::uint8_t[]>(c.list.size());
    std::memcpy(block.get(), c.list.data(), c.list.size());
    EXPECT_EQ(_HwlDecodeResourceList(&device, block.get(), static_cast<std::uint32_t>(c.list.size())), 0u);
    EXPECT_EQ(ResourcesOf(device), c.resources) << c.name;
    EXPECT_EQ(Of(device.resources[5].address), c.resources.size() == 6 ? c.resources[5].address : 0) << c.name;
    EXPECT_EQ(Of(device.interrupt_valid), c.interrupt_valid) << c.name;
    EXPECT_EQ(Of(device.interrupt_level), c.level) << c.name;
    EXPECT_EQ(Of(device.interrupt_vector), c.vector) << c.name;
    EXPECT_EQ(Of(device.interrupt_line), c.vector) << c.name;
    EXPECT_EQ(Of(device.reserved[1]), 0u) << c.name;
  }
}

// ---- device-id overrides ------------------------------------------------------------------

TEST(DeviceRecords, Overrides) {
  LibraryOnMachine m;
  std::vector<HWL_DEVICE_LOCATION> functions(129);
  for (std::uint32_t i = 0; i < functions.size(); ++i)
    functions[i].packed = PackedInSegment(i % 256, i / 8 % 32, i % 8);
  for (std::uint32_t i = 0; i < 128; ++i) ASSERT_EQ(HwlSetDeviceIdOverride(&functions[i], 0x1000 + i, nullptr), 0u);
  EXPECT_EQ(HwlSetDeviceIdOverride(&functions[128], 0x10D3, nullptr), status::kNotEnoughSpace);
  EXPECT_STREQ(HwlGetStatusMessage(status::kNotEnoughSpace), "Not enough space");
  // A function already there takes its own entry again, even in a full table.
  EXPECT_EQ(HwlSetDeviceIdOverride(&functions[5], 0x10F5, nullptr), 0u);
  std::uint16_t id = 0;
  EXPECT_EQ(HwlGetDeviceIdOverride(&functions[5], &id), 0u);
  EXPECT_EQ(id, 0x10F5);
  EXPECT_EQ(HwlGetDeviceIdOverride(&functions[128], &id), status::kNotAValidPciSlot);
  EXPECT_EQ(HwlGetDeviceIdOverride(nullptr, &id), 1u);
  EXPECT_EQ(HwlSetDeviceIdOverride(nullptr, 0x10D3, nullptr), 1u);
  EXPECT_EQ(HwlSetDeviceIdOverride(&functions[128], 0, nullptr), 1u);
  HwlClearDeviceIdOverrides();
  EXPECT_EQ(HwlGetDeviceIdOverride(&functions[5], &id), status::kNotAValidPciSlot);

  // A record given takes the ID too: a device record by its marker (a vendor
  // of 0x3E5D keeps its own), anything else as a configuration image.
  const struct {
    std::uint16_t vendor;
    std::uint16_t after;
  } kRecords[] = {{0x4D2B, 0x7A1C}, {0x3E5D, 0x3E5D}};
  for (const auto& r : kRecords) {
    HWL_DEVICE device{};
    device.marker = 0xA55A5AA5;
    device.vendor_id = r.vendor;
    device.device_id = 0x1533;
    ASSERT_EQ(HwlSetDeviceIdOverride(&functions[0], 0x10D3, &device), 0u);
    EXPECT_EQ(Of(device.device_id), 0x10D3);
    EXPECT_EQ(Of(device.vendor_id), r.after);
  }
  PCI_DEVICE image{};
  image.bytes[0] = 0x5D;
  image.bytes[1] = 0x3E;
  ASSERT_EQ(HwlSetDeviceIdOverride(&functions[1], 0x10D3, &image), 0u);
  EXPECT_EQ(Bytes(image.bytes, image.bytes + 4), (Bytes{0x1C, 0x7A, 0xD3, 0x10}));

  // Entries are found by the location's first eight bytes.
  HWL_DEVICE_LOCATION named = functions[2];
  std::memcpy(named.instance, "VEN_", 4);
  ASSERT_EQ(HwlSetDeviceIdOverride(&named, 0x10D3, nullptr), 0u);
  EXPECT_EQ(HwlGetDeviceIdOverride(&functions[2], &id), status::kNotAValidPciSlot);
  EXPECT_EQ(HwlGetDeviceIdOverride(&named, &id), 0u);
}

// ---- enumeration and records from the registry ----------------------------------------------

TEST(DeviceRecords, EnumerationGivesEachFunctionItsLocationAndRecord) {
  LibraryOnMachine m;
  AddTopology(m.machine);
  const struct {
    std::uint32_t packed;
    std::uint16_t device;
    std::uint32_t base_class;
    std::uint8_t sub_class;
    std::vector<Resource> resources;
    std::uint32_t interrupt;  // 0: none
  } kFunctions[] = {
      {PackedInSegment(0, 0, 0), 0x3E10, 0x06, 0x00, {}, 0},
      {PackedInSegment(0, 28, 0), 0xA338, 0x06, 0x04, {}, 0},
      {PackedInSegment(0, 31, 0), 0x2100, 0x06, 0x01, {}, 0},
      {PackedInSegment(0, 31, 3), 0x2128, 0x04, 0x03, {{kMem, 0xFE300000}}, 0x10},
      {PackedInSegment(0, 31, 4), 0x2123, 0x0C, 0x05, {{kIo, 0xEFA0}}, 0},
      {PackedInSegment(3, 0, 0), kNicDevice, 0x02, 0x00, {{kMem, 0x1F0000000}, {kIo, 0xE000}}, 0x0B},
      {PackedInSegment(3, 0, 1), kNicDevice, 0x02, 0x00, {{kMem, 0x1F0020000}, {kIo, 0xE020}}, 0x0A},
  };
  const std::vector<HWL_DEVICE_LOCATION> locations = Locations();
  ASSERT_EQ(locations.size(), std::size(kFunctions));
  for (std::size_t i = 0; i < locations.size(); ++i) {
    const auto& f = kFunctions[i];
    const HWL_DEVICE_LOCATION& location = locations[i];
    SCOPED_TRACE(location.instance);
    EXPECT_EQ(location.packed, f.packed);
    EXPECT_TRUE(HwlIsOsDeviceLocation(&location));
    char ids[64];
    std::snprintf(ids, sizeof(ids), "VEN_7A1C&DEV_%04X&SUBSYS_", f.device);
    EXPECT_EQ(std::string(location.instance).rfind(ids, 0), 0u);

    HWL_DEVICE device;
    ASSERT_EQ(HwlGetDeviceInformation(location, &device), 0u);
    EXPECT_TRUE(HwlIsDeviceValid(&device));
    EXPECT_EQ(Of(device.vendor_id), 0x7A1C);
    EXPECT_EQ(Of(device.device_id), f.device);
    EXPECT_EQ(Of(device.base_class), f.base_class);
    EXPECT_EQ(Of(device.sub_class), f.sub_class);
    EXPECT_EQ(ResourcesOf(device), f.resources);
    EXPECT_EQ(Of(device.interrupt_valid), f.interrupt != 0);
    EXPECT_EQ(Of(device.interrupt_vector), f.interrupt);
    EXPECT_EQ(Of(device.interrupt_level), f.interrupt);
    EXPECT_EQ(Of(device.interrupt_line), f.interrupt);
    EXPECT_EQ(Of(device.resources_from_allocation), 1);
    const HWL_DEVICE_LOCATION copied = device.location;
    EXPECT_EQ(std::memcmp(&copied, &location, sizeof(location)), 0);
  }
  HWL_DEVICE nic;
  ASSERT_EQ(HwlGetDeviceInformation(locations[5], &nic), 0u);
  EXPECT_EQ(Of(nic.subsystem_id), 0xA01F);
  EXPECT_EQ(Of(nic.subsystem_vendor_id), 0x7A1C);
  EXPECT_EQ(Of(nic.revision_id), 3);
  EXPECT_EQ(Of(nic.interrupt_affinity), m.machine.os_identity().affinity_mask);
  // And as a configuration image, as the module device tests see it.
  PCI_DEVICE image;
  ASSERT_EQ(HwlGetPciDevice(&nic, &image), 0u);
  EXPECT_EQ(std::vector<std::uint32_t>({Bar(image, 0), Bar(image, 1), Bar(image, 2), Bar(image, 3)}),
            (std::vector<std::uint32_t>{0xF0000004, 0x1, 0xE001, 0}));
  EXPECT_EQ(image.bytes[0x04] & 7, 7);
}

TEST(DeviceRecords, ListingCapacityAndCount) {
  LibraryOnMachine m;
  AddTopology(m.machine);
  HWL_DEVICE_LOCATION two[2];
  std::uint32_t count = 2;
  EXPECT_EQ(_HwlScanForDevices(two, &count), status::kNotEnoughSpace);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(two[1].packed, PackedInSegment(0, 28, 0));
  count = 2;
  EXPECT_EQ(HwlGetDeviceLocations(two, &count), 0u);
  EXPECT_EQ(count, 2u);
  count = 0;
  EXPECT_EQ(_HwlScanForDevices(nullptr, &count), status::kNotEnoughSpace);
  EXPECT_EQ(count, 7u);
  count = 99;
  EXPECT_EQ(HwlListDeviceLocations(nullptr, &count), 0u);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(HwlGetDeviceCount(), 7u);
  EXPECT_EQ(HwlGetDeviceLocations(two, nullptr), 1u);
  count = 0;
  EXPECT_EQ(_HwlScanForDevices(two, &count), status::kNotEnoughSpace);  // no room at all
  EXPECT_EQ(count, 0u);

  // A function whose location cannot be read is not counted; the next one
  // takes its place.
  OsView(m.machine, 0, 28, 0).location_fails = true;
  const std::vector<HWL_DEVICE_LOCATION> locations = Locations();
  ASSERT_EQ(locations.size(), 6u);
  EXPECT_EQ(locations[1].packed, PackedInSegment(0, 31, 0));
  EXPECT_EQ(std::string(locations[1].instance).rfind("VEN_7A1C&DEV_2100&", 0), 0u);
}

TEST(DeviceRecords, NothingToList) {
  LibraryOnMachine m;
  HWL_DEVICE_LOCATION locations[2];
  std::uint32_t count = 2;
  EXPECT_EQ(_HwlScanForDevices(locations, &count), 1u);
  EXPECT_EQ(count, 0u);
  count = 2;
  EXPECT_EQ(HwlGetDeviceLocations(locations, &count), 1u);
  EXPECT_EQ(HwlGetDeviceCount(), 0u);
  HWL_DEVICE_LOCATION found;
  PCI_DEVICE image{};
  EXPECT_EQ(HwlFindDeviceLocation(&image, &found), status::kNotAValidPciSlot);
  EXPECT_EQ(HwlGetDeviceLocationFromPciExpressSlot(0, &found), 1u);
}

// Each road of a record read from the function's registry key.
TEST(DeviceRecords, RecordFromTheRegistry) {
  const std::string kAllocConfig =
      "HKLM\\System\\CurrentControlSet\\Enum\\PCI\\VEN_7A1C&DEV_1533&SUBSYS_A01F7A1C&REV_03\\4&2A7C1D03&0&00"
      "\\Control";
  const struct {
    const char* name;
    std::function<void(sim::Machine&)> set_up;
    HWL_STATUS status;
    std::vector<Resource> resources;
    std::uint8_t interrupt_valid;
    std::uint8_t from_allocation;
  } kCases[] = {
      {"allocated", [](sim::Machine&) {}, 0, {{kMem, 0x1F0000000}, {kIo, 0xE000}}, 1, 1},
      {"boot configuration only",
       [](sim::Machine& machine) { OsView(machine, 3, 0, 0).resources = sim::PciOsView::Resources::kBoot; }, 0,
       {{kMem, 0x1F0000000}, {kIo, 0xE000}}, 1, 0},
      {"no list", [](sim::Machine& machine) { OsView(machine, 3, 0, 0).resources = sim::PciOsView::Resources::kNone; },
       0, {}, 0, 0},
      {"an allocated list whose count runs past its value",
       [](sim::Machine& machine) { OsView(machine, 3, 0, 0).resources = sim::PciOsView::Resources::kCorrupt; }, 0,
       {{kMem, 0x1F0000000}, {kIo, 0xE000}}, 1, 1},
      {"a list longer than the first buffer is read again at its size",
       [&](sim::Machine& machine) {
         ResourceList list(1);
         list.Full(70);
         for (std::uint32_t i = 0; i < 70; ++i) list.Memory(0xF0000000 + i * 0x1000);
         machine.registry().SetBinary(kAllocConfig, "AllocConfig", 8, list.bytes);
       },
       0,
       {{kMem, 0xF0000000}, {kMem, 0xF0001000}, {kMem, 0xF0002000}, {kMem, 0xF0003000}, {kMem, 0xF0004000},
        {kMem, 0xF0005000}},
       0, 1},
      {"no Enum key", [](sim::Machine& machine) { OsView(machine, 3, 0, 0).enum_key = false; }, status::kIoFailure, {},
       0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LibraryOnMachine m;
    AddTopology(m.machine);
    const HWL_DEVICE_LOCATION location = LocationOf(PackedInSegment(3, 0, 0));
    ASSERT_EQ(std::string(location.instance) + "\\Control", kAllocConfig.substr(kAllocConfig.find("VEN_")));
    c.set_up(m.machine);
    HWL_DEVICE device;
    std::memset(&device, 0xEE, sizeof(device));
    EXPECT_EQ(_HwlReadDeviceFromRegistry(&location, &device), c.status);
    EXPECT_EQ(Of(device.device_id), kNicDevice);
    EXPECT_EQ(ResourcesOf(device), c.resources);
    EXPECT_EQ(Of(device.interrupt_valid), c.interrupt_valid);
    EXPECT_EQ(Of(device.resources_from_allocation), c.from_allocation);
    const HWL_DEVICE_LOCATION copied = device.location;
    EXPECT_EQ(HwlIsOsDeviceLocation(&copied), c.status == 0);
  }
}

TEST(DeviceRecords, AnOverrideChangesARecordRead) {
  LibraryOnMachine m;
  AddTopology(m.machine);
  const HWL_DEVICE_LOCATION location = LocationOf(PackedInSegment(3, 0, 0));
  ASSERT_EQ(HwlSetDeviceIdOverride(&location, 0x10D3, nullptr), 0u);
  HWL_DEVICE device;
  ASSERT_EQ(HwlGetDeviceInformation(location, &device), 0u);
  EXPECT_EQ(Of(device.device_id), 0x10D3);
  EXPECT_EQ(Of(device.vendor_id), 0x7A1C);
  ASSERT_EQ(HwlGetDeviceInformation(LocationOf(PackedInSegment(3, 0, 1)), &device), 0u);
  EXPECT_EQ(Of(device.device_id), kNicDevice);

  // The override applies to a record that could not be read too.
  OsView(m.machine, 3, 0, 0).enum_key = false;
  EXPECT_EQ(HwlGetDeviceInformation(location, &device), status::kIoFailure);
  EXPECT_EQ(Of(device.device_id), 0x10D3);
}

// Memory for a resource list that cannot be had is a failure, not a
// function without resources: the caller's record stays as it was, the
// override not applied either. Each allocation of the read fails in turn.
TEST(DeviceRecords, NoMemoryForTheResourceListsLeavesTheRecordAsItWas) {
  const struct {
    const char* name;
    bool translated;
    bool long_list;
    int allocations;  // the read's own
  } kCases[] = {
      {"raw resources", false, false, 1},
      {"translated resources", true, false, 4},  // the list, then the map walk's three
      {"a list past the first buffer", false, true, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LibraryOnMachine m;
    AddTopology(m.machine);
    const HWL_DEVICE_LOCATION location = LocationOf(PackedInSegment(3, 0, 0));
    if (c.translated) {
      OsView(m.machine, 3, 0, 0).translated_vector = 0x3B;
      gHwlTranslatedResources = true;
    }
    if (c.long_list) {
      ResourceList list(1);
      list.Full(70);
      for (std::uint32_t i = 0; i < 70; ++i) list.Memory(0xF0000000 + i * 0x1000);
      m.machine.registry().SetBinary(std::string("HKLM\\System\\CurrentControlSet\\Enum\\PCI\\") +
                                         location.instance + "\\Control",
                                     "AllocConfig", 8, list.bytes);
    }
    ASSERT_EQ(HwlSetDeviceIdOverride(&location, 0x10D3, nullptr), 0u);
    HWL_DEVICE whole;
    ASSERT_EQ(HwlGetDeviceInformation(location, &whole), 0u);
    ASSERT_EQ(ResourcesOf(whole).size(), c.long_list ? 6u : 2u);
    if (!c.long_list) {
      EXPECT_EQ(Of(whole.interrupt_vector), c.translated ? 0x3Bu : 0x0Bu);
    }

    HWL_DEVICE untouched;
    std::memset(&untouched, 0xEE, sizeof(untouched));
    int faults = 0;
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(nth);
      const int refused = m.machine.allocations.refused;
      m.machine.allocations.fail_nth = nth;
      HWL_DEVICE device = untouched;
      const HWL_STATUS status = HwlGetDeviceInformation(location, &device);
      m.machine.allocations.fail_nth = 0;
      if (m.machine.allocations.refused == refused) {  // past the read's last allocation
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(std::memcmp(&device, &whole, sizeof(device)), 0);
        break;
      }
      ++faults;
      EXPECT_EQ(status, status::kResourceAllocationFailed);
      EXPECT_EQ(std::memcmp(&device, &untouched, sizeof(device)), 0);
      EXPECT_TRUE(m.machine.allocations.live.empty());
    }
    EXPECT_EQ(faults, c.allocations);

    // A heap that refuses every block above 1 KB.
    m.machine.allocations.fail_above = 1024;
    HWL_DEVICE device = untouched;
    EXPECT_EQ(HwlGetDeviceInformation(location, &device),
              c.translated || c.long_list ? status::kResourceAllocationFailed : 0u);
    if (c.translated || c.long_list) {
      EXPECT_EQ(std::memcmp(&device, &untouched, sizeof(device)), 0);
    }
    m.machine.allocations.fail_above.reset();
  }
}

// ---- searches over the system's locations ---------------------------------------------------------

TEST(DeviceRecords, Searches) {
  LibraryOnMachine m;
  AddTopology(m.machine);
  const HWL_DEVICE_LOCATION nic1 = LocationOf(PackedInSegment(3, 0, 1));
  HWL_DEVICE_LOCATION found{};

  // By bus, device, function and segment.
  HWL_DEVICE_LOCATION bare{};
  bare.packed = PackedInSegment(3, 0, 1);
  ASSERT_EQ(HwlResolveDeviceLocation(&bare, &found), 0u);
  EXPECT_EQ(std::memcmp(&found, &nic1, sizeof(found)), 0);
  bare.packed = PackedInSegment(3, 0, 1, 1);
  EXPECT_EQ(HwlResolveDeviceLocation(&bare, &found), status::kNotAValidPciSlot);
  HWL_DEVICE_LOCATION marked{};
  marked.packed = PackedInSegment(9, 9, 1);
  marked.marker = 0xA55A5AA5;
  ASSERT_EQ(HwlResolveDeviceLocation(&marked, &found), 0u);  // taken as it is
  EXPECT_EQ(found.packed, PackedInSegment(9, 9, 1));
  EXPECT_EQ(HwlResolveDeviceLocation(nullptr, &found), 1u);

  // By slot: the segment is not compared.
  ASSERT_EQ(HwlGetDeviceLocationFromPciExpressSlot(PackedInSegment(3, 0, 1, 7), &found), 0u);
  EXPECT_EQ(std::memcmp(&found, &nic1, sizeof(found)), 0);
  EXPECT_EQ(HwlGetDeviceLocationFromPciExpressSlot(PackedInSegment(3, 1, 0), &found), 1u);

  // By a record's location.
  HWL_DEVICE device{};
  EXPECT_EQ(HwlGetLocationOfDevice(&device, &found), status::kNotAValidPciSlot);
  ASSERT_EQ(HwlGetDeviceInformation(nic1, &device), 0u);
  ASSERT_EQ(HwlGetLocationOfDevice(&device, &found), 0u);
  EXPECT_EQ(std::memcmp(&found, &nic1, sizeof(found)), 0);
  EXPECT_EQ(HwlGetLocationOfDevice(nullptr, &found), 1u);

  // By a configuration image's IDs: the first function that has them. A
  // function whose record cannot be built is passed over.
  PCI_DEVICE image{};
  const Bytes ids = {0x1C, 0x7A, 0x33, 0x15};
  std::memcpy(image.bytes, ids.data(), ids.size());
  image.bytes[0x08] = 3;
  image.bytes[0x2C] = 0x1C;
  image.bytes[0x2D] = 0x7A;
  image.bytes[0x2E] = 0x1F;
  image.bytes[0x2F] = 0xA0;
  ASSERT_EQ(HwlFindDeviceLocation(&image, &found), 0u);
  EXPECT_EQ(found.packed, PackedInSegment(3, 0, 0));
  OsView(m.machine, 0, 0, 0).enum_key = false;
  OsView(m.machine, 3, 0, 0).enum_key = false;
  ASSERT_EQ(HwlFindDeviceLocation(&image, &found), 0u);
  EXPECT_EQ(found.packed, PackedInSegment(3, 0, 1));
  image.bytes[0x08] = 4;
  EXPECT_EQ(HwlFindDeviceLocation(&image, &found), status::kNotAValidPciSlot);
  EXPECT_EQ(HwlFindDeviceLocation(nullptr, &found), 1u);

  // Without memory for the list nothing is found.
  image.bytes[0x08] = 3;
  bare.packed = PackedInSegment(3, 0, 1);
  m.machine.allocations.fail_all = true;
  EXPECT_EQ(HwlFindDeviceLocation(&image, &found), status::kNotAValidPciSlot);
  EXPECT_EQ(HwlResolveDeviceLocation(&bare, &found), status::kNotAValidPciSlot);
  m.machine.allocations.fail_all = false;
}

// ---- translated resources ------------------------------------------------------------------------

TEST(DeviceRecords, TranslatedResources) {
  const struct {
    const char* name;
    std::function<void(sim::Machine&)> set_up;
    bool translated;
  } kCases[] = {
      {"raw and translated lists agree", [](sim::Machine& machine) { AddTopology(machine); }, false},
      {"an interrupt translated to another vector",
       [](sim::Machine& machine) {
         AddTopology(machine);
         OsView(machine, 3, 0, 1).translated_vector = 0x3B;
       },
       true},
      {"a value name too long to read ends the walk",
       [](sim::Machine& machine) {
         AddTopology(machine);
         OsView(machine, 3, 0, 1).translated_vector = 0x3B;
         machine.registry().SetDword("HKLM\\Hardware\\Resourcemap\\PnP Manager\\PnpManager",
                                     "!NTPNP.Raw" + std::string(300, 'x'), 0);
       },
       false},
      {"no resource map", [](sim::Machine&) {}, false},
      {"no memory for the walk",
       [](sim::Machine& machine) {
         AddTopology(machine);
         OsView(machine, 3, 0, 1).translated_vector = 0x3B;
         machine.allocations.fail_all = true;
       },
       false},
  };
  for (const auto& c : kCases) {
    LibraryOnMachine m;
    c.set_up(m.machine);
    EXPECT_EQ(_HwlUsesTranslatedResources(), c.translated) << c.name;
    m.machine.allocations.fail_all = false;
  }
}

// Start-up decides whether records take translated resources, and clears
// the override table.
TEST(DeviceRecords, StartUpWithTranslatedResources) {
  LibraryOnMachine m;
  ASSERT_EQ(m.machine.LoadDescription("[[file_versions]]\npath = 'C:\\Windows\\System32\\Drivers\\hwlkw32.sys'\n"
                                      "file_version = \"1.3.0.6\"\n"
                                      "[registry.'HKLM\\Software\\Arvane\\SDK']\nDebugPrint = 0x4000\n",
                                      "t.toml"),
            "");
  AddTopology(m.machine);
  OsView(m.machine, 3, 0, 0).translated_vector = 0x3B;
  const HWL_DEVICE_LOCATION location = LocationOf(PackedInSegment(3, 0, 0));
  ASSERT_EQ(HwlSetDeviceIdOverride(&location, 0x10D3, nullptr), 0u);

  ASSERT_EQ(HwlInitializeOs(), 0u);
  EXPECT_TRUE(gHwlTranslatedResources);
  std::uint16_t id = 0;
  EXPECT_EQ(HwlGetDeviceIdOverride(&location, &id), status::kNotAValidPciSlot);
  HWL_DEVICE device;
  ASSERT_EQ(HwlGetDeviceInformation(location, &device), 0u);
  EXPECT_EQ(Of(device.interrupt_vector), 0x3Bu);
  EXPECT_EQ(Of(device.interrupt_level), 0x0Bu);
  EXPECT_EQ(ResourcesOf(device), (std::vector<Resource>{{kMem, 0x1F0000000}, {kIo, 0xE000}}));
  EXPECT_EQ(HwlShutdownOs(), 0u);

  const std::string trace = m.Trace();
  EXPECT_NE(trace.find("System uses translated resources\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Found a matching translated resource. Filling\n"
                       "Resources for device 7a1c1533 at 3/0/0:\n"
                       "  Resource 0: 00000001'F0000000\n"
                       "  Resource 1: 00000000'0000E000\n"),
            std::string::npos)
      << trace;
}

}  // namespace
