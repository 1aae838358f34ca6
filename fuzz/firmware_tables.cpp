// The library's firmware-table scans over any low memory.
//
// Input: one byte of settings (bit 0: driver mode, else MapToUser mode; bit
// 1: the driver maps at most 0x10000 bytes, so the 128 KiB windows and the
// larger iBFT chunks fail), then up to 128 KiB of memory from 0xE0000; the
// rest of 0xA0000-0xFFFFF and the ACPI area are zero. Tables may point
// anywhere: what no RAM holds reads all ones.
//
// Every answer must stand on what memory holds (a signature where a table
// was found, a valid size, the bytes copied being those of memory), the
// checks must agree with the searches, and nothing may stay mapped,
// allocated or open. Reading past a mapping ends the run in the machine.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_internal.h"
#include "os/files.h"
#include "sim/hardware/firmware_tables.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kImageBase = 0xE0000;
constexpr std::size_t kImageSize = 0x20000;
constexpr HWL_STATUS kRsdpNotFound = 0xC86A1001;
constexpr HWL_STATUS kAcpiNotFound = 0xC86A1002;
constexpr HWL_STATUS kNotEnoughSpace = 0xC86A0002;
constexpr HWL_STATUS kNotImplemented = 0xC86A0003;
constexpr HWL_DEBUG_MASK kTableTrace = 0x400000;  // the ACPI, SMBIOS and routing tables'
constexpr HWL_DEBUG_MASK kIbftTrace = 0x200;
constexpr std::uint64_t kWholeCheckEvery = 64;

Bytes Read(sim::Machine& machine, std::uint64_t at, std::size_t count) {
  Bytes bytes(count);
  machine.memory.ReadBlock(at, bytes.data(), count);
  return bytes;
}

bool Holds(sim::Machine& machine, std::uint64_t at, const char* text) {
  const std::size_t length = std::strlen(text);
  return Read(machine, at, length) == Bytes(text, text + length);
}

