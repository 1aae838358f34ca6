// A resource register software and firmware share: each resource has a
// software bit in the low half and a firmware bit in the high half (the
// same bit shifted left by 16). Software takes a resource by setting its
// bit while neither bit is set and gives it back by clearing it, changing
// the register only while it holds the device's hardware semaphore (a bit
// of another register, kept by the `semaphores` block). The firmware half
// is the agent's: software's writes leave it. The agent holds chosen
// resources for a set virtual time or for ever; like software it waits for
// the resource to be free and for the hardware semaphore to be free before
// it takes or gives back a bit.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/core/clock.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

struct SwFwSyncRegisters {
  std::uint32_t sync;           // the resource register
  std::uint32_t semaphore;      // the hardware semaphore's register
  std::uint32_t semaphore_bit;  // set while software holds the hardware semaphore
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

class SwFwSync {
 public:
  static constexpr int kFirmwareShift = 16;

  // Hooks the sync register's writes in `file`; the clock and the file must
  // outlive this.
  SwFwSync(Clock& clock, RegisterFile& file, const SwFwSyncRegisters& registers);
  ~SwFwSync();  // a take or release in waiting is dropped
  SwFwSync(const SwFwSync&) = delete;
  SwFwSync& operator=(const SwFwSync&) = delete;

  // Firmware takes `resources` (software-half bits) and keeps them for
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

 private:
  void Act();  // takes what is free and wanted, gives back what is due
  void Schedule(std::uint64_t at);
  void Publish();
  bool SemaphoreTaken() const;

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
