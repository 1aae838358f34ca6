// The library's kernel driver: how a request is read from the caller's
// buffer, the table of requests it serves, and what each does to the machine.
#include "sim/devices/hwl_driver/hwl_driver.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "sim/core/fault.h"
#include "sim/core/record_fields.h"
#include "sim/core/spare_nodes.h"
#include "sim/devices/network_driver/network_driver.h"
#include "sim/machine.h"

namespace sim {
namespace {

// Process addresses travel in 32-bit fields, as on the real system.
static_assert(sizeof(void*) == 4, "the driver model needs the 32-bit build");

constexpr std::uint32_t kPage = 4096;
// Kernel addresses the driver hands out: never a process address, and
// resolved only by the driver itself.
constexpr std::uint64_t kKernelBase = 0xC0000000;
constexpr std::uint64_t kKernelEnd = 0xFFFF0000;
constexpr std::uint32_t kLocationSize = 264;
constexpr std::uint32_t kPathSize = 260;
constexpr std::uint32_t kDebugTextSize = 200;
constexpr std::uint32_t kEnumerationFixed = 8;  // status and capacity before the locations
constexpr std::size_t kChunk = 4096;

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// What became of a request: served (perhaps completing after a delay) or
// refused by the call itself.
struct Outcome {
  os::DWORD refused = os::ERROR_SUCCESS;
  std::uint32_t delay_us = 0;
};
constexpr Outcome kDone{};
constexpr Outcome kBadRequest{os::ERROR_INVALID_PARAMETER, 0};

// ---- address ranges ------------------------------------------------------------------

using Ranges = std::map<std::uint32_t, HwlDriverRange>;

// The physical address behind `bytes` bytes from `address` when one range
// holds them all (and belongs to `process_id`, for process ranges).
std::optional<std::uint64_t> PhysicalOf(const Ranges& ranges, std::uint32_t address, std::uint64_t bytes,
                                        std::optional<std::uint32_t> process_id = std::nullopt) {
  const auto after = ranges.upper_bound(address);
  if (after == ranges.begin()) return std::nullopt;
  const auto& [start, range] = *std::prev(after);
  const std::uint64_t offset = address - start;
  if (offset >= range.size || bytes > range.size - offset) return std::nullopt;
  if (process_id && range.process_id != *process_id) return std::nullopt;
  return range.physical + offset;
}

// The nodes of ranges given back, for the next ones: a walk over a table of
// addresses maps and unmaps once per entry, and an adapter's reset frees and
// allocates a few hundred DMA blocks; a heap block each time costs more than
// the rest of the request.
SpareNodes<Ranges>& Spare() {
  thread_local SpareNodes<Ranges> spare{1024};
  return spare;
}

void Keep(Ranges& ranges, std::uint32_t address, const HwlDriverRange& range) { Spare().Put(ranges, address, range); }

void Drop(Ranges& ranges, Ranges::iterator at) { Spare().Take(ranges, at); }

// Kernel pages for `bytes` bytes, first fit, a guard page after each range.
std::optional<std::uint32_t> TakeKernelSpan(const HwlDriver& driver, std::uint64_t bytes) {
  const std::uint64_t need = AlignUp(bytes, kPage);
  std::uint64_t place = kKernelBase;
  for (const auto& [address, range] : driver.kernel_ranges) {
    if (place + need + kPage <= range.span_base) break;
    place = std::max<std::uint64_t>(place, std::uint64_t{range.span_base} + range.span_size + kPage);
  }
  if (place + need > kKernelEnd) return std::nullopt;
  return static_cast<std::uint32_t>(place);
}

void Release(Machine& machine, const HwlDriverRange& range) {
  if (range.dma != nullptr) machine.dma.Free(range.dma);
  if (range.reservation != 0) machine.memory.Unmap(range.reservation);
}

// The machine's key of the function a packed location word names; the
// machine has segment 0 only.
std::optional<std::uint32_t> PciKeyOf(std::uint32_t packed) {
  if ((packed >> 24) != 0) return std::nullopt;
  return Pci::Key(packed & 0xFF, (packed >> 8) & 0x1F, (packed >> 13) & 0x7);
}

std::uint32_t PackedOf(std::uint32_t key) { return (key >> 8) | ((key >> 3) & 0x1F) << 8 | (key & 0x7) << 13; }

// ---- one request -----------------------------------------------------------------------

// A request being served: its parameter block, answered in place.
struct Served {
  Machine& machine;
  HwlDriver& driver;
  int owner;
  std::uint8_t* block;
  std::uint32_t size;
  HwlDriverRequest& entry;

