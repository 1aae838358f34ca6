#include "sim/devices/blocks/swfw_sync.h"

#include "sim/core/fault.h"

namespace sim {

SwFwSync::SwFwSync(Clock& clock, RegisterFile& file, const SwFwSyncRegisters& registers)
    : clock_(clock), file_(file), registers_(registers) {
  if (registers.firmware_shift <= 0 || registers.firmware_shift > 31 ||
      (FirmwareBits(registers.resources) >> 32) != 0 ||
      (FirmwareBits(registers.resources) & registers.resources) != 0) {
    MachineFault("SW/FW sync: the firmware bits overlap the software bits or lie outside the register");
  }
  file.AlsoOnWrite(registers.sync, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    ++counters_.software_writes;
    if (!SemaphoreTaken()) ++counters_.unguarded_writes;
    const std::uint64_t firmware = FirmwareBits(registers_.resources);
    file.Set(offset, (file.Value(offset) & ~firmware) | FirmwareBits(held_));
    if ((written & registers_.resources & held_) != 0) ++counters_.collisions;
    // Software may have given back what firmware waits for.
    if (wanted_ != 0) Act();
  });
}
SwFwSync::~SwFwSync() {
  if (event_) clock_.Cancel(*event_);
}

void SwFwSync::Hold(std::uint16_t resources, std::optional<std::uint64_t> for_us) {
  wanted_ = resources & registers_.resources;
  hold_ns_.reset();
  if (for_us) hold_ns_ = *for_us * kMicrosecond;
  // What it held before goes back first.
  if (held_ != 0) release_at_ = clock_.Now();
  Act();
}

void SwFwSync::ReleaseAll() {
  wanted_ = 0;
  if (held_ != 0) release_at_ = clock_.Now();
  Act();
}

void SwFwSync::Apply(const SwFwSyncFirmware& firmware) {
  if (applied_ && applied_->swfw_hold == firmware.swfw_hold && applied_->swfw_hold_us == firmware.swfw_hold_us) return;
  applied_ = firmware;
  if (firmware.swfw_hold == 0) {
    ReleaseAll();
  } else {
    Hold(firmware.swfw_hold, firmware.swfw_hold_us);
  }
}

void SwFwSync::Reset() { Publish(); }

void SwFwSync::Act() {
  const std::uint64_t now = clock_.Now();
  const bool release_due = held_ != 0 && release_at_ && now >= *release_at_;
  if ((release_due || wanted_ != 0) && SemaphoreTaken()) {
    Schedule(now + retry_ns);
    return;
  }
  if (release_due) {
    log.push_back({.resources = held_, .taken = false, .time = now});
    held_ = 0;
    release_at_.reset();
    ++counters_.firmware_releases;
    Publish();
  }
  // Firmware takes its resources together, once software holds none of them.
  if (wanted_ != 0 && (file_.Value(registers_.sync) & wanted_) == 0) {
    held_ = wanted_;
    wanted_ = 0;
    ++counters_.firmware_takes;
    log.push_back({.resources = held_, .taken = true, .time = now});
    if (hold_ns_) release_at_ = now + *hold_ns_;
    Publish();
  }
  if (wanted_ != 0) {
    Schedule(now + retry_ns);
  } else if (held_ != 0 && release_at_) {
    Schedule(*release_at_);
  } else if (event_) {
    clock_.Cancel(*event_);
    event_.reset();
  }
}

void SwFwSync::Schedule(std::uint64_t at) {
  if (event_) clock_.Cancel(*event_);
  event_ = clock_.At(at, [this] {
    event_.reset();
    Act();
  });
}

void SwFwSync::Publish() {
  file_.Set(registers_.sync, (file_.Value(registers_.sync) & ~FirmwareBits(registers_.resources)) | FirmwareBits(held_));
}

bool SwFwSync::SemaphoreTaken() const { return (file_.Value(registers_.semaphore) & registers_.semaphore_bit) != 0; }

}  // namespace sim
