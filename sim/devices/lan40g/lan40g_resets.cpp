// The 40-gigabit controller's resets. A core (1) or global (2) reset written
// to the trigger puts every register as out of reset, the admin queues'
// pending work dropped, and shows its bit in the status register (bit 0
// core, bit 1 global) and the core-done bit clear until it is over. A PF
// reset (bit 0 of its register) clears both admin-queue register sets and
// drops their pending work at once, and its bit reads set until the reset
// is over. Both take the protocol engine's control path down; the engine's
// enable (0xB81A0 bit 0) is software's to clear and comes back only with a
// core, global or machine reset. A fault keeps either from ever ending.
#include "sim/devices/lan40g/lan40g_internal.h"

namespace sim {

using namespace lan40g;

void AddLan40gResetRows(std::vector<Register>& rows) {
  AddLan40gRow(rows, "RESET_TRIGGER", kResetTrigger);
  AddLan40gReadOnlyRow(rows, "RESET_STATUS", kResetStatus);
  rows.push_back({.name = "PF_RESET", .offset = kPfReset, .width = 4, .read_only = kPfResetStart});
}

void Lan40g::AddResets() {
  registers.OnWrite(kResetTrigger, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    if ((written & kGlobalReset) != 0) return DeviceReset(kGlobalReset);
    if ((written & kCoreReset) != 0) DeviceReset(kCoreReset);
  });
  registers.OnWrite(kPfReset, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    if ((written & kPfResetStart) == 0 || (file.Value(offset) & kPfResetStart) != 0) return;
    PfReset();
  });
}

void Lan40g::ClearAdminQueues() {
  for (const AdminQueueRegisters* set : {&kPrimaryQueue, &kAlternateQueue}) {
    for (const std::uint32_t offset : RegistersOf(*set)) registers.Set(offset, 0);
  }
  state_->primary.Reset();
  state_->alternate.Reset();
  state_->firmware.Reset();
}

void Lan40g::PfReset() {
  ++pf_resets;
  ClearAdminQueues();
  ResetQueues();
  if (state_->pe) state_->pe->Reset(false);
  registers.SetBits(kPfReset, kPfResetStart);
  if (timings.pf_reset_never) return;
  state_->pf_reset_event = clock_.At(clock_.Now() + timings.pf_reset_us * kMicrosecond, [this] {
    state_->pf_reset_event.reset();
    registers.ClearBits(kPfReset, kPfResetStart);
  });
}

// `kind` 0: the machine's own reset, over at once.
void Lan40g::DeviceReset(std::uint32_t kind) {
  if (kind == kGlobalReset) ++global_resets;
  if (kind == kCoreReset) ++core_resets;
  for (std::optional<Clock::EventId>* event : {&state_->pf_reset_event, &state_->reset_event}) {
    if (*event) clock_.Cancel(**event);
    event->reset();
  }
  ResetMdio();
  CancelShadowAccess();
  registers.Reset();
  state_->segments.clear();
  ResetQueues();
  if (state_->pe) state_->pe->Reset(true);
  ResetTimeSync();
  state_->primary.Reset();
  state_->alternate.Reset();
  for (const std::unique_ptr<AdminQueue>& queue : state_->vf_queues) queue->Reset();
  state_->firmware.Reset();
  Apply();
  if (kind == 0) return;
  registers.Set(kResetStatus, kind);
  registers.ClearBits(kNvmUnitDone, kCoreResetDone);
  if (timings.reset_never_done) return;
  state_->reset_event = clock_.At(clock_.Now() + timings.reset_us * kMicrosecond, [this] {
    state_->reset_event.reset();
    registers.Set(kResetStatus, 0);
    registers.SetBits(kNvmUnitDone, kCoreResetDone);
  });
}

}  // namespace sim