  // The accessors are inlined: a request reads and writes a few fields by
  // fixed offsets and widths, whose checks then fold away, and a program
  // sends thousands of requests (a bit-banged part one per clock edge, a
  // table walk three per entry).
  [[gnu::always_inline]] std::uint8_t* At(std::size_t offset, std::size_t width) const {
    // Offsets come from the layouts below: one past the block is the model's own fault.
    if (offset + width > size) MachineFault("HWL driver model: a field lies past its request's block");
    return block + offset;
  }
  [[gnu::always_inline]] std::uint32_t Get(std::size_t offset, int width) const {
    const std::uint8_t* at = At(offset, static_cast<std::size_t>(width));
    if (width == 1) return at[0];
    if (width == 2) return LoadU16(at, 0);
    return LoadU32(at, 0);
  }
  [[gnu::always_inline]] void Put(std::size_t offset, std::uint32_t value, int width) const {
    std::uint8_t* at = At(offset, static_cast<std::size_t>(width));
    if (width == 1) at[0] = static_cast<std::uint8_t>(value);
    if (width == 2) StoreU16(at, 0, static_cast<std::uint16_t>(value));
    if (width == 4) StoreU32(at, 0, value);
  }
  [[gnu::always_inline]] void Put64(std::size_t offset, std::uint64_t value) const {
    Put(offset, static_cast<std::uint32_t>(value), 4);
    Put(offset + 4, static_cast<std::uint32_t>(value >> 32), 4);
  }
  // A parameter, read and logged by name.
  [[gnu::always_inline]] std::uint32_t Field(const char* name, std::size_t offset, int width = 4) {
    const std::uint32_t value = Get(offset, width);
    if (driver.log.logging) entry.fields[name] = value;
    return value;
  }
  [[gnu::always_inline]] std::uint64_t Field64(const char* name, std::size_t offset) {
    const std::uint64_t value = Get(offset, 4) | static_cast<std::uint64_t>(Get(offset + 4, 4)) << 32;
    if (driver.log.logging) entry.fields[name] = value;
    return value;
  }
  // A request naming an address or context the driver never gave: a real
  // driver would touch whatever lies there; the model refuses and counts it.
  Outcome Unknown() {
    ++driver.unknown_references;
    return kBadRequest;
  }
  HwlDriverContext* Context(std::uint32_t id) {
    const auto found = driver.contexts.find(id);
    if (found != driver.contexts.end()) return &found->second;
    ++driver.unknown_references;
    return nullptr;
  }
};

// ---- general requests ------------------------------------------------------------------

template <int Width>
Outcome ReadPort(Served& s) {
  const std::uint32_t port = s.Field("port", 8);
  if (port > 0xFFFF) return kBadRequest;
  s.Put(0, s.machine.ports.In(static_cast<std::uint16_t>(port), Width), Width);
  return kDone;
}

template <int Width>
Outcome WritePort(Served& s) {
  const std::uint32_t port = s.Field("port", 4);
  const std::uint32_t value = s.Field("value", 8, Width);
  if (port > 0xFFFF) return kBadRequest;
  s.machine.ports.Out(static_cast<std::uint16_t>(port), value, Width);
  s.Put(0, 1, 1);
  return kDone;
}

template <int Width>
Outcome ReadMemory(Served& s) {
  const auto physical = PhysicalOf(s.driver.kernel_ranges, s.Field("address", 8), Width);
  if (!physical) return s.Unknown();
  s.Put(0, static_cast<std::uint32_t>(s.machine.memory.Read(*physical, Width)), Width);
  return kDone;
}

template <int Width>
Outcome WriteMemory(Served& s) {
  const auto physical = PhysicalOf(s.driver.kernel_ranges, s.Field("address", 4), Width);
  const std::uint32_t value = s.Field("value", 8, Width);
  if (!physical) return s.Unknown();
  s.machine.memory.Write(*physical, value, Width);
  s.Put(0, 1, 1);
  return kDone;
}

// A mapping of physical memory at a kernel address or into the process: the
// pages that hold the range, handed out at the range's own offset.
template <bool Process>
Outcome Map(Served& s) {
  const std::uint64_t physical = s.Field64("physical", 8);
  const std::uint32_t length = s.Field("length", 16);
  const std::uint32_t process_id = Process ? s.Field("process_id", 20) : 0;
  s.Put(0, kHwlStatusMappingFailed, 4);
  const std::uint32_t mapped = std::min(length, s.driver.map_limit.value_or(length));
  if (mapped == 0 || length > s.driver.map_size_limit || physical > ~std::uint64_t{0} - length) return kDone;
  const std::uint32_t offset = static_cast<std::uint32_t>(physical % kPage);
  const std::uint32_t covered = offset + mapped;
  HwlDriverRange range;
  range.physical = physical;
  range.size = mapped;
  range.owner = s.owner;
  std::uint32_t address = 0;
  if (Process) {
    // Only the bytes mapped are reachable: a caller that reads past a short
    // mapping faults.
    range.reservation = s.machine.memory.Map(physical - offset, covered);
    if (range.reservation == 0) return kDone;
    range.process_id = process_id;
    address = static_cast<std::uint32_t>(range.reservation) + offset;
    Keep(s.driver.process_ranges, address, range);
  } else {
    const auto span = TakeKernelSpan(s.driver, covered);
    if (!span) return kDone;
    range.span_base = *span;
    range.span_size = static_cast<std::uint32_t>(AlignUp(covered, kPage));
    address = *span + offset;
    Keep(s.driver.kernel_ranges, address, range);
  }
  s.Put(0, 0, 4);
  s.Put(4, address, 4);
  s.Put(16, mapped, 4);
  return kDone;
}

template <bool Process>
Outcome Unmap(Served& s) {
  const std::uint32_t address = s.Field("address", 4);
  s.Field64("physical", 8);
  s.Field("length", 16);
  const std::uint32_t process_id = Process ? s.Field("process_id", 20) : 0;
  Ranges& ranges = Process ? s.driver.process_ranges : s.driver.kernel_ranges;
  const auto found = ranges.find(address);
  if (found == ranges.end() || found->second.dma != nullptr || found->second.process_id != process_id) {
    ++s.driver.unknown_references;
    s.Put(0, kHwlStatusMappingFailed, 4);
    return kDone;
  }
  Release(s.machine, found->second);
  Drop(ranges, found);
  s.Put(0, 0, 4);
  return kDone;
}

// Requests whose meaning is not settled: taken and logged, nothing done.
Outcome Unassigned(Served&) { return kDone; }

// A busy wait in the driver: the call returns that much later.
Outcome Delay(Served& s) {
  const std::uint32_t microseconds = s.Field("microseconds", 0);
  s.driver.delays.push_back({s.machine.clock.Now(), microseconds});
  return {os::ERROR_SUCCESS, microseconds};
}

template <bool Process>
Outcome Translate(Served& s) {
  const std::uint32_t address = s.Field("address", 8);
  const auto physical =
      Process ? PhysicalOf(s.driver.process_ranges, address, 1, s.Field("process_id", 12))
              : PhysicalOf(s.driver.kernel_ranges, address, 1);
  if (!physical) {
    ++s.driver.unknown_references;
    return kDone;  // the address out stays as the caller set it
  }
  s.Put64(0, *physical);
  return kDone;
}

template <bool Process>
Outcome AllocateDma(Served& s) {
  const std::uint32_t size = s.Field("size", 4);
  const std::uint32_t alignment = s.Field("alignment", 8);
  const std::uint32_t process_id = Process ? s.Field("process_id", 24) : 0;
  if (size > s.driver.dma_limit) return kDone;
  const std::optional<DmaBlock> block = s.machine.dma.Allocate(size, alignment);
  if (!block) return kDone;
  HwlDriverRange range;
  range.physical = block->physical;
  range.size = size;
  range.dma = block->host;
  range.owner = s.owner;
  std::uint32_t address = 0;
  if (Process) {
    // In the process a DMA block is ordinary memory at its own address.
    range.process_id = process_id;
    address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(block->host));
    Keep(s.driver.process_ranges, address, range);
  } else {
    const auto span = TakeKernelSpan(s.driver, size);
    if (!span) {
      s.machine.dma.Free(block->host);
      return kDone;
    }
    range.span_base = *span;
    range.span_size = static_cast<std::uint32_t>(AlignUp(size, kPage));
    address = *span;
    Keep(s.driver.kernel_ranges, address, range);
  }
  s.Put(0, address, 4);
  s.Put64(16, block->physical);
  return kDone;
}

template <bool Process>
Outcome FreeDma(Served& s) {
  const std::uint32_t address = s.Field("address", 0);
  const std::uint32_t process_id = Process ? s.Field("process_id", 4) : 0;
  Ranges& ranges = Process ? s.driver.process_ranges : s.driver.kernel_ranges;
  const auto found = ranges.find(address);
  if (found == ranges.end() || found->second.dma == nullptr || found->second.process_id != process_id) {
    return s.Unknown();
  }
  Release(s.machine, found->second);
  Drop(ranges, found);
  return kDone;
}

Outcome DebugPrint(Served& s) {
  const auto* text = reinterpret_cast<const char*>(s.At(4, kDebugTextSize));
  const void* end = std::memchr(text, 0, kDebugTextSize);
  if (end == nullptr) {
    s.Put(0, kHwlStatusDebugPrintFailed, 4);
    return kDone;
  }
  // A machine that keeps no records takes no copy of each line (a walk prints a few per entry).
  if (s.driver.log.logging || s.driver.debug_output.logging) {
    s.entry.text.assign(text, static_cast<const char*>(end));
    s.driver.debug_output.push_back(s.entry.text);
  }
  s.Put(0, 0, 4);
  return kDone;
}

Outcome DebugSwitch(Served& s) {
  s.driver.debug_on = s.Field("enable", 0, 1) != 0;
  return kDone;
}

// Process memory named by a request. The driver works on the caller's own
// memory as it is: a wrong address is the caller's fault, as on the real
// system.
std::uint8_t* ProcessBytes(std::uint32_t address) {
  return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(address));
}

