// The 10-gigabit controller's flash part: FLA's lines and erase in front of
// it (`blocks/fla_lines.*`), FLOP, and its bytes in the flash window, which
// programs them while EEPROM control enables flash writes.
#include <algorithm>
#include <bit>
#include <functional>
#include <memory>

#include "sim/devices/lan10g/lan10g_internal.h"

namespace sim {

using namespace lan10g;

void Lan10g::AddFlash() {
  state_->fla = std::make_unique<FlaLines>(registers, clock_, kFlaLayout, flash_switches);
  if (personality != Lan10gPersonality::kOrvik) return;
  state_->authenticator = std::make_unique<FirmwareAuthenticator>(
      registers, clock_, AuthenticatorLayout{.offset = kFirmwareUpdate}, &firmware_update,
      [this](std::uint32_t value) { FirmwareUpdated(value); });
}

// Accepted data moves from the free area into the module the code names.
// Pointers and sizes are the shadow RAM's: what does not fit the flash is
// not copied.
void Lan10g::FirmwareUpdated(std::uint32_t value) {
  firmware_update.copied = 0;
  const auto offset_of = [this](std::uint32_t word) -> std::optional<std::uint64_t> {
    const std::uint16_t pointer = NvmWord(word);
    if (pointer == 0xFFFF) return std::nullopt;
    return (pointer & 0x8000) != 0 ? std::uint64_t{pointer & 0x7FFFu} * 0x1000 : pointer;
  };
  struct Code {
    std::uint16_t code;
    std::uint32_t pointer_word;  // 0: the shadow RAM at 0
  };
  constexpr Code kCodes[] = {{0xFF, 0}, {0xFE, 0x05}, {0x01, 0x3A}, {0x05, 0x04}};
  std::optional<std::uint64_t> target;
  for (const Code& row : kCodes) {
    if (row.code != (value & 0xFFFF)) continue;
    target = row.pointer_word == 0 ? std::optional<std::uint64_t>{0} : offset_of(row.pointer_word);
  }
  const std::optional<std::uint64_t> free = offset_of(0x40);
  const std::uint64_t bytes = std::uint64_t{NvmWord(0x41)} * 0x1000;
  const std::span<std::uint8_t> flash = FlashMemory();
  if (!target || !free || *free + bytes > flash.size() || *target + bytes > flash.size()) return;
  const std::vector<std::uint8_t> data(flash.begin() + static_cast<std::ptrdiff_t>(*free),
                                       flash.begin() + static_cast<std::ptrdiff_t>(*free + bytes));
  std::ranges::copy(data, flash.begin() + static_cast<std::ptrdiff_t>(*target));
  firmware_update.copied = static_cast<std::uint32_t>(bytes);
}

std::span<std::uint8_t> Lan10g::FlashMemory() {
  if (state_->flsw_flash) return state_->flsw->memory();
  if (state_->spi_flash) return state_->spi_flash->memory();
  return {};
}

SpiPart& Lan10g::UseSpiFlash(const SpiPartRow& row, std::span<const std::uint8_t> image) {
  state_->spi_flash = std::make_unique<SpiPart>(row);
  state_->spi_flash->log.logging = false;
  std::vector<std::uint8_t>& memory = state_->spi_flash->memory();
  std::copy_n(image.begin(), std::min(image.size(), memory.size()), memory.begin());
  state_->fla->Attach(state_->spi_flash.get(), memory);
  flash_bytes = static_cast<std::uint32_t>(std::bit_ceil(std::max<std::uint32_t>(row.size, 1)));
  return *state_->spi_flash;
}

SpiPart* Lan10g::spi_flash() { return state_->spi_flash.get(); }
std::uint32_t Lan10g::fla_erases() const { return state_->fla->erases(); }

FlswEngine& Lan10g::UseFlswFlash(std::uint32_t size, std::span<const std::uint8_t> image) {
  std::function<void(std::uint32_t, std::uint8_t)> written;
  if (state_->flsw) written = std::move(state_->flsw->written);
  FlswLayout layout = kFlswLayout;
  layout.stores = false;  // a flash: bits only clear
  state_->flsw = std::make_unique<FlswEngine>(size, 0, layout);
  std::copy_n(image.begin(), std::min<std::size_t>(image.size(), size), state_->flsw->memory().begin());
  state_->flsw->written = std::move(written);
  state_->flsw_flash = true;
  flsw_writes = true;
  return *state_->flsw;
}

// The flash's size as the device tells software: the code of the part's
// (or FLSW flash's) size, 64 KB << code; a bare window shows presence only.
void Lan10g::ShowFlashSize() {
  std::optional<std::uint32_t> size;
  if (state_->spi_flash) size = state_->spi_flash->row().size;
  if (state_->flsw_flash) size = state_->flsw->size();
  std::uint32_t code = 0;
  while (size && code < 7 && (std::uint64_t{0x10000} << (code + 1)) <= *size) ++code;
  if (size) flash_switches.size_codes[1] = static_cast<std::uint8_t>(code);
  const bool orvik = personality == Lan10gPersonality::kOrvik;
  if (personality == Lan10gPersonality::kDorran) return;
  std::uint32_t shown = 0;
  if (size) {
    shown = orvik ? code << kFlashSizeShiftOrvik | kFlashWholeOrvik : code << kFlashSizeShift | kFlashWhole;
  } else if (flash_bytes != 0) {
    shown = orvik ? kFlashShownOrvik : kFlashShown;
  }
  registers.Set(orvik ? kFlashPresentOrvik : kFlashPresent, shown);
}

std::optional<DeviceAccess> Lan10g::FlashAccess() {
  if (state_->flash) return state_->flash->Access();
  if (!state_->spi_flash) return std::nullopt;
  DeviceAccess access;
  // Little-endian bytes of the part; past its end the window reads erased.
  access.read = [this](std::uint64_t offset, int width) {
    const std::vector<std::uint8_t>& memory = state_->spi_flash->memory();
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
      const std::uint64_t at = offset + static_cast<std::uint64_t>(i);
      value = value << 8 | (at < memory.size() ? memory[at] : 0xFF);
    }
    return value;
  };
  access.write = [this](std::uint64_t offset, std::uint64_t value, int width) {
    if ((registers.Value(kEepromControl) & kEeFlashWriteMask) != kEeFlashWritesOn) return;
    std::vector<std::uint8_t>& memory = state_->spi_flash->memory();
    for (int i = 0; i < width; ++i) {
      const std::uint64_t at = offset + static_cast<std::uint64_t>(i);
      if (at < memory.size()) memory[at] &= static_cast<std::uint8_t>(value >> (8 * i));
    }
  };
  return access;
}

}  // namespace sim
