// The registry's resource lists as the library decodes them.
//
// Input: one byte of settings (bit 0: the list is the function's boot
// configuration, else its allocated one; bit 1: the system uses translated
// resources, and the list is also the resource map's raw and translated list
// of the function), then the list's bytes.
//
// The list is decoded once from a block of exactly its size, then read
// through _HwlReadDeviceFromRegistry from the Enum key of the machine's one
// function (where a list longer than the first buffer is read again at its
// size). Both must give a record of at most six resources of the two kinds,
// with nothing past them, and the same record; the read must leave no key
// open and no memory taken.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_internal.h"
#include "sim/machine.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

constexpr char kEnum[] = "HKLM\\System\\CurrentControlSet\\Enum\\PCI\\";
constexpr char kMap[] = "HKLM\\Hardware\\Resourcemap\\PnP Manager\\PnpManager";
constexpr os::DWORD kResourceList = 8;

// The record's resources and interrupt must be what a decoding can leave.
void CheckRecord(const HWL_DEVICE& device) {
  const std::uint32_t count = device.resource_count;
  fuzz::Check(count <= 6, "more than six resources");
  for (std::uint32_t i = 0; i < 6; ++i) {
    const std::uint32_t type = device.resources[i].type;
    const std::uint64_t address = device.resources[i].address;
    if (i < count) {
      fuzz::Check(type == HWL_RESOURCE_PORTS || type == HWL_RESOURCE_MEMORY, "a resource of another type");
    } else {
      fuzz::Check(type == 0 && address == 0, "a resource past the count");
    }
  }
  const std::uint32_t line = device.interrupt_line, vector = device.interrupt_vector;
  fuzz::Check(line == vector, "the line is not the vector");
  fuzz::Check(device.interrupt_valid == 1 || (line == 0 && device.interrupt_level == 0),
              "an interrupt without its flag");
  const std::uint32_t reserved[3] = {device.reserved[0], device.reserved[1], device.reserved[2]};
  fuzz::Check(reserved[0] == 0 && reserved[1] == 0 && reserved[2] == 0, "reserved words set");
}

// The resources, the interrupt and the reserved words, byte for byte.
bool SameResources(const HWL_DEVICE& a, const HWL_DEVICE& b) {
  constexpr std::size_t kFrom = offsetof(HWL_DEVICE, resource_count);
  constexpr std::size_t kTo = offsetof(HWL_DEVICE, location);
  return std::memcmp(reinterpret_cast<const char*>(&a) + kFrom, reinterpret_cast<const char*>(&b) + kFrom,
                     kTo - kFrom) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool boot = (data[0] & 1) != 0;
  const bool translated = (data[0] & 2) != 0;
  const std::vector<std::uint8_t> list(data + 1, data + size);
  const auto length = static_cast<std::uint32_t>(list.size());

  HWL_DEVICE decoded;
  std::memset(&decoded, 0xEE, sizeof(decoded));
  {
    const std::vector<std::uint8_t> exact(list);  // a block of exactly the list's size
    fuzz::Check(_HwlDecodeResourceList(&decoded, exact.data(), length) == HWL_SUCCESS, "the decoding failed");
  }
  CheckRecord(decoded);

  // One machine for the run with the one function on it: making them cost
  // more than the rest of an input. The registry is put back as it was made
  // after each input, so no list of one input is there for the next.
  static fuzz::MachineForRun* const run = new fuzz::MachineForRun;
  static sim::PciFunction* const nic = [] {
    sim::PciFunction& made = run->machine.pci().Add(3, 0, 0, 0x7A1C, 0x1533);
    made.SetDword(0x10, 0xF000000C);
    made.SetDword(0x14, 0x1);
    made.SetDword(0x3C, 0x10B);
    run->Keep();
    return &made;
  }();
  static const auto made_keys = run->machine.registry().keys;
  run->BeginInput();
  sim::Machine& machine = run->machine;
  nic->os_view.resources = boot ? sim::PciOsView::Resources::kBoot : sim::PciOsView::Resources::kAllocated;

  HWL_DEVICE_LOCATION location;
  std::uint32_t count = 1;
  fuzz::Check(_HwlScanForDevices(&location, &count) == HWL_SUCCESS && count == 1, "the function is not listed");
  const std::string instance = std::string(kEnum) + location.instance;
  machine.registry().SetBinary(instance + (boot ? "\\LogConf" : "\\Control"), boot ? "BootConfig" : "AllocConfig",
                               kResourceList, list);
  if (translated) {
    machine.registry().SetBinary(kMap, "\\Device\\NTPNP_PCI0000.Raw", kResourceList, list);
    machine.registry().SetBinary(kMap, "\\Device\\NTPNP_PCI0000.Translated", kResourceList, list);
  }
  gHwlTranslatedResources = translated;

  HWL_DEVICE device;
  std::memset(&device, 0xEE, sizeof(device));
  fuzz::Check(_HwlReadDeviceFromRegistry(&location, &device) == HWL_SUCCESS, "the record could not be read");
  CheckRecord(device);
  fuzz::Check(SameResources(device, decoded), "the registry's record differs from the list's");
  fuzz::Check(device.resources_from_allocation == (boot ? 0 : 1), "the list's source is wrong");
  const HWL_DEVICE_LOCATION copied = device.location;
  fuzz::Check(std::memcmp(&copied, &location, sizeof(location)) == 0, "the location was not copied");
  if (translated) _HwlUsesTranslatedResources();

  gHwlTranslatedResources = false;
  machine.registry().keys = made_keys;
  run->CheckNothingLeftOnRun();
  return 0;
}