// Walks `count` bytes a chunk at a time: `step(done, run)` for each run.
template <class Step>
void InChunks(std::size_t count, Step step) {
  for (std::size_t done = 0; done < count;) {
    const std::size_t run = std::min<std::size_t>(count - done, kChunk);
    step(done, run);
    done += run;
  }
}

Outcome Fill(Served& s) {
  const std::uint32_t value = s.Field("value", 0);
  const std::uint32_t destination = s.Field("destination", 4);
  const std::uint32_t count = s.Field("count", 8);
  if (count == 0) return kDone;
  const auto physical = PhysicalOf(s.driver.kernel_ranges, destination, count);
  if (!physical) return s.Unknown();
  std::array<std::uint8_t, kChunk> chunk;
  chunk.fill(static_cast<std::uint8_t>(value));
  InChunks(count, [&](std::size_t done, std::size_t run) {
    s.machine.memory.WriteBlock(*physical + done, chunk.data(), run);
  });
  return kDone;
}

Outcome CopyFromKernel(Served& s) {
  const std::uint32_t source = s.Field("source", 0);
  const std::uint32_t destination = s.Field("destination", 4);
  const std::uint32_t count = s.Field("count", 8);
  if (count == 0) return kDone;
  const auto physical = PhysicalOf(s.driver.kernel_ranges, source, count);
  if (!physical || destination == 0) return s.Unknown();
  s.machine.memory.ReadBlock(*physical, ProcessBytes(destination), count);
  return kDone;
}

