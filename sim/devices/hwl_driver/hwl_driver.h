// The library's kernel driver, the device "\\.\HWL". A request is a 16-byte
// header (function, 0, block size, unused) followed by its parameter block,
// sent with one of four method-neither control codes; the driver reads it
// from the caller's buffer and answers in that buffer. The length the caller
// gives is either the whole request or the block alone, and both are taken.
// The driver acts on the machine: ports, physical memory and mappings, DMA
// blocks, delays on the clock, PCI configuration spaces, and its own
// per-adapter bookkeeping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "os/types.h"
#include "sim/core/event_log.h"

namespace sim {

struct DeviceEntry;

// The four control codes (device type 0x7A1C, method neither).
constexpr os::DWORD kHwlGeneralCode = 0x7A1C2007;
constexpr os::DWORD kHwlPciConfigCode = 0x7A1C200B;
constexpr os::DWORD kHwlInterruptCode = 0x7A1C200F;
constexpr os::DWORD kHwlAdapterCode = 0x7A1C2013;
constexpr std::uint32_t kHwlHeaderSize = 16;

// Statuses the driver answers in a request's status field.
constexpr std::uint32_t kHwlStatusBadParameter = 1;
constexpr std::uint32_t kHwlStatusInitializationFailed = 0xC86A8001;
constexpr std::uint32_t kHwlStatusMappingFailed = 0xC86A8004;
constexpr std::uint32_t kHwlStatusDebugPrintFailed = 0xC86A800B;
constexpr std::uint32_t kHwlStatusConfigUnavailable = 0xC86A4009;

// One request as the driver took it, in arrival order.
struct HwlDriverRequest {
  os::DWORD code = 0;
  std::uint32_t function = 0;
  os::DWORD length = 0;             // the input length as the caller gave it
  std::vector<std::uint8_t> bytes;  // header and block as read, before the answer
  std::map<std::string, std::uint64_t> fields;  // the parameters it parsed, by name
  std::string text;                             // a debug print's text
  os::DWORD refused = os::ERROR_SUCCESS;        // the error the call failed with; success when served
};

// A range of addresses the driver handed out: a mapping of physical memory
// or a DMA block, at a kernel address (driver mode) or in the process.
struct HwlDriverRange {
  std::uint64_t physical = 0;   // behind the range's first byte
  std::uint32_t size = 0;       // bytes it covers from the address handed out
  std::uint32_t span_base = 0;  // kernel ranges: the pages taken, guard page excluded
  std::uint32_t span_size = 0;
  std::uintptr_t reservation = 0;  // process mappings: the machine's mapping to release
  void* dma = nullptr;             // DMA blocks: the block to free
  std::uint32_t process_id = 0;    // process ranges: the process they were made for
  int owner = 0;                   // the handle that asked for it
};

struct HwlDriverContext {
  int owner = 0;
  std::optional<std::uint32_t> location;  // the packed location word of the function it is bound to
  bool interrupts = false;                // set up for interrupts
  std::size_t interrupts_seen = 0;        // the machine's interrupt log as far as the last query
};

struct HwlDriverDelay {
  std::uint64_t start = 0;  // virtual nanoseconds
  std::uint32_t microseconds = 0;
};

struct HwlDriver {
  // Set when the "HWL" service starts: the device can then be opened.
  bool present = false;

  // Faults.
  bool open_fails = false;  // opening is refused (access denied)
  std::set<std::pair<os::DWORD, std::uint32_t>> refused;  // (code, function): DeviceIoControl fails
  // (code, function): this status is answered in the request's status field
  // and nothing is done.
  std::map<std::pair<os::DWORD, std::uint32_t>, std::uint32_t> statuses;
  std::optional<std::uint32_t> map_limit;  // a mapping covers at most this many bytes, and says so
  bool config_unavailable = false;         // configuration requests answer 0xC86A4009
  std::uint32_t other_handles = 0;         // handles other processes hold on the driver
  std::uint32_t dma_limit = 16u << 20;     // larger DMA requests get no block
  std::uint32_t map_size_limit = 256u << 20;  // larger mappings fail

  // Per-function state: the network driver's device path for a function
  // (NT form, "\??\..."; a function without an entry answers the path of
  // the network driver the machine runs it with), and the functions marked
  // in use, with the handle that marked each (0: another process). Keyed by
  // FunctionKey.
  std::map<std::uint32_t, std::string> device_paths;
  std::map<std::uint32_t, int> in_use;

  // State and observations.
  bool debug_on = false;                  // the driver's own debug output
  EventLog<std::string> debug_output;  // debug prints, and the driver's own lines while debug_on
  EventLog<HwlDriverRequest> log;
  EventLog<HwlDriverDelay> delays;
  // Off: the three logs stay as they are (long runs).
  void SetLogging(bool on) { debug_output.logging = log.logging = delays.logging = on; }
  std::map<std::uint32_t, HwlDriverRange> kernel_ranges;   // by the kernel address handed out
  std::map<std::uint32_t, HwlDriverRange> process_ranges;  // by the process address handed out
  std::map<std::uint32_t, HwlDriverContext> contexts;
  int open_handles = 0;
  int opens = 0;                        // also numbers the handles
  std::uint32_t next_context = 0x8A000040;  // contexts are kernel addresses
  int unknown_references = 0;  // requests naming an address or context the driver never gave
  int released_at_close = 0;   // ranges, contexts and marks a closing handle left behind

  // Everything the driver holds for its callers: mappings, DMA blocks and
  // device contexts.
  std::size_t live() const { return kernel_ranges.size() + process_ranges.size() + contexts.size(); }
  // The requests of one code and function, in order.
  std::vector<const HwlDriverRequest*> Requests(os::DWORD code, std::uint32_t function) const;
  // A function named by a location's packed word: bus, device, function and
  // segment (bits 0-15 and 24-31).
  static std::uint32_t FunctionKey(std::uint32_t packed) { return packed & 0xFF00FFFFu; }
};

// The driver's registration: \\.\HWL while present, loaded by its driver service.
DeviceEntry HwlDriverDevice();

}  // namespace sim
