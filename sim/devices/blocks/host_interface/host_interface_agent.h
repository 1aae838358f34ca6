// The manageability firmware's side of a host interface: software leaves a
// command in a RAM of registers and sets the command bit of the control
// register; the firmware takes it some time later, may write its answer
// into the RAM, clears the command bit and sets status valid. The model
// gives the registers and bits; the firmware's behaviour and faults are
// switches it keeps and may change at any time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "sim/core/clock.h"
#include "sim/core/event_log.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

struct HostInterfaceRegisters {
  std::uint32_t ram;        // the first dword register of the RAM
  std::uint32_t ram_bytes;  // a multiple of 4
  std::uint32_t control;
  std::uint32_t enabled;  // bits of the control register: firmware is there
  std::uint32_t command;  // software's go, cleared by firmware when done
  std::uint32_t status_valid;
  // The message's layout: its header dwords, and the field of one of them
  // that counts the bytes after the header (the gigabit layout's defaults:
  // two dwords, the length in bits 16-31 of the second).
  std::uint32_t header_words = 2;
  std::uint32_t length_word = 1;
  std::uint32_t length_shift = 16;
  std::uint32_t length_mask = 0xFFFF;
  // The RAM byte in which the firmware answers 1 (done) before its reply
  // runs, which may refuse by another value there; none: the RAM is left
  // to the reply.
  std::optional<std::uint32_t> response_byte = std::nullopt;
};

struct HostInterfaceFirmware {
  bool host_interface = true;       // the enabled bit; false: nobody takes a command
  std::uint64_t command_us = 1000;  // it clears the command bit this long after it was set
  bool stays_busy = false;          // it never clears the command bit
  bool status_valid = true;         // it sets status valid when it clears the command bit
  // Its answer to a command: the RAM as dwords, changed in place.
  std::function<void(std::vector<std::uint32_t>& ram)> reply;
};

struct HostInterfaceCommand {
  std::uint64_t time;
  std::vector<std::uint32_t> ram;  // the header's dwords and those its length covers
  bool operator==(const HostInterfaceCommand&) const = default;
};

class HostInterfaceAgent {
 public:
  // Hooks the control register's writes in `file`; the file, the switches
  // and the log must outlive this.
  HostInterfaceAgent(Clock& clock, RegisterFile& file, const HostInterfaceRegisters& registers,
                     const HostInterfaceFirmware& firmware, EventLog<HostInterfaceCommand>& log);
  ~HostInterfaceAgent();  // a command in progress is dropped
  HostInterfaceAgent(const HostInterfaceAgent&) = delete;
  HostInterfaceAgent& operator=(const HostInterfaceAgent&) = delete;

  // The enabled bit follows the firmware's switch.
  void Apply();
  // The device reset: a command in progress is dropped.
  void Reset();

  // The RAM as bytes, the device's side; bytes past its end are left out.
  void SetBytes(std::uint32_t offset, std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> Bytes(std::uint32_t offset, std::uint32_t count) const;

 private:
  void CommandStarted();
  std::vector<std::uint32_t> Ram() const;

  Clock& clock_;
  RegisterFile& file_;
  HostInterfaceRegisters registers_;
  const HostInterfaceFirmware& firmware_;
  EventLog<HostInterfaceCommand>& log_;
  std::optional<Clock::EventId> event_;
};

}  // namespace sim