Outcome CopyKernel(Served& s) {
  const std::uint32_t source = s.Field("source", 0);
  const std::uint32_t destination = s.Field("destination", 4);
  const std::uint32_t count = s.Field("count", 8);
  if (count == 0) return kDone;
  const auto from = PhysicalOf(s.driver.kernel_ranges, source, count);
  const auto to = PhysicalOf(s.driver.kernel_ranges, destination, count);
  if (!from || !to) return s.Unknown();
  std::array<std::uint8_t, kChunk> chunk;
  InChunks(count, [&](std::size_t done, std::size_t run) {
    s.machine.memory.ReadBlock(*from + done, chunk.data(), run);
    s.machine.memory.WriteBlock(*to + done, chunk.data(), run);
  });
  return kDone;
}

Outcome CopyToKernel(Served& s) {
  const std::uint32_t source = s.Field("source", 0);
  const std::uint32_t destination = s.Field("destination", 4);
  const std::uint32_t count = s.Field("count", 8);
  if (count == 0) return kDone;
  const auto physical = PhysicalOf(s.driver.kernel_ranges, destination, count);
  if (!physical || source == 0) return s.Unknown();
  s.machine.memory.WriteBlock(*physical, ProcessBytes(source), count);
  return kDone;
}

// ---- PCI configuration requests ----------------------------------------------------------

Outcome CountFunctions(Served& s) {
  s.Put(0, static_cast<std::uint32_t>(std::min<std::size_t>(s.machine.pci().functions.size(), 0xFFFF)), 2);
  return kDone;
}

// The functions in bus order, as many as the caller has room for.
Outcome Enumerate(Served& s) {
  const std::uint32_t capacity = s.Field("capacity", 4, 2);
  std::uint32_t stored = 0;
  for (const auto& [key, function] : s.machine.pci().functions) {
    if (stored == capacity) break;
    std::uint8_t* location = s.At(kEnumerationFixed + std::size_t{stored} * kLocationSize, kLocationSize);
    std::memset(location, 0, kLocationSize);
    StoreU32(location, 0, PackedOf(key));
    ++stored;
  }
  s.entry.fields["stored"] = stored;
  s.Put(0, 0, 4);
  return kDone;
}

Outcome ReadConfigSpace(Served& s) {
  const auto key = PciKeyOf(s.Field("location", 8));
  s.Field("argument", 272);
  for (std::uint32_t dword = 0; dword < 64; ++dword) {
    s.Put(276 + 4 * dword, key ? s.machine.pci().ConfigRead(*key, 4 * dword, 4) : 0xFFFFFFFFu, 4);
  }
  s.Put(0, 0, 4);
  return kDone;
}

Outcome ReadConfig(Served& s) {
  const auto key = PciKeyOf(s.Field("location", 8));
  const std::uint32_t index = s.Field("index", 272);
  if (index >= 1024) {
    s.Put(0, kHwlStatusBadParameter, 4);
    return kDone;
  }
  s.Put(276, key ? s.machine.pci().ConfigRead(*key, 4 * index, 4) : 0xFFFFFFFFu, 4);
  s.Put(0, 0, 4);
  return kDone;
}

Outcome WriteConfig(Served& s) {
  const auto key = PciKeyOf(s.Field("location", 8));
  const std::uint32_t index = s.Field("index", 272);
  const std::uint32_t value = s.Field("value", 276);
  if (index >= 1024) {
    s.Put(0, kHwlStatusBadParameter, 4);
    return kDone;
  }
  if (key) s.machine.pci().ConfigWrite(*key, 4 * index, value, 4);
  s.Put(0, 0, 4);
  return kDone;
}

