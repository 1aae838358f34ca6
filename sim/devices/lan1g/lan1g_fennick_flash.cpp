// The fennick controller's external flash: one memory reached two ways.
// The FLSW engine owns it; while software selects the part on the
// bit-banged lines the part works on a copy, which goes back into the
// engine when the select ends.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "sim/devices/lan1g/lan1g_internal.h"

namespace sim {
namespace {

using namespace lan1g;

constexpr std::uint32_t kLineClock = 0x1;
constexpr std::uint32_t kLineSelect = 0x2;
constexpr std::uint32_t kLineDataIn = 0x4;   // towards the part
constexpr std::uint32_t kLineDataOut = 0x8;  // from the part
constexpr std::uint32_t kLineRequest = 0x10;
constexpr std::uint32_t kLineGrant = 0x20;
constexpr std::uint32_t kProtectedBit = 0x40;  // FLA
constexpr std::uint32_t kSizeShift = 17;        // FLA bits 19:17: 64 KB << n
constexpr std::uint32_t kPresent = 0x100;  // 0x5BFC bit 8
constexpr std::uint32_t kFirmwarePointerWord = 0x10;
constexpr std::uint32_t kFreeAreaPointerWord = 0x40;

// The largest n up to 7 with 64 KB << n no larger than `size` (0 below
// 128 KB); in closed form, as software reads FLA before every flash byte.
std::uint32_t SizeField(std::uint32_t size) {
  const int log2 = std::bit_width(size) - 1;
  return static_cast<std::uint32_t>(std::clamp(log2 - 16, 0, 7));
}

}  // namespace

SpiPartRow Lan1gFennickFlashPartRow(const Lan1gFennickFlashSetup& setup) {
  SpiPartRow row = Lan1gSpiFlashRow(0, setup.size);
  row.jedec_id = setup.jedec_id;
  return row;
}

Lan1gFennickFlash::Lan1gFennickFlash(const Lan1gFennickFlashSetup& s, Lan1gFennickFlashStorage storage)
    : setup(s),
      engine(s.size, s.busy_reads, kFlswGigabitLayout, std::move(storage.engine), storage.blank),
      part(Lan1gFennickFlashPartRow(s), 0, std::move(storage.part), storage.blank) {}

Lan1gFennickFlash& Lan1g::UseFennickFlash(const Lan1gFennickFlashSetup& setup) { return UseFennickFlash(setup, {}); }

Lan1gFennickFlash& Lan1g::UseFennickFlash(const Lan1gFennickFlashSetup& setup, Lan1gFennickFlashStorage&& storage) {
  state_->fennick_flash = std::make_unique<Lan1gFennickFlash>(setup, std::move(storage));
  if (state_->authenticator) state_->authenticator->Use(state_->fennick_flash.get());
  return *state_->fennick_flash;
}

void Lan1g::AddFennickFlash() {
  registers.OnRead(kFlashAccess, [this](RegisterFile& file, std::uint32_t offset) {
    if (!state_->fennick_flash) return;
    const Lan1gFennickFlashSetup& setup = state_->fennick_flash->setup;
    std::uint64_t value = file.Value(offset) & ~std::uint64_t{0x000E0040};
    value |= SizeField(setup.size) << kSizeShift;
    if (setup.protect) value |= kProtectedBit;
    file.Set(offset, value);
  });
  registers.OnRead(kFlashId, [this](RegisterFile& file, std::uint32_t offset) {
    if (!state_->fennick_flash) {
      file.Set(offset, 0xFFFFFFFF);
      return;
    }
    const auto& id = state_->fennick_flash->setup.jedec_id;
    file.Set(offset, 0x01u | std::uint32_t{id[0]} << 8 | std::uint32_t{id[1]} << 16 | std::uint32_t{id[2]} << 24);
  });
  registers.OnRead(kFlashPresence, [this](RegisterFile& file, std::uint32_t offset) {
    file.Set(offset, state_->fennick_flash ? kPresent : 0);
  });

  registers.OnWrite(kFlswControl, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    if (state_->fennick_flash) state_->fennick_flash->engine.WriteControl(static_cast<std::uint32_t>(written));
  });
  registers.OnRead(kFlswControl, [this](RegisterFile& file, std::uint32_t offset) {
    file.Set(offset, state_->fennick_flash ? state_->fennick_flash->engine.ReadControl() : 0);
  });
  registers.OnWrite(kFlswData, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    if (state_->fennick_flash) state_->fennick_flash->engine.WriteData(static_cast<std::uint32_t>(written));
  });
  registers.OnRead(kFlswData, [this](RegisterFile& file, std::uint32_t offset) {
    file.Set(offset, state_->fennick_flash ? state_->fennick_flash->engine.ReadData() : 0);
  });
  registers.OnWrite(kFlswCount, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    if (state_->fennick_flash) state_->fennick_flash->engine.WriteCount(static_cast<std::uint32_t>(written));
  });
  registers.OnRead(kFlswCount, [this](RegisterFile& file, std::uint32_t offset) {
    file.Set(offset, state_->fennick_flash ? state_->fennick_flash->engine.ReadCount() : 0);
  });

  registers.OnWrite(kFlashLines, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t) {
    FennickLinesWritten(static_cast<std::uint32_t>(file.Value(offset)));
  });
  registers.OnRead(kFlashLines, [this](RegisterFile& file, std::uint32_t offset) {
    std::uint64_t value = file.Value(offset) & ~std::uint64_t{kLineDataOut | kLineGrant};
    if ((value & kLineRequest) != 0) value |= kLineGrant;
    if (state_->fennick_flash && state_->fennick_flash->part.DataOut()) value |= kLineDataOut;
    file.Set(offset, value);
  });

  // An accepted image runs from where software put it: the free area
  // becomes the firmware.
  state_->authenticator = std::make_unique<FirmwareAuthenticator>(
      registers, clock_, AuthenticatorLayout{.offset = kFirmwareUpdate}, nullptr, [this](std::uint32_t) {
        if (state_->shadow.words.size() > kFreeAreaPointerWord) {
          state_->shadow.words[kFirmwarePointerWord] = state_->shadow.words[kFreeAreaPointerWord];
        }
      });
}

// Select low selects the part. The part takes the engine's memory when it
// is selected and gives it back when it is let go.
void Lan1g::FennickLinesWritten(std::uint32_t value) {
  if (!state_->fennick_flash) return;
  Lan1gFennickFlash& flash = *state_->fennick_flash;
  const bool was_selected = flash.part.selected();
  const bool select = (value & kLineSelect) == 0;
  if (select && !was_selected) {
    flash.part.memory() = flash.engine.memory();
    ++flash.lines_cycles;
  }
  flash.part.SetLines((value & kLineSelect) != 0, (value & kLineClock) != 0, (value & kLineDataIn) != 0);
  if (was_selected && !flash.part.selected()) flash.engine.memory() = flash.part.memory();
  flash.lines = value;
}

Lan1gFennickFlash* Lan1g::fennick_flash() { return state_->fennick_flash.get(); }

}  // namespace sim
