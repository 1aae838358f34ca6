// The 40-gigabit controller's shadow RAM as software reaches it without the
// firmware: the control register takes a word's address with the start bit
// (and the write bit for a write of the data register's low half) and shows
// done in bit 31 once the access is over: a read `shadow_read_us` later, a
// write `shadow_write_us` later (the word lands then), either never with its
// fault. A start while an access runs is not taken. A read leaves the word in
// the data register's bits 16-31. Addresses past the shadow RAM read all
// ones and take no write. The straps show its size and whether the NVM is
// valid.
#include <algorithm>

#include "sim/devices/lan40g/lan40g_internal.h"

namespace sim {

using namespace lan40g;

void AddLan40gShadowRamRows(std::vector<Register>& rows) {
  rows.push_back({.name = "SHADOW_CONTROL",
                  .offset = kShadowControl,
                  .width = 4,
                  .reset = kShadowDone,
                  .read_only = kShadowDone});
  rows.push_back({.name = "SHADOW_DATA", .offset = kShadowData, .width = 4, .read_only = 0xFFFF0000});
  AddLan40gReadOnlyRow(rows, "NVM_STRAPS", kNvmStraps);
  rows.push_back({.name = "FLASH_CONTROL",
                  .offset = kFlashControl,
                  .width = 4,
                  .read_only = FlaLines::ReadOnlyBits(kFlashLines)});
  AddLan40gReadOnlyRow(rows, "NVM_UNIT_DONE", kNvmUnitDone, kCoreResetDone);
}

void Lan40g::AddShadowRam() {
  registers.OnWrite(kShadowControl, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    ShadowWritten(static_cast<std::uint32_t>(written));
  });
}

void Lan40g::CancelShadowAccess() {
  if (state_->shadow_event) clock_.Cancel(*state_->shadow_event);
  state_->shadow_event.reset();
}

// The shadow RAM's words software reaches: the size code's, of the image.
std::size_t Lan40g::ShadowWords() const {
  return std::min<std::size_t>(shadow_ram.size(), std::size_t{512} << shadow_size_code);
}

void Lan40g::ShadowWritten(std::uint32_t control) {
  if ((control & kShadowStart) == 0 || state_->shadow_event) return;
  if (timings.shadow_never_done) return registers.ClearBits(kShadowControl, kShadowDone);
  const std::uint32_t address = (control >> kShadowAddressShift) & kShadowAddressMask;
  const auto data = static_cast<std::uint32_t>(registers.Value(kShadowData));
  if ((control & kShadowWrite) == 0) {
    const auto read = [this, address] {
      const std::uint32_t word = address < ShadowWords() ? shadow_ram[address] : 0xFFFF;
      registers.Set(kShadowData, (registers.Value(kShadowData) & 0xFFFF) | word << 16);
      registers.SetBits(kShadowControl, kShadowDone);
    };
    if (timings.shadow_read_us == 0) return read();
    registers.ClearBits(kShadowControl, kShadowDone);
    state_->shadow_event = clock_.At(clock_.Now() + timings.shadow_read_us * kMicrosecond, [this, read] {
      state_->shadow_event.reset();
      read();
    });
    return;
  }
  // The word lands when the write is over.
  const auto land = [this, address, word = static_cast<std::uint16_t>(data)] {
    if (address < ShadowWords()) shadow_ram[address] = word;
    registers.SetBits(kShadowControl, kShadowDone);
  };
  if (timings.shadow_write_us == 0 && !timings.shadow_write_never) return land();
  registers.ClearBits(kShadowControl, kShadowDone);
  if (timings.shadow_write_never) return;
  state_->shadow_event = clock_.At(clock_.Now() + timings.shadow_write_us * kMicrosecond, [this, land] {
    state_->shadow_event.reset();
    land();
  });
}

}  // namespace sim