Outcome UnassignedConfig(Served& s) {
  s.Field("location", 8);
  s.Put(0, 0, 4);
  return kDone;
}

// ---- interrupt requests ----------------------------------------------------------------------

Outcome SetUpInterrupts(Served& s) {
  HwlDriverContext* context = s.Context(s.Field("context", 8));
  if (context == nullptr || !context->location || !PciKeyOf(*context->location)) {
    s.Put(0, kHwlStatusInitializationFailed, 4);
    return kDone;
  }
  context->interrupts = true;
  context->interrupts_seen = s.machine.interrupts.log.size();
  s.Put(0, 0, 4);
  return kDone;
}

// Whether the bound function interrupted since the last query: its line is
// asserted, or it asserted it or sent a message meanwhile.
Outcome QueryInterrupt(Served& s) {
  HwlDriverContext* context = s.Context(s.Field("context", 8));
  if (context == nullptr || !context->interrupts || !context->location) return kDone;
  const auto function = PciKeyOf(*context->location);
  if (!function) return kDone;
  const std::uint32_t key = *function;
  const auto& log = s.machine.interrupts.log;
  bool occurred = s.machine.interrupts.LineAsserted(key);
  for (std::size_t i = std::min(context->interrupts_seen, log.size()); i < log.size(); ++i) {
    occurred = occurred || (log[i].function == key && log[i].kind != InterruptRecord::Kind::kLineDeasserted);
  }
  context->interrupts_seen = log.size();
  s.Put(4, occurred ? 1 : 0, 1);
  return kDone;
}

Outcome TearDownInterrupts(Served& s) {
  HwlDriverContext* context = s.Context(s.Field("context", 8));
  if (context == nullptr) {
    s.Put(0, kHwlStatusInitializationFailed, 4);
    return kDone;
  }
  context->interrupts = false;
  s.Put(0, 0, 4);
  return kDone;
}

// ---- driver and adapter requests -----------------------------------------------------------

Outcome BindContext(Served& s) {
  HwlDriverContext* context = s.Context(s.Field("context", 0));
  const std::uint32_t packed = s.Field("location", 8);
  if (context != nullptr) context->location = packed;
  return kDone;
}

Outcome DevicePath(Served& s) {
  const HwlDriverContext* context = s.Context(s.Field("context", 0));
  std::string path;
  if (context != nullptr && context->location) {
    const auto found = s.driver.device_paths.find(HwlDriver::FunctionKey(*context->location));
    const auto function = PciKeyOf(*context->location);
    if (found != s.driver.device_paths.end()) {
      path = found->second;
    } else if (const auto link = function ? NetworkInterfacePath(s.machine, *function) : std::nullopt) {
      path = "\\??\\" + link->substr(4);  // the system's own form of the network driver's interface
    }
  }
  const std::size_t length = std::min<std::size_t>(path.size(), kPathSize - 1);
  std::uint8_t* out = s.At(4, kPathSize);
  std::memcpy(out, path.data(), length);
  out[length] = 0;
  return kDone;
}

Outcome CreateContext(Served& s) {
  const std::uint32_t id = s.driver.next_context;
  s.driver.next_context += 0x40;
  s.driver.contexts[id] = HwlDriverContext{s.owner, std::nullopt, false, 0};
  s.Put(0, id, 4);
  return kDone;
}

Outcome FreeContext(Served& s) {
  const std::uint32_t id = s.Field("context", 0);
  if (s.Context(id) != nullptr) s.driver.contexts.erase(id);
  return kDone;
}

Outcome HandleCount(Served& s) {
  s.Put(0, static_cast<std::uint32_t>(s.driver.open_handles) + s.driver.other_handles, 4);
  return kDone;
}

Outcome MarkInUse(Served& s) {
  const std::uint32_t key = HwlDriver::FunctionKey(s.Field("location", 0));
  const bool mark = s.Field("in_use", 265, 1) != 0;
  if (!mark) {
    s.driver.in_use.erase(key);
    s.Put(264, 1, 1);
    return kDone;
  }
  const bool taken = s.driver.in_use.count(key) != 0;
  if (!taken) s.driver.in_use[key] = s.owner;
  s.Put(264, taken ? 0 : 1, 1);
  return kDone;
}

Outcome IsInUse(Served& s) {
  const std::uint32_t key = HwlDriver::FunctionKey(s.Field("location", 0));
  s.Put(264, s.driver.in_use.count(key) != 0 ? 1 : 0, 1);
  return kDone;
}

// ---- the table -------------------------------------------------------------------------------

constexpr int kNoStatus = -1;
constexpr std::uint32_t kVariable = 0;  // enumeration: sized by its capacity, taken whole only

struct Row {
  os::DWORD code;
  std::uint32_t function;
  std::uint32_t block;  // parameter bytes
  int status_at;        // where an injected status goes; kNoStatus: the request has none
  Outcome (*serve)(Served&);
};

