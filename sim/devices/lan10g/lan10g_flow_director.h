// The velnik flow director as software reaches it: the control register
// whose write initialises the table (done some time later, or never), the
// command register whose add, remove and query commands keep a table of
// filters keyed by the hash word (busy for some reads, or for ever), its
// clear-table bit, the registers a filter's flow is written to, the keys
// and masks, and the statistics, read to clear.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

namespace lan10g {
constexpr std::uint32_t kFdirControl = 0x0EE00;  // bit 3: the table initialised (read-only)
constexpr std::uint32_t kFdirAllocation = 0x3;    // control bits 0-1: none, the flow director is off
constexpr std::uint32_t kFdirPerfectMatch = 0x10;  // control bit 4: perfect-match filters
constexpr std::uint32_t kFdirSecondAddress = 0x0EE18;
constexpr std::uint32_t kFdirFirstAddress = 0x0EE1C;
constexpr std::uint32_t kFdirPorts = 0x0EE20;
constexpr std::uint32_t kFdirVlanFlex = 0x0EE24;
constexpr std::uint32_t kFdirHash = 0x0EE28;     // the filter's hash word, which keys the table
constexpr std::uint32_t kFdirCommand = 0x0EE2C;  // bits 0-1 the command, bit 2 valid, bit 8 clear the table
constexpr std::uint32_t kFdirFree = 0x0EE38;
constexpr std::uint32_t kFdirFirstAddressMask = 0x0EE3C;
constexpr std::uint32_t kFdirSecondAddressMask = 0x0EE40;
constexpr std::uint32_t kFdirPortMask = 0x0EE44;     // two dwords
constexpr std::uint32_t kFdirLength = 0x0EE4C;       // statistics, read to clear
constexpr std::uint32_t kFdirStatistics = 0x0EE50;   // four dwords, read to clear
constexpr std::uint32_t kFdirBucketKey = 0x0EE68;
constexpr std::uint32_t kFdirSignatureKey = 0x0EE6C;
constexpr std::uint32_t kFdirInputMask = 0x0EE70;
constexpr std::uint32_t kFdirInitDone = 0x8;
constexpr std::uint32_t kFdirOp = 0x3;  // 0 none, 1 add, 2 remove, 3 query; reads set while it runs
constexpr std::uint32_t kFdirAdd = 1;
constexpr std::uint32_t kFdirRemove = 2;
constexpr std::uint32_t kFdirQuery = 3;
constexpr std::uint32_t kFdirValid = 0x4;  // a query found the hash
constexpr std::uint32_t kFdirClearTable = 0x100;
constexpr std::uint32_t kFdirFlowTypeShift = 5;  // command bits 5-6: 1 UDP, 2 TCP, 3 SCTP
constexpr std::uint32_t kFdirQueueShift = 16;    // command bits 16-22: the queue
}  // namespace lan10g

// A filter as the add command stored it: the command word and the flow
// registers as they were then.
struct Lan10gFdirFilter {
  std::uint32_t command = 0;
  std::uint32_t first_address = 0;
  std::uint32_t second_address = 0;
  std::uint32_t ports = 0;
  std::uint32_t vlan_flex = 0;
  friend bool operator==(const Lan10gFdirFilter&, const Lan10gFdirFilter&) = default;
};

class Lan10gFlowDirector {
 public:
  // The flow director's rows of a register file.
  static void AddRows(std::vector<Register>& rows);

  // Hooks the rows AddRows put in `registers`; both must outlive it.
  Lan10gFlowDirector(Clock& clock, RegisterFile& registers);
  ~Lan10gFlowDirector();
  Lan10gFlowDirector(const Lan10gFlowDirector&) = delete;
  Lan10gFlowDirector& operator=(const Lan10gFlowDirector&) = delete;

  // Switches, read at each write: control bit 3 comes this long after a
  // control write (none: never); command bits 0-1 still read set this many
  // reads after a command (none: for ever).
  std::optional<std::uint64_t> init_us = 0;
  std::optional<std::uint32_t> busy_reads = 0;

  // The receive queue of the perfect-match filter whose flow the frame is
  // (its layer-4 kind, the addresses in 0xEE18 (source) and 0xEE1C
  // (destination) as the header's bytes read low first, the source port in
  // bits 0-15 of 0xEE20 and the destination port in bits 16-31), while the
  // flow director is on in perfect-match mode; none otherwise.
  std::optional<std::uint32_t> Steer(std::span<const std::uint8_t> frame) const;

  // The table by hash word.
  const std::map<std::uint32_t, Lan10gFdirFilter>& filters() const { return filters_; }
  // The device reset: the table empty, nothing pending.
  void Reset();

 private:
  void ControlWritten();
  void CommandWritten(std::uint32_t written);
  void CommandRead();

  Clock& clock_;
  RegisterFile& registers_;
  std::map<std::uint32_t, Lan10gFdirFilter> filters_;
  std::optional<Clock::EventId> init_event_;
  bool busy_ = false;                     // command bits 0-1 still set
  std::optional<std::uint32_t> busy_left_;  // reads still to see them; none while busy: for ever
};

}  // namespace sim
