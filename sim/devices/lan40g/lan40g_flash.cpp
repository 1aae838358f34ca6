// The 40-gigabit controller's flash: a serial part beside the controller
// (`UseFlash`), its bytes in a window of BAR 0 where the straps 0xBE484 put
// it, its ID in 0xB6104 (bytes swapped), the byte engine 0xB6120/4/8, and
// 0xB6108's lines, request and grant and whole erase (`blocks/fla_lines.*`).
#include <algorithm>
#include <array>
#include <utility>

#include "sim/devices/lan40g/lan40g_internal.h"

namespace sim {

using namespace lan40g;

void AddLan40gFlashRows(std::vector<Register>& rows) {
  AddLan40gReadOnlyRow(rows, "FLASH_STRAPS", kFlashStraps);
  AddLan40gReadOnlyRow(rows, "GLNVM_FLASHID", kFlashId);
  rows.push_back({.name = "FLASH_ENGINE",
                  .offset = kFlashEngine,
                  .width = 4,
                  .reset = kEngineReady,
                  .read_only = 0xF8000000,
                  .read_clears = kEngineReadDone});
  AddLan40gRow(rows, "FLASH_ENGINE_DATA", kFlashEngineData);
  AddLan40gRow(rows, "FLASH_ENGINE_READ", kFlashEngineRead);
}

void Lan40g::AddFlash() {
  state_->fla = std::make_unique<FlaLines>(registers, clock_, kFlashLines, state_->fla_switches);
  registers.OnWrite(kFlashEngine, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    EngineWritten(static_cast<std::uint32_t>(written));
  });
  registers.OnRead(kFlashEngine, [this](RegisterFile&, std::uint32_t) { EngineRead(); });
}

SpiPart& Lan40g::UseFlash(std::uint16_t id, std::uint32_t size, std::span<const std::uint8_t> image) {
  auto part = std::make_unique<SpiPart>(CommonSpiPartRow(id, size));
  part->log.logging = false;
  std::vector<std::uint8_t>& memory = part->memory();
  std::copy_n(image.begin(), std::min(image.size(), memory.size()), memory.begin());
  state_->fla->Attach(part.get(), memory);
  state_->flash = std::move(part);
  ApplyFlash();
  return *state_->flash;
}

// The straps and the ID as the part and the switches make them, and what
// 0xB6108 reads of the timings.
void Lan40g::ApplyFlash() {
  std::uint32_t code = 0;
  if (flash_window_code) {
    code = *flash_window_code & 7u;
  } else if (state_->flash) {
    while (code < 7 && (kFlashWindowUnit << code) < state_->flash->row().size) ++code;
  }
  // No part, no window: the straps show none.
  registers.Set(kFlashStraps, (flash_window && state_->flash ? kFlashWindowOn : 0) |
                                  ((static_cast<std::uint32_t>(flash_window_place) << kFlashPlaceShift) & kFlashPlaceMask) |
                                  code << kFlashCodeShift);
  std::uint32_t id = 0;
  if (state_->flash) {
    const std::array<std::uint8_t, 3>& jedec = state_->flash->row().jedec_id;
    id = std::uint32_t{jedec[1]} << 8 | jedec[0];
  }
  registers.Set(kFlashId, id);
  FlaSwitches& switches = state_->fla_switches;
  switches.grant_after_reads = timings.flash_grant_never ? std::nullopt : std::optional<std::uint32_t>{0};
  switches.erase_ms = timings.flash_erase_ms;
  switches.erase_never = timings.flash_erase_never;
  switches.bit6 = nvm_valid;
}

std::optional<std::uint64_t> Lan40g::flash_window_offset() const {
  const std::uint64_t straps = registers.Value(kFlashStraps);
  if ((straps & kFlashWindowOn) == 0) return std::nullopt;
  return (straps & kFlashPlaceMask) >> kFlashPlaceShift == 1 ? kFlashWindowHigh : kFlashWindowLow;
}

std::uint64_t Lan40g::flash_window_bytes() const {
  return kFlashWindowUnit << ((registers.Value(kFlashStraps) & kFlashCodeMask) >> kFlashCodeShift);
}

std::uint32_t Lan40g::flash_erases() const { return state_->fla->erases(); }

