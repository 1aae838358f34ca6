// A resource register software and firmware share: each resource has a
// software bit and a firmware bit (the same bit shifted left by a shift the
// model gives: 16 puts firmware's in the high half). Software takes a
// resource by setting its bit while neither bit is set and gives it back by
// clearing it, changing the register only while it holds the device's
// hardware semaphore (a bit of another register, kept by the `semaphores`
// block). The firmware bits are the agent's: software's writes leave them;
// bits of the register that are no resource's are software's plain bits. The
// agent holds chosen resources for a set virtual time or for ever; like
// software it waits for the resource to be free and for the hardware
// semaphore to be free before it takes or gives back a bit.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/core/clock.h"
#include "sim/core/event_log.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

struct SwFwSyncRegisters {
  std::uint32_t sync;           // the resource register
  std::uint32_t semaphore;      // the hardware semaphore's register
  std::uint32_t semaphore_bit;  // set while software holds the hardware semaphore
  std::uint16_t resources;      // the software bits
  int firmware_shift;           // a firmware bit is its software bit shifted left by this
};

// What the model may ask the agent for; `Apply` reads it.
struct SwFwSyncFirmware {
  std::uint16_t swfw_hold = 0;                 // resources (software-half bits) firmware holds
  std::optional<std::uint64_t> swfw_hold_us;   // for this long once taken; none: for ever
};

struct SwFwSyncCounters {
  std::uint64_t software_writes = 0;
  std::uint64_t unguarded_writes = 0;  // software changed the register without the hardware semaphore
  std::uint64_t collisions = 0;        // a software write left a resource with both its bits set
  std::uint64_t firmware_takes = 0;
  std::uint64_t firmware_releases = 0;
};

// The agent's takes and give-backs (software's are in the register file's log).
struct SwFwSyncEvent {
  std::uint16_t resources;  // software-half bits
  bool taken;               // else given back
  std::uint64_t time;       // virtual nanoseconds
  bool operator==(const SwFwSyncEvent&) const = default;
};

class SwFwSync {
 public:
  // Hooks the sync register's writes in `file` (other write hooks of it
  // stay); the clock and the file must outlive this. Firmware bits that
  // overlap the software bits or fall outside the register are a fault of
  // the model and end the run.
  SwFwSync(Clock& clock, RegisterFile& file, const SwFwSyncRegisters& registers);
  ~SwFwSync();  // a take or release in waiting is dropped
  SwFwSync(const SwFwSync&) = delete;
  SwFwSync& operator=(const SwFwSync&) = delete;

  // Firmware takes `resources` (software bits; others are dropped) and keeps them for
  // `for_us` from the moment it has them (none: for ever). A hold asked
  // again replaces the earlier one.
  void Hold(std::uint16_t resources, std::optional<std::uint64_t> for_us);
  // Firmware gives back whatever it holds or waits to take.
  void ReleaseAll();
  // `Hold(firmware.swfw_hold, firmware.swfw_hold_us)`, or a release when it
  // asks for nothing; only when the switches differ from the last `Apply`,
  // so a model may call it at every look at its switches.
  void Apply(const SwFwSyncFirmware& firmware);
  // After the owner's register file was reset: the firmware half reads
  // what firmware holds again; its timers go on.
  void Reset();

  // Resources firmware has now, and those it waits to take.
  std::uint16_t held() const { return held_; }
  std::uint16_t wanted() const { return wanted_; }
  // How long firmware waits before looking again at a resource or a
  // semaphore software holds.
  std::uint64_t retry_ns = 100 * kMicrosecond;

  const SwFwSyncCounters& counters() const { return counters_; }
  EventLog<SwFwSyncEvent> log;

 private:
  void Act();  // takes what is free and wanted, gives back what is due
  void Schedule(std::uint64_t at);
  void Publish();
  bool SemaphoreTaken() const;
  std::uint64_t FirmwareBits(std::uint16_t resources) const {
    return std::uint64_t{resources} << registers_.firmware_shift;
  }

  Clock& clock_;
  RegisterFile& file_;
  SwFwSyncRegisters registers_;
  std::uint16_t held_ = 0;
  std::uint16_t wanted_ = 0;
  std::optional<std::uint64_t> hold_ns_;     // per take
  std::optional<std::uint64_t> release_at_;  // of what is held
  std::optional<Clock::EventId> event_;
  std::optional<SwFwSyncFirmware> applied_;
  SwFwSyncCounters counters_;
};

}  // namespace sim