constexpr Row kRows[] = {
    {kHwlGeneralCode, 1, 16, kNoStatus, ReadPort<1>},
    {kHwlGeneralCode, 2, 16, kNoStatus, ReadPort<2>},
    {kHwlGeneralCode, 3, 16, kNoStatus, ReadPort<4>},
    {kHwlGeneralCode, 7, 16, kNoStatus, WritePort<1>},
    {kHwlGeneralCode, 8, 16, kNoStatus, WritePort<2>},
    {kHwlGeneralCode, 9, 16, kNoStatus, WritePort<4>},
    {kHwlGeneralCode, 13, 16, kNoStatus, ReadMemory<1>},
    {kHwlGeneralCode, 14, 16, kNoStatus, ReadMemory<2>},
    {kHwlGeneralCode, 15, 16, kNoStatus, ReadMemory<4>},
    {kHwlGeneralCode, 19, 16, kNoStatus, WriteMemory<1>},
    {kHwlGeneralCode, 20, 16, kNoStatus, WriteMemory<2>},
    {kHwlGeneralCode, 21, 16, kNoStatus, WriteMemory<4>},
    {kHwlGeneralCode, 25, 24, 0, Map<false>},
    {kHwlGeneralCode, 26, 24, 0, Unmap<false>},
    {kHwlGeneralCode, 27, 8, kNoStatus, Unassigned},
    {kHwlGeneralCode, 36, 4, kNoStatus, Delay},
    {kHwlGeneralCode, 37, 16, kNoStatus, Translate<false>},
    {kHwlGeneralCode, 38, 32, kNoStatus, AllocateDma<false>},
    {kHwlGeneralCode, 39, 8, kNoStatus, FreeDma<false>},
    {kHwlGeneralCode, 40, 8, kNoStatus, Unassigned},
    {kHwlGeneralCode, 41, 8, kNoStatus, Unassigned},
    {kHwlGeneralCode, 42, 16, kNoStatus, Unassigned},
    {kHwlGeneralCode, 47, 204, 0, DebugPrint},
    {kHwlGeneralCode, 48, 12, kNoStatus, Fill},
    {kHwlGeneralCode, 49, 12, kNoStatus, CopyFromKernel},
    {kHwlGeneralCode, 50, 12, kNoStatus, CopyKernel},
    {kHwlGeneralCode, 51, 12, kNoStatus, CopyToKernel},
    {kHwlGeneralCode, 54, 1, kNoStatus, DebugSwitch},
    {kHwlGeneralCode, 55, 32, kNoStatus, AllocateDma<true>},
    {kHwlGeneralCode, 56, 8, kNoStatus, FreeDma<true>},
    {kHwlGeneralCode, 57, 24, 0, Map<true>},
    {kHwlGeneralCode, 58, 24, 0, Unmap<true>},
    {kHwlGeneralCode, 59, 16, kNoStatus, Translate<true>},
    {kHwlPciConfigCode, 1, 2, kNoStatus, CountFunctions},
    {kHwlPciConfigCode, 2, kVariable, 0, Enumerate},
    {kHwlPciConfigCode, 3, 536, 0, ReadConfigSpace},
    {kHwlPciConfigCode, 4, 280, 0, ReadConfig},
    {kHwlPciConfigCode, 5, 280, 0, WriteConfig},
    {kHwlPciConfigCode, 6, 288, 0, UnassignedConfig},
    {kHwlInterruptCode, 1, 12, 0, SetUpInterrupts},
    {kHwlInterruptCode, 2, 12, kNoStatus, QueryInterrupt},
    {kHwlInterruptCode, 3, 12, 0, TearDownInterrupts},
    {kHwlAdapterCode, 1, 272, kNoStatus, BindContext},
    {kHwlAdapterCode, 2, 264, kNoStatus, DevicePath},
    {kHwlAdapterCode, 3, 4, kNoStatus, CreateContext},
    {kHwlAdapterCode, 4, 4, kNoStatus, FreeContext},
    {kHwlAdapterCode, 6, 4, kNoStatus, HandleCount},
    {kHwlAdapterCode, 7, 272, kNoStatus, MarkInUse},
    {kHwlAdapterCode, 8, 272, kNoStatus, IsInUse},
};

// Every request a program sends looks up its row (a bit-banged NVM sends one
// per clock edge): the four codes are 4 apart and the functions small, so
// the row is found by index.
constexpr std::uint32_t kCodeStep = 4;
constexpr std::uint32_t kCodes = 4;
constexpr std::uint32_t kFunctions = 64;
constexpr std::uint8_t kNoRow = 0xFF;
constexpr auto kRowIndex = [] {
  std::array<std::array<std::uint8_t, kFunctions>, kCodes> index{};
  for (auto& functions : index) functions.fill(kNoRow);
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    index[(kRows[i].code - kHwlGeneralCode) / kCodeStep][kRows[i].function] = static_cast<std::uint8_t>(i);
  }
  return index;
}();
static_assert(std::size(kRows) < kNoRow);
static_assert(kHwlPciConfigCode == kHwlGeneralCode + kCodeStep && kHwlInterruptCode == kHwlGeneralCode + 2 * kCodeStep &&
              kHwlAdapterCode == kHwlGeneralCode + 3 * kCodeStep);