std::uint32_t U32(const Bytes& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void Acpi(sim::Machine& machine) {
  const std::uint64_t rsdp = HwlFindRsdp(kImageBase);
  if (rsdp == 0) {
    // Without a root pointer every walk ends at once; one check shows it.
    fuzz::Check(HwlCheckMcfgTable() == kRsdpNotFound, "no root pointer, yet the check found one");
    return;
  }
  fuzz::Check(rsdp % 16 == 0 && rsdp >= kImageBase && rsdp < kImageBase + kImageSize && Holds(machine, rsdp, "RSD PTR "),
              "a root pointer where there is none");
  // Walks of up to a page of entries are the cost here: one per answer.
  const HWL_STATUS mcfg = HwlCheckMcfgTable();
  fuzz::Check(mcfg == HWL_SUCCESS || mcfg == kAcpiNotFound, "a wrong answer to the MCFG check");
  HWL_DEVICE_LOCATION location{};
  std::uint32_t base = 0;
  fuzz::Check(HwlGetPciExConfigAddress(&location, &base) == mcfg, "the window address and the MCFG check disagree");
  fuzz::Check(mcfg != HWL_SUCCESS || base != 0, "a window at address 0");
  if (mcfg == HWL_SUCCESS) {
    location.packed = 0x03 | 2 << 8 | 1 << 13 | 1 << 24;
    std::uint32_t address = 0;
    fuzz::Check(HwlGetPciExConfigAddress(&location, &address) == HWL_SUCCESS, "the base found was not kept");
    fuzz::Check(address == (base | 3 << 20 | 2 << 15 | 1 << 12), "a wrong window address");
  }

  std::uint32_t length = 0;
  const std::uint64_t asf = HwlFindAsfTable(&length, kImageBase);
  fuzz::Check(asf == 0 || Holds(machine, asf, "ASF!"), "an ASF! table where there is none");
  fuzz::Check(asf == 0 || length == U32(Read(machine, asf, 8), 4), "a wrong ASF! length");
  fuzz::Check(HwlCheckAsfTable() == (asf != 0 ? HWL_SUCCESS : kAcpiNotFound), "the ASF! check and search disagree");
}

void Smbios(sim::Machine& machine) {
  const std::uint64_t at = HwlFindSmbiosEntryPoint();
  fuzz::Check(at == 0 || (at % 16 == 0 && Holds(machine, at, "_SM_")), "an entry point where there is none");
  Bytes entry(31);
  std::uint32_t length = 0;
  const HWL_STATUS query = HwlReadSmbiosTable(entry.data(), nullptr, &length);
  fuzz::Check(query == (at != 0 ? kNotEnoughSpace : kNotImplemented), "a wrong answer to the size query");
  if (at == 0) return;
  fuzz::Check(entry == Read(machine, at, 31), "the entry point copied is not memory's");
  fuzz::Check(length == static_cast<std::uint32_t>(entry[0x16] | entry[0x17] << 8), "the size query gave another length");
  Bytes table(length + 1, 0xA5);
  const HWL_STATUS read = HwlReadSmbiosTable(entry.data(), table.data(), &length);
  fuzz::Check(length + 1 == table.size() && table.back() == 0xA5, "the table read ran past its length");
  if (read == HWL_SUCCESS && length != 0) {
    fuzz::Check(Bytes(table.begin(), table.end() - 1) == Read(machine, U32(entry, 0x18), length),
                "the table copied is not memory's");
  }
}

void IrqRouting(sim::Machine& machine) {
  std::uint32_t length = 0;
  const HWL_STATUS query = HwlReadIrqRoutingTable(nullptr, &length);
  if (query != kNotEnoughSpace) return;
  fuzz::Check(length > 32 && length % 16 == 0, "a routing table of an invalid size");
  Bytes table(length + 1, 0xA5);
  fuzz::Check(HwlReadIrqRoutingTable(table.data(), &length) == HWL_SUCCESS, "the table found was not read");
  fuzz::Check(table.back() == 0xA5 && std::memcmp(table.data(), "$PIR", 4) == 0, "a wrong routing table");
  // Some step of the window holds the bytes read, whole. The window is
  // looked at where memory keeps it: a copy of 128 KiB per input cost more
  // than the search. Only the steps that start with the table's first byte
  // are compared, found a run of memory at a time: a comparison at each of
  // the 8,192 steps cost more than the rest of the input.
  const std::uint8_t* window = machine.memory.PlainBytes(kImageBase, kImageSize);
  fuzz::Check(window != nullptr, "the window is not plain memory");
  bool found = false;
  for (std::size_t at = 0; !found && at + length <= kImageSize;) {
    const void* hit = std::memchr(window + at, table[0], kImageSize - at);
    if (hit == nullptr) break;
    const auto offset = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - window);
    at = (offset + 15) / 16 * 16;
    if (at != offset || at + length > kImageSize) continue;
    found = std::memcmp(window + at, table.data(), length) == 0;
    at += 16;
  }
  fuzz::Check(found, "the routing table is not memory's");
}

void Ibft(sim::Machine& machine) {
  const std::uint64_t at = HwlFindIbft();
  fuzz::Check(at == 0 || (at % 16 == 0 && at >= 0xA0000 && at + 470 <= 0x100000 && Holds(machine, at, "iBFT") &&
                          Holds(machine, at + 10, "ARVAN")),
              "an iBFT where there is none");
  HWL_DEVICE_LOCATION location{};
  location.packed = 0x03 | 2 << 8;
  const bool boots = HwlIsIscsiBootAdapter(&location);
  if (!boots) return;
  fuzz::Check(at != 0, "an adapter boots from no iBFT");
  const Bytes table = Read(machine, at, 470);
  fuzz::Check((table[248] | table[249] << 8) == 0x0310 || (table[408] | table[409] << 8) == 0x0310,
              "an adapter that neither NIC names boots");
}

// The machine of the run with the firmware's memory placed once, all zero:
// each input writes its window over it and leaves the rest as it was.
struct Run {
  fuzz::MachineForRun* machine;
  std::uint8_t* window;  // the host bytes of the input's window
  std::uint32_t map_size_limit;  // the driver's own
  std::size_t* window_written;   // how much of the window the last input wrote: the rest is zero
  std::uint64_t* inputs;
};

