// The gigabit module's virtual-function locations from an untrusted caller:
// the VF test, the index a location encodes, the device record made for it
// and, when one is made, the VF open with that record and its release, on a
// PF whose SR-IOV capability says anything.
//
// Input (bytes past its end read 0): one byte of settings (bit 0 the PF has
// no SR-IOV capability; bit 1 the PF is a code-60 controller, else code 62;
// bits 2-3 the VF open's InitFlags: 0, 0x80000000, 0x01000000, 0x81000000;
// bit 4 the location is instead the PF's listing's entry that the packed
// word picks (modulo the count), when the code-62 PF lists any),
// then the location: packed word, parent word, 16-bit VF kind, VF flag byte,
// marker (all little-endian); then the capability: 16-bit NumVFs, 16-bit
// first VF offset, 16-bit VF stride, system page size, VF BAR0, VF BAR3.
//
// The PF sits on bus 6 with its BARs in the megabyte at 0xF0000000; a VF
// function is placed wherever the module's listing puts one (where no
// function is yet), its window where the capability places it. A record is
// made only for a VF location whose VF BAR0 is assigned, and names a
// register window inside VF BAR0 .. + NumVFs window sizes and an MSI-X
// window inside VF BAR3 .. + 2 x NumVFs window sizes; the open maps nothing
// but the PF's BARs and those ranges; at the end nothing is left allocated,
// mapped or open.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "adapters/module0/gbe1_virt.h"
#include "adapters/module0/gbe1_virt_ops.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "gbe1_device_ids.h"
#include "hwl_adapter_i.h"
#include "hwl_connection.h"
#include "hwl_device.h"
#include "hwl_internal.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_vf.h"
#include "sim/machine.h"

namespace {

constexpr std::uint32_t kBus = 6;
constexpr std::uint32_t kPfWindow = 0xF0000000;
constexpr std::uint64_t kPfSpan = 0x100000;  // every BAR of the PF
constexpr std::uint16_t kVfDeviceId = 0x1000 | (lan1g_calbrin_vf << 4);
constexpr std::uint32_t kOpenFlags[] = {0, 0x80000000, 0x01000000, 0x81000000};
constexpr std::uint64_t kMinWindow = 0x4000;
constexpr std::uint64_t kPage = 0x1000;

using Input = fuzz::Stream;

struct Capability {
  bool present = false;
  std::uint16_t num_vfs = 0;
  std::uint16_t offset = 0;
  std::uint16_t stride = 0;
  std::uint32_t page_size = 0;
  std::uint32_t bar0 = 0;
  std::uint32_t bar3 = 0;