// The delay's row, which a delay alone may be served without (below).
constexpr std::uint32_t kDelayFunction = 36;
constexpr std::uint32_t kDelayBlock = 4;
static_assert(kRows[kRowIndex[0][kDelayFunction]].serve == Delay &&
              kRows[kRowIndex[0][kDelayFunction]].block == kDelayBlock &&
              kRows[kRowIndex[0][kDelayFunction]].status_at == kNoStatus);

const Row* FindRow(os::DWORD code, std::uint32_t function) {
  const os::DWORD step = code - kHwlGeneralCode;  // wraps for codes below: too large
  if (step % kCodeStep != 0 || step / kCodeStep >= kCodes || function >= kFunctions) return nullptr;
  const std::uint8_t row = kRowIndex[step / kCodeStep][function];
  return row == kNoRow ? nullptr : &kRows[row];
}

// The size of an enumeration's block from its header, when the request is
// whole and its capacity agrees; else nothing.
std::optional<std::uint32_t> EnumerationBlock(const std::uint8_t* input, os::DWORD length) {
  const std::uint32_t declared = LoadU32(input, 8);
  if (declared < kEnumerationFixed || length < kHwlHeaderSize || length - kHwlHeaderSize != declared) {
    return std::nullopt;
  }
  const std::uint32_t capacity = LoadU16(input, kHwlHeaderSize + 4);
  if (declared != kLocationSize * (capacity + 1) + kEnumerationFixed) return std::nullopt;
  return declared;
}

// ---- the device ---------------------------------------------------------------------------------

DeviceAnswer Refusal(os::DWORD error) {
  DeviceAnswer answer;
  answer.refused = true;
  answer.error = error;
  return answer;
}

struct HwlDriverHandle : DeviceObject {
  int serial = 0;

  explicit HwlDriverHandle(int number) : serial(number) {}

  // The buffer starts with the header whatever length the caller counted:
  // the length is either the whole request or its block, and the driver
  // reads the header and the function's block from the buffer. It reads
  // nothing else, and refuses every other length.
  DeviceAnswer ControlInPlace(os::DWORD code, std::uint8_t* input, os::DWORD length, os::DWORD) override {
    Machine& machine = Current();
    HwlDriver& driver = machine.hwl_driver();
    if (DelayServedAlone(machine, driver, code, input, length)) return Later(Word(input, kHwlHeaderSize));
    return Serve(machine, driver, code, input, length);
  }

  // Every other request, with its record. Kept apart from the delay's path
  // above: its frame (the record, the refusal's closure) is large, and a
  // delay, sent per clock edge of a bit-banged part, should not set it up.
  [[gnu::noinline]] DeviceAnswer Serve(Machine& machine, HwlDriver& driver, os::DWORD code, std::uint8_t* input,
                                       os::DWORD length) {
    // A machine that keeps no log reads nothing of the record but what the
    // request's own steps set in it (its bytes, fields and text are only
    // taken when logging): one record of the thread's serves all such
    // requests, as making and dropping one each time cost more than most
    // requests (a walk over a firmware table sends three per entry).
    thread_local HwlDriverRequest unlogged;
    std::optional<HwlDriverRequest> logged;
    if (driver.log.logging) logged.emplace();
    HwlDriverRequest& entry = logged ? *logged : unlogged;
    entry.code = code;
    entry.length = length;
    entry.function = 0;
    entry.refused = os::ERROR_SUCCESS;
    const auto refuse = [&driver, &entry](os::DWORD error) {
      entry.refused = error;
      driver.log.push_back(std::move(entry));
      return Refusal(error);
    };
    if (input == nullptr || length == 0) return refuse(os::ERROR_INVALID_PARAMETER);
    entry.function = LoadU32(input, 0);
    // The entry's bytes and fields are for the log alone: a machine that keeps none skips them.
    if (driver.log.logging) entry.bytes.assign(input, input + kHwlHeaderSize);
    const Row* row = FindRow(code, entry.function);
    if (row == nullptr) return refuse(os::ERROR_INVALID_FUNCTION);
    std::uint32_t block = row->block;
    if (block == kVariable) {
      const auto sized = EnumerationBlock(input, length);
      if (!sized) return refuse(os::ERROR_INVALID_PARAMETER);
      block = *sized;
    } else if (LoadU32(input, 8) != block || (length != block && length != kHwlHeaderSize + block)) {
      return refuse(os::ERROR_INVALID_PARAMETER);
    }
    if (driver.log.logging) entry.bytes.assign(input, input + kHwlHeaderSize + block);
    // Most machines inject nothing: a delay, sent per clock edge, skips both lookups.
    if (!driver.refused.empty() && driver.refused.count({code, entry.function}) != 0) {
      return refuse(os::ERROR_GEN_FAILURE);
    }

    Served served{machine, driver, serial, input + kHwlHeaderSize, block, entry};
    Outcome outcome;
    const auto injected =
        driver.statuses.empty() ? driver.statuses.end() : driver.statuses.find({code, entry.function});
    if (row->status_at != kNoStatus && injected != driver.statuses.end()) {
      served.Put(static_cast<std::size_t>(row->status_at), injected->second, 4);
    } else if (code == kHwlPciConfigCode && driver.config_unavailable) {
      if (row->status_at != kNoStatus) served.Put(static_cast<std::size_t>(row->status_at), kHwlStatusConfigUnavailable, 4);
    } else {
      outcome = row->serve(served);
    }
    if (driver.debug_on && driver.debug_output.logging) {
      char line[80];
      std::snprintf(line, sizeof(line), "HWL: request %08X function %u, %u bytes\n", static_cast<unsigned>(code),
                    static_cast<unsigned>(entry.function), static_cast<unsigned>(length));
      driver.debug_output.emplace_back(line);
    }
    if (outcome.refused != os::ERROR_SUCCESS) return refuse(outcome.refused);
    // A machine that keeps no log skips the entry's move (a delay sends one per clock edge).
    if (driver.log.logging) driver.log.push_back(std::move(entry));
    DeviceAnswer answer;
    if (outcome.delay_us != 0) {
      answer.completion = DeviceAnswer::Completion::kLater;
      answer.latency_us = outcome.delay_us;
    }
    return answer;
  }