// BAR 0: the registers, but where the window is the part's bytes,
// little-endian, erased past its end; writes there go nowhere.
DeviceAccess Lan40g::FlashWindow(DeviceAccess window) {
  const auto inside = [this](std::uint64_t offset) -> std::optional<std::uint64_t> {
    const std::optional<std::uint64_t> base = flash_window_offset();
    if (!base || offset < *base || offset - *base >= flash_window_bytes()) return std::nullopt;
    return offset - *base;
  };
  const auto bytes = [this](std::uint64_t at, int width) {
    const std::vector<std::uint8_t>* memory = state_->flash ? &state_->flash->memory() : nullptr;
    const std::uint64_t end = flash_window_bytes();
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
      const std::uint64_t byte = at + static_cast<std::uint64_t>(i);
      std::uint8_t read = 0;
      if (byte < end) read = memory != nullptr && byte < memory->size() ? (*memory)[byte] : 0xFF;
      value = value << 8 | read;
    }
    return value;
  };
  window.read = [inside, bytes, read = std::move(window.read)](std::uint64_t offset, int width) {
    const std::optional<std::uint64_t> at = inside(offset);
    return at ? bytes(*at, width) : read(offset, width);
  };
  window.peek = [inside, bytes, peek = std::move(window.peek)](std::uint64_t offset, int width) -> std::uint64_t {
    const std::optional<std::uint64_t> at = inside(offset);
    if (at) return bytes(*at, width);
    return peek ? peek(offset, width) : 0;
  };
  window.write = [inside, write = std::move(window.write)](std::uint64_t offset, std::uint64_t value, int width) {
    if (!inside(offset)) write(offset, value, width);
  };
  return window;
}

// A start while an access runs is not taken; an access ends at once, some
// control reads later, or never. One a reset cleared the busy bit of is gone.
void Lan40g::EngineWritten(std::uint32_t control) {
  if ((control & kEngineStart) == 0) return;
  if (state_->engine && (registers.Value(kFlashEngine) & kEngineBusy) != 0) return;
  const bool write = (control & kEngineWrite) != 0;
  registers.Set(kFlashEngine, (registers.Value(kFlashEngine) & ~std::uint64_t{kEngineReady | kEngineReadDone}) |
                                  kEngineBusy);
  state_->engine = Lan40g::State::EngineAccess{.control = control, .reads_left = timings.flash_engine_reads};
  if (write ? timings.flash_write_never : timings.flash_read_never) return;
  if (timings.flash_engine_reads == 0) EngineDone();
}

void Lan40g::EngineRead() {
  if (!state_->engine || (registers.Value(kFlashEngine) & kEngineBusy) == 0) {
    state_->engine.reset();  // a reset dropped it
    return;
  }
  const bool write = (state_->engine->control & kEngineWrite) != 0;
  if (write ? timings.flash_write_never : timings.flash_read_never) return;
  if (state_->engine->reads_left > 0) {
    --state_->engine->reads_left;
    return;
  }
  EngineDone();
}

void Lan40g::EngineDone() {
  const std::uint32_t control = state_->engine->control;
  state_->engine.reset();
  const std::uint32_t address = control & kEngineAddressMask;
  std::vector<std::uint8_t>* memory = state_->flash ? &state_->flash->memory() : nullptr;
  std::uint64_t status = registers.Value(kFlashEngine) & ~std::uint64_t{kEngineBusy};
  if ((control & kEngineWrite) != 0) {
    if (memory != nullptr && address < memory->size()) {
      (*memory)[address] &= static_cast<std::uint8_t>(registers.Value(kFlashEngineData));
    }
    registers.Set(kFlashEngine, status | kEngineReady);
    return;
  }
  std::uint32_t dword = 0;
  for (int i = 3; i >= 0; --i) {
    const std::uint64_t at = std::uint64_t{address} + static_cast<std::uint64_t>(i);
    dword = dword << 8 | (memory != nullptr && at < memory->size() ? (*memory)[at] : 0xFF);
  }
  registers.Set(kFlashEngineData, dword);
  registers.Set(kFlashEngine, status | kEngineReady | kEngineReadDone);
}

}  // namespace sim