const Run& TheRun() {
  static const Run run = [] {
    auto* made = new fuzz::MachineForRun;
    sim::Machine& machine = made->machine;
    fuzz::Check(sim::FirmwareMemory().Install(machine.memory).empty(), "the firmware's memory was not placed");
    machine.hwl_driver().present = true;
    // The library connected as start-up leaves it, its traces on.
    HwlSetDebugMask(kTableTrace | kIbftTrace);
    made->Keep();
    return Run{made, machine.memory.PlainBytes(kImageBase, kImageSize), machine.hwl_driver().map_size_limit,
               new std::size_t(kImageSize), new std::uint64_t(0)};
  }();
  return run;
}

// Whether the firmware's memory outside the window is still all zero, as
// placed: no input may leave anything there for the next.
bool RestIsZero(sim::Machine& machine) {
  static const Bytes zero(sim::kLowMemorySize, 0);
  const std::uint8_t* below = machine.memory.PlainBytes(sim::kLowMemoryBase, kImageBase - sim::kLowMemoryBase);
  const std::uint8_t* area = machine.memory.PlainBytes(sim::kTableAreaBase, sim::kTableAreaSize);
  return below != nullptr && area != nullptr &&
         std::memcmp(below, zero.data(), kImageBase - sim::kLowMemoryBase) == 0 &&
         std::memcmp(area, zero.data(), sim::kTableAreaSize) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // One machine for the run (placing 512 KiB of firmware memory for each
  // input cost a third of it); what an input changes is put back below.
  const Run& run = TheRun();
  run.machine->BeginInput();
  sim::Machine& machine = run.machine->machine;
  const std::uint8_t settings = data[0];
  const std::size_t given = std::min(size - 1, kImageSize);
  std::memcpy(run.window, data + 1, given);
  // Past what the last input wrote the window is still zero, as no input
  // writes memory (checked below).
  if (*run.window_written > given) std::memset(run.window + given, 0, *run.window_written - given);
  *run.window_written = given;
  const std::uint64_t plain_writes = machine.memory.plain_writes;
  sim::HwlDriver& driver = machine.hwl_driver();
  driver.map_size_limit = (settings & 0x02) != 0 ? 0x10000 : run.map_size_limit;
  const int released = driver.released_at_close;
  const int unknown = driver.unknown_references;

  HwlResetMcfgCache();
  gHwlProcessId = 0x1D4C;
  gHwlMapToUserSetting = (settings & 0x01) != 0 ? 0 : 1;
  gHwlMapToUserMode = (settings & 0x01) == 0;
  HwlDriverHandle() = os::CreateFileA("\\\\.\\HWL", 0, os::FILE_SHARE_READ, nullptr, os::OPEN_EXISTING,
                                      os::FILE_ATTRIBUTE_READONLY, nullptr);
  fuzz::Check(HwlDriverHandle() != os::INVALID_HANDLE_VALUE, "the driver did not open");

  // The root table walks trace a line or three per entry, up to a page of
  // entries, four walks an input: numbers in fixed formats, formatted only to
  // be dropped, three quarters of an input's time under emulation. They run
  // with the table traces off; the SMBIOS, routing and iBFT parts still
  // trace, so every input reaches the trace path.
  fuzz::Check(HwlPushDebugMask(kIbftTrace) == HWL_SUCCESS, "the trace mask was not pushed");
  Acpi(machine);
  HwlPopDebugMask();
  Smbios(machine);
  IrqRouting(machine);
  Ibft(machine);

  fuzz::Check(os::CloseHandle(HwlDriverHandle()) != os::FALSE, "the handle did not close");
  HwlDriverHandle() = os::INVALID_HANDLE_VALUE;
  fuzz::Check(driver.released_at_close == released, "a mapping was left to the driver");
  fuzz::Check(driver.unknown_references == unknown, "the library named an address the driver never gave");
  run.machine->CheckNothingLeftOnRun();
  // The library only reads firmware memory, and memory no write reached is
  // as it was: the whole of it is compared after an input that wrote (and
  // every 64th input, whatever else wrote it), not after each, as comparing
  // 384 KiB cost about a tenth of an input.
  if (machine.memory.plain_writes != plain_writes) {
    *run.window_written = kImageSize;  // the window too may hold the write
    fuzz::Check(RestIsZero(machine), "the firmware's memory outside the window changed");
  } else if (++*run.inputs % kWholeCheckEvery == 0) {
    fuzz::Check(RestIsZero(machine), "the firmware's memory outside the window changed");
  }
  return 0;
}