  // A bit-banged NVM sends a delay per clock edge: a well-formed one on a
  // machine that logs, prints and refuses nothing is served without the
  // request's record, as the general path would serve it.
  static bool DelayServedAlone(Machine& machine, HwlDriver& driver, os::DWORD code, const std::uint8_t* input,
                               os::DWORD length) {
    if (code != kHwlGeneralCode || input == nullptr || driver.log.logging || driver.debug_on ||
        !driver.refused.empty()) {
      return false;
    }
    if (Word(input, 0) != kDelayFunction || Word(input, 8) != kDelayBlock) return false;
    if (length != kDelayBlock && length != kHwlHeaderSize + kDelayBlock) return false;
    driver.delays.push_back({machine.clock.Now(), Word(input, kHwlHeaderSize)});
    return true;
  }
  // A little-endian field of the delay's request as one load (the machine
  // is little-endian x86), not four byte loads each checked on its own.
  static std::uint32_t Word(const std::uint8_t* input, std::size_t offset) {
    static_assert(std::endian::native == std::endian::little);
    std::uint32_t word = 0;
    std::memcpy(&word, input + offset, sizeof(word));
    return word;
  }
  static DeviceAnswer Later(std::uint32_t microseconds) {
    DeviceAnswer answer;
    if (microseconds != 0) {
      answer.completion = DeviceAnswer::Completion::kLater;
      answer.latency_us = microseconds;
    }
    return answer;
  }

  // What a handle leaves behind is released at its close, as a real driver
  // does when its handle's process ends; the count tells a test it happened.
  void Closed(Machine& machine) override {
    HwlDriver& driver = machine.hwl_driver();
    --driver.open_handles;
    for (Ranges* ranges : {&driver.process_ranges, &driver.kernel_ranges}) {
      for (auto it = ranges->begin(); it != ranges->end();) {
        if (it->second.owner != serial) {
          ++it;
          continue;
        }
        Release(machine, it->second);
        it = ranges->erase(it);
        ++driver.released_at_close;
      }
    }
    driver.released_at_close += static_cast<int>(
        std::erase_if(driver.contexts, [this](const auto& entry) { return entry.second.owner == serial; }));
    driver.released_at_close += static_cast<int>(
        std::erase_if(driver.in_use, [this](const auto& entry) { return entry.second == serial; }));
  }
};

}  // namespace

std::vector<const HwlDriverRequest*> HwlDriver::Requests(os::DWORD code, std::uint32_t function) const {
  std::vector<const HwlDriverRequest*> found;
  for (const HwlDriverRequest& request : log) {
    if (request.code == code && request.function == function) found.push_back(&request);
  }
  return found;
}

DeviceEntry HwlDriverDevice() {
  DeviceEntry entry;
  entry.listing = [](Machine& machine) {
    DeviceListing listing;
    listing.present = machine.hwl_driver().present;
    listing.path = "\\\\.\\HWL";
    return listing;
  };
  entry.open = [](Machine& machine, const DeviceOpenRequest&) {
    HwlDriver& driver = machine.hwl_driver();
    DeviceOpening opening;
    if (driver.open_fails) {
      opening.error = os::ERROR_ACCESS_DENIED;
      return opening;
    }
    opening.device = std::make_unique<HwlDriverHandle>(++driver.opens);
    ++driver.open_handles;
    return opening;
  };
  entry.driver_images = {"hwlkw32.sys", "hwlknt4.sys", "hwlkw64.sys", "hwlkw64e.sys"};
  entry.driver_loaded = [](Machine& machine, bool loaded) { machine.hwl_driver().present = loaded; };
  return entry;
}

}  // namespace sim