  std::uint32_t count() const { return num_vfs & 0xFu; }
  // A VF's window: the system page size in 4 KB pages, at least 16 KB.
  std::uint64_t window() const {
    const std::uint64_t size = static_cast<std::uint64_t>(page_size) << 12;
    return size < kMinWindow ? kMinWindow : size;
  }
};

struct Range {
  std::uint64_t base;
  std::uint64_t end;  // one past the last byte
  bool Holds(std::uint64_t address, std::uint64_t bytes) const {
    return address >= base && address <= end && bytes <= end - address;
  }
};

// A range as mappings can reach it: from the page that holds its base.
Range Pages(std::uint64_t base, std::uint64_t bytes) { return {base & ~(kPage - 1), base + bytes}; }

Range RegisterRange(const Capability& cap) { return Pages(cap.bar0 & ~7u, cap.count() * cap.window()); }
Range MsixRange(const Capability& cap) { return Pages(cap.bar3 & ~7u, 2 * cap.count() * cap.window()); }

void PlantCapability(sim::PciFunction& pf, const Capability& cap) {
  pf.SetDword(0x160, 0x00010010);
  pf.SetDword(0x168, 0x19);  // enabled, memory space on
  pf.SetDword(0x16C, 0x000F000F);
  pf.SetDword(0x170, cap.num_vfs);
  pf.SetDword(0x174, cap.offset | static_cast<std::uint32_t>(cap.stride) << 16);
  pf.SetDword(0x180, cap.page_size);
  pf.SetDword(0x184, cap.bar0);
  pf.SetDword(0x190, cap.bar3);
}

// The VF functions where the listing puts them (routing offset and stride),
// each decoding its window; a place a function already holds stays its own.
// The functions go before the models that attach to them, so they outlive them.
void PlaceVfs(sim::Machine& machine, const Capability& cap, std::vector<std::unique_ptr<fuzz::PluggedFunction>>& functions,
              std::vector<std::unique_ptr<sim::Lan1gVf>>& vfs) {
  for (std::uint32_t n = 0; n < cap.count(); ++n) {
    const std::uint32_t field = (cap.offset / 8u + n * cap.stride) & 0x7F;
    const std::uint32_t device = field & 0x1F;
    const std::uint32_t function = field >> 5;  // the PF's function is 0: bit 15 stays clear
    if (machine.pci().Find(sim::Pci::Key(kBus, device, function)) != nullptr) continue;
    functions.push_back(
        std::make_unique<fuzz::PluggedFunction>(machine, kBus, device, function, LAN1G_VENDOR_ID, kVfDeviceId));
    sim::PciFunction& placed = **functions.back();
    vfs.push_back(std::make_unique<sim::Lan1gVf>(machine.clock));
    vfs.back()->Attach(placed);
    vfs.back()->SetLogging(false);
    const std::uint64_t window = (cap.bar0 & ~7u) + n * cap.window();
    machine.pci().ConfigWrite(sim::Pci::Key(kBus, device, function), 0x10, static_cast<std::uint32_t>(window), 4);
    machine.pci().ConfigWrite(sim::Pci::Key(kBus, device, function), 0x04, 0x0006, 2);
  }
}

HWL_DEVICE_LOCATION ReadLocation(Input& in) {
  HWL_DEVICE_LOCATION location{};
  auto* bytes = reinterpret_cast<std::uint8_t*>(&location);
  location.packed = in.Word();
  const std::uint32_t parent = in.Word();
  std::memcpy(bytes + GBE1_VF_PARENT_OFFSET, &parent, 4);
  const std::uint16_t kind = in.Half();
  std::memcpy(bytes + HWL_LOCATION_VF_MODULE_OFFSET, &kind, 2);
  bytes[HWL_LOCATION_VF_FLAG_OFFSET] = in.Byte();
  location.marker = in.Word();
  return location;
}

bool VfFlag(const HWL_DEVICE_LOCATION& location) {
  return reinterpret_cast<const std::uint8_t*>(&location)[HWL_LOCATION_VF_FLAG_OFFSET] == 1;
}

void CheckRecord(const HWL_DEVICE& device, const HWL_DEVICE_LOCATION& location, const Capability& cap,
                 bool pf_is_62) {
  fuzz::Check(cap.present && pf_is_62, "a record without a code-62 PF's capability");
  fuzz::Check((cap.bar0 & ~0xFu) != 0, "a record for VFs whose memory was never assigned");
  fuzz::Check(device.marker == HWL_DEVICE_MARKER && device.device_id == kVfDeviceId && device.base_class == 2,
              "a record that is not a VF's");
  fuzz::Check(std::memcmp(&device.location, &location, sizeof(location)) == 0, "a record of another location");
  fuzz::Check(device.resource_count == 2 && device.resources[0].type == HWL_RESOURCE_MEMORY &&
                  device.resources[1].type == HWL_RESOURCE_MEMORY,
              "a record without its two windows");
  fuzz::Check(RegisterRange(cap).Holds(device.resources[0].address, GBE1_VF_WINDOW_BYTES),
              "a register window outside VF BAR0");
  fuzz::Check(MsixRange(cap).Holds(device.resources[1].address, GBE1_VF_WINDOW_BYTES),
              "an MSI-X window outside VF BAR3");
}

void CheckMappings(const sim::Machine& machine, const Capability& cap) {
  const Range allowed[] = {{kPfWindow, kPfWindow + kPfSpan}, RegisterRange(cap), MsixRange(cap)};
  for (const sim::Mapping& mapping : machine.memory.mappings) {
    bool inside = false;
    for (const Range& range : allowed) inside = inside || range.Holds(mapping.physical, mapping.size);
    fuzz::Check(inside, "a mapping outside the PF's BARs and the VF BARs");
  }
}

void Open(sim::Machine& machine, const HWL_DEVICE_LOCATION& location, HWL_DEVICE& device, const Capability& cap,
          std::uint32_t flags) {
  HwlAdapter* adapter = nullptr;
  const HWL_STATUS opened = HwlInitializeAdapter(location, &device, &adapter, flags);
  CheckMappings(machine, cap);
  if (opened == HWL_SUCCESS) {
    fuzz::Check(adapter != nullptr && adapter->VirtualFunction == 1, "an open VF that is not one");
    fuzz::Check(adapter->RegisterWindowPhysical == device.resources[0].address, "a register window not the record's");
    fuzz::Check(adapter->ParentAdapter != nullptr, "an open VF without its PF");
  }
  if (adapter != nullptr) (void)HwlReleaseAdapter(adapter);  // a failed open's handle too: it goes either way
  fuzz::Check(machine.memory.mappings.empty(), "a mapping is left after the release");
}

// Entry `pick` (modulo the count) of the PF's own listing into `location`;
// false when the PF lists none. The listing counts NumVFs and marks every entry a VF.
bool Listed(std::uint32_t pick, const Capability& cap, HWL_DEVICE_LOCATION& location) {
  HwlAdapter* pf = nullptr;
  const HWL_STATUS opened = fuzz::OpenOnBus(kBus, 0, pf);
  fuzz::Check(opened == HWL_SUCCESS, "the PF did not open");
  HWL_DEVICE_LOCATION listed[15] = {};  // NumVFs keeps 4 bits
  std::uint32_t count = 15;              // the array's room
  const HWL_STATUS status = HwlGetVirtualDeviceLocations(pf, listed, &count);
  (void)HwlReleaseAdapter(pf);  // the listing is what is looked at
  fuzz::Check(status == HWL_SUCCESS && count == cap.count(), "a listing of another count");
  if (count == 0) return false;
  location = listed[pick % count];
  fuzz::Check(_HwlGbe1IsVirtualFunction(&location), "a listed location that is no VF");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t settings = in.Byte();
  HWL_DEVICE_LOCATION location = ReadLocation(in);
  Capability cap;
  cap.present = (settings & 0x1) == 0;
  const bool pf_is_62 = (settings & 0x2) == 0;
  const std::uint32_t flags = kOpenFlags[(settings >> 2) & 0x3];
  cap.num_vfs = in.Half();
  cap.offset = in.Half();
  cap.stride = in.Half();
  cap.page_size = in.Word();
  cap.bar0 = in.Word();
  cap.bar3 = in.Word();

  fuzz::RunMachine& run = fuzz::RunMachine::Get();
  run.BeginInput();
  sim::Machine& machine = run.machine;
  {
    const std::uint16_t pf_id = fuzz::DeviceIdOf(pf_is_62 ? 62 : 60);
    const fuzz::PluggedFunction plugged(machine, kBus, 0, 0, LAN1G_VENDOR_ID, pf_id);
    sim::PciFunction& pf = *plugged;
    pf.Set(0x2C, 0x00017A1C, 4);
    sim::Lan1g nic(machine.clock, sim::Lan1gPersonalityFor(pf_id), pf_id);
    nic.SetLogging(false);
    nic.Attach(pf, 2);
    fuzz::PlaceBars(machine, kBus, kPfWindow);
    std::vector<std::uint16_t> words(64, 0);
    words[0x3F] = 0xBABA;
    nic.UseMicrowire(words, 6);
    nic.SetLogging(false);
    if (cap.present) PlantCapability(pf, cap);
    std::vector<std::unique_ptr<fuzz::PluggedFunction>> functions;
    std::vector<std::unique_ptr<sim::Lan1gVf>> vfs;
    PlaceVfs(machine, cap, functions, vfs);

    const std::uint32_t pick = location.packed;
    const bool from_listing = (settings & 0x10) != 0 && cap.present && pf_is_62 && Listed(pick, cap, location);
    const bool is_vf = _HwlGbe1IsVirtualFunction(&location);
    fuzz::Check(is_vf == (location.marker == HWL_OS_LOCATION_MARKER && VfFlag(location)), "a wrong VF test");
    const std::int32_t index = _HwlGbe1GetVfIndex(location.packed);
    fuzz::Check(index >= -8 && index <= 55, "an index the device field cannot give");

    HWL_DEVICE device{};
    const HWL_STATUS described = HwlGetDeviceInformation(location, &device);
    // The index decodes what the listing encodes for the usual routing.
    if (from_listing && cap.offset == 0x80 && cap.stride == 2 && (cap.bar0 & ~0xFu) != 0) {
      fuzz::Check(described == HWL_SUCCESS && static_cast<std::uint32_t>(index) == pick % cap.count(),
                  "a listed VF without its record");
    }
    // Only a VF location's record comes from the module; others are the system's.
    if (described == HWL_SUCCESS && VfFlag(location)) {
      fuzz::Check(is_vf, "a record for a location that is no VF");
      CheckRecord(device, location, cap, pf_is_62);
      fuzz::Check(index >= 0 && static_cast<std::uint32_t>(index) < cap.count(), "a record for no enabled VF");
      Open(machine, location, device, cap, flags);
    }
  }
  run.CheckNothingLeftOnRun();
  return 0;
}
