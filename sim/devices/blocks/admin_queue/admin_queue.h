// A command queue with events, as a controller's firmware serves it: a send
// ring on which software posts 32-byte commands (with an attached buffer
// where the command has one) and reads the firmware's write-back in place,
// and a receive ring of buffers software lends the firmware, into which it
// posts events. Both rings sit in host memory behind a register set the
// family names (base, length with its enable bit 31, head, tail), reached
// through the machine's physical memory as the descriptor rings are.
//
// Descriptor, little-endian: bytes 0-1 flags, 2-3 opcode, 4-5 data length,
// 6-7 return value, 8-15 cookie, 16-31 parameters (24-31 the buffer's
// address, high word first, when flag 0x1000 says a buffer is attached).
// A tail write hands the commands from the head (or the first the firmware
// has not taken yet) to the tail to the firmware; after `writeback_us` of virtual time (0: at once) it runs each
// through the family's handler of its opcode, writes the descriptor back in
// place (flags with done 0x0001 and complete 0x0002, the return value, the
// data length the handler leaves, the buffer's bytes unless the firmware
// only read it, flag 0x0400) and moves the head past it. An opcode without
// a handler is logged and answered with `unknown_retval`. A command that
// is never written back leaves the head before it; a later command that
// is passes it. Write-backs still to come are dropped when software
// programs the send ring again (base or length) or the device resets. A
// ring is off unless bit 31 of its length register is set; its entry count
// is the length's low 10 bits.
//
// Events: PostEvent writes an event into the receive slot at the head when
// software has lent it (the head has not reached the tail), copies at most
// the slot's data length of the event's bytes into the slot's buffer, sets
// the descriptor's data length to the bytes written (the flags stay the
// slot's), and moves the head.
//
// Software's faults are counted and never reach past what it gave: an
// address no memory holds reads nothing and writes nothing (a command whose
// buffer is nowhere is answered with `invalid_retval`, its handler not run),
// a head or tail past the ring takes nothing, and a data length above 512
// bytes without flag 0x0200 (the buffer is larger than 512) is refused the
// same way on a command and cut to 512 on an event's slot.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/hardware/memory.h"

namespace sim {

// One register set, by offset in the family's register file.
struct AdminQueueRegisters {
  std::uint32_t send_base_low;
  std::uint32_t send_base_high;
  std::uint32_t send_length;
  std::uint32_t send_head;
  std::uint32_t send_tail;
  std::uint32_t receive_base_low;
  std::uint32_t receive_base_high;
  std::uint32_t receive_length;
  std::uint32_t receive_head;
  std::uint32_t receive_tail;
};

// What a handler sees of one command and changes in place: the descriptor
// as software placed it (the handler writes its parameter answers, the data
// length it returns and anything else the firmware writes back) and the
// attached buffer's bytes (data length of them; empty without a buffer),
// which go back to host memory unless the command only gave them.
struct AdminCommand {
  std::array<std::uint8_t, 32> descriptor{};
  std::vector<std::uint8_t> buffer;
  // Whether the buffer goes back to host memory (at most the data length
  // software gave): set where the command did not mark it read-only; a
  // handler that fills a buffer so marked sets it.
  bool buffer_out = false;
  std::uint16_t opcode() const;
  std::uint16_t flags() const;
  std::uint16_t u16(std::size_t offset) const;
  std::uint32_t u32(std::size_t offset) const;
  void set_u16(std::size_t offset, std::uint16_t value);
  void set_u32(std::size_t offset, std::uint32_t value);
};

// A handler returns the command's return value (0 success).
using AdminHandler = std::function<std::uint16_t(AdminCommand& command)>;

// Switches a test flips to see software cope with a misbehaving firmware.
struct AdminQueueFaults {
  std::map<std::uint16_t, std::uint16_t> retval;  // by opcode: answered with this, the handler not run
  bool writeback_never = false;                   // commands are taken but never written back, the head stays
  std::optional<std::uint16_t> datalen;           // every write-back claims this data length
  std::optional<std::uint16_t> event_datalen;     // every event's descriptor claims this length
  bool event_error = false;                       // events carry the error flag 0x0004
};

// One command as the firmware took it.
struct AdminQueueEntry {
  std::uint16_t opcode;
  std::uint16_t flags;
  std::uint16_t datalen;
  std::array<std::uint8_t, 16> params;
  std::vector<std::uint8_t> buffer;  // as software gave it
  std::uint64_t time;                // virtual nanoseconds
};

struct AdminQueueCounters {
  std::uint64_t commands = 0;
  std::uint64_t unknown = 0;      // opcodes without a handler
  std::uint64_t events = 0;       // posted
  std::uint64_t events_lost = 0;  // no buffer lent
  std::uint64_t dma_faults = 0;     // accesses to addresses no memory holds
  std::uint64_t ring_faults = 0;    // a head or tail at or past its ring
  std::uint64_t bad_commands = 0;   // refused: a buffer past its flags' promise or nowhere
  std::uint64_t unanswered = 0;     // taken and never written back (the fault)
};

class AdminQueue {
 public:
  // Hooks the send tail of `registers` in `file`.
  AdminQueue(RegisterFile& file, AdminQueueRegisters registers);
  ~AdminQueue();
  AdminQueue(const AdminQueue&) = delete;
  AdminQueue& operator=(const AdminQueue&) = delete;

  // The memory the rings and buffers are in; none: every access is a fault.
  PhysicalMemory* memory = nullptr;
  std::uint64_t writeback_us = 0;
  std::uint16_t unknown_retval = 0x0002;
  std::uint16_t invalid_retval = 0x000E;  // software's fault in the command
  AdminQueueFaults faults;
  AdminQueueCounters counters;
  std::vector<AdminQueueEntry> log;  // every command taken, in order
  bool logging = true;               // off: nothing appended (long runs)

  // The family's table of opcode handlers.
  void Handle(std::uint16_t opcode, AdminHandler handler);
  // Posts an event; false (counted lost) when no slot is lent or the ring is off.
  bool PostEvent(std::uint16_t opcode, std::uint16_t retval, std::span<const std::uint8_t> bytes,
                 std::span<const std::uint8_t> params = {});  // at most 16 bytes: bytes 16-31
  // Whether both rings are enabled (bit 31 of their length registers).
  bool Running() const;
  // The device's reset: pending write-backs dropped (the registers are the file's).
  void Reset();
  // Write-backs scheduled and not yet made.
  std::size_t pending() const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace sim
