#include "sim/devices/lan1g/lan1g_sorrel.h"

#include <algorithm>
#include <bit>

#include "sim/devices/lan1g/lan1g_internal.h"

namespace sim {
namespace {

using namespace lan1g;

constexpr Lan1gProtectedPart kParts[] = {
    {.id = 0x1F86, .chip_erase = 0x62, .sector_erase = 0x00, .sector_bytes = 0},
    {.id = 0xBF86, .chip_erase = 0x60, .sector_erase = 0x20, .sector_bytes = 4096},
    {.id = 0x9D86, .chip_erase = 0xC7, .sector_erase = 0xD7, .sector_bytes = 4096},
    {.id = 0x2086, .chip_erase = 0x00, .sector_erase = 0xDB, .sector_bytes = 256},
};

constexpr std::uint32_t kFlashWriteBits = 0x30;  // EEPROM control bits 5:4
constexpr std::uint32_t kFlashWritesOn = 0x20;
constexpr std::uint32_t kSmallSectors = 1u << 16;  // FLOP
constexpr std::uint32_t kSectorOpcodeWord = 0x11;
constexpr std::uint32_t kSectorSizeWord = 0x12;
constexpr std::uint32_t kChipOpcodeWord = 0x4A;
constexpr std::uint8_t kFirstSorrelType = 15;
constexpr std::uint8_t kLastSorrelType = 17;

}  // namespace

const Lan1gProtectedPart* FindLan1gProtectedPart(std::uint16_t id) {
  for (const Lan1gProtectedPart& part : kParts) {
    if (part.id == id) return &part;
  }
  return nullptr;
}

Lan1gProtectedFlash& Lan1g::UseProtectedFlash(const Lan1gProtectedPart& part, std::uint32_t size) {
  if (!has_flash()) UseFlash(std::vector<std::uint16_t>(2048, 0xFFFF));
  state_->protected_flash = std::make_unique<Lan1gProtectedFlash>();
  state_->protected_flash->part = part;
  state_->protected_flash->bytes.assign(
      std::max<std::uint32_t>(size, 2 * static_cast<std::uint32_t>(state_->shadow.flash.size())), 0xFF);
  for (std::size_t i = 0; i < state_->shadow.flash.size(); ++i) {
    state_->protected_flash->bytes[2 * i] = static_cast<std::uint8_t>(state_->shadow.flash[i]);
    state_->protected_flash->bytes[2 * i + 1] = static_cast<std::uint8_t>(state_->shadow.flash[i] >> 8);
  }
  LoadProtectedFlop();
  Apply();
  // FLOP is the software's on this flash (elsewhere the firmware's state).
  registers.OnWrite(kFlashState, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    state_->protected_flash->flop = static_cast<std::uint32_t>(written);
    file.Set(offset, written);
  });
  registers.OnRead(kFlashState, [this](RegisterFile& file, std::uint32_t offset) {
    file.Set(offset, state_->protected_flash->flop);
  });
  return *state_->protected_flash;
}

void Lan1g::LoadProtectedFlop() {
  const std::uint16_t sector = NvmWord(kSectorOpcodeWord);
  const std::uint16_t size = NvmWord(kSectorSizeWord);
  const std::uint16_t chip = NvmWord(kChipOpcodeWord);
  state_->protected_flash->flop =
      ((chip >> 5) & 1u) << 18 | ((size >> 2) & 1u) << 16 | (sector & 0xFF00u) | (chip >> 8);
  registers.Set(lan1g::kFlashState, state_->protected_flash->flop);
}

// The update has put the shadow RAM's words into `state_->shadow.flash`; the part takes
// them, erased first only when FLOP fits it, and `state_->shadow.flash` is what it holds.
void Lan1g::CommitProtectedFlash() {
  Lan1gProtectedFlash& flash = *state_->protected_flash;
  ++flash.commits;
  const Lan1gProtectedPart& part = flash.part;
  const bool small = (flash.flop & kSmallSectors) != 0;
  const bool fits = part.sector_erase != 0 && part.sector_bytes != 0 &&
                    ((flash.flop >> 8) & 0xFF) == part.sector_erase && small == (part.sector_bytes == 4096);
  const std::size_t nvm_bytes = std::min(2 * state_->shadow.flash.size(), flash.bytes.size());
  if (fits) {
    ++flash.erasing_commits;
    const std::size_t end = std::min((nvm_bytes + part.sector_bytes - 1) / part.sector_bytes * part.sector_bytes,
                                     flash.bytes.size());
    std::fill_n(flash.bytes.begin(), end, std::uint8_t{0xFF});
  }
  for (std::size_t i = 0; 2 * i + 1 < nvm_bytes; ++i) {
    flash.bytes[2 * i] &= static_cast<std::uint8_t>(state_->shadow.flash[i]);
    flash.bytes[2 * i + 1] &= static_cast<std::uint8_t>(state_->shadow.flash[i] >> 8);
    state_->shadow.flash[i] = static_cast<std::uint16_t>(flash.bytes[2 * i] | flash.bytes[2 * i + 1] << 8);
  }
}

void Lan1g::AttachProtectedFlash(PciFunction& function) {
  if (!state_->protected_flash || state_->mac_type < kFirstSorrelType || state_->mac_type > kLastSorrelType) return;
  const std::uint64_t size = std::bit_ceil(std::max<std::uint64_t>(state_->protected_flash->bytes.size(), 0x1000));
  DeviceAccess access;
  access.read = [this](std::uint64_t offset, int width) -> std::uint64_t {
    const std::vector<std::uint8_t>& bytes = state_->protected_flash->bytes;
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
      const std::uint64_t at = offset + i;
      value = value << 8 | (at < bytes.size() ? bytes[at] : 0xFF);
    }
    return value;
  };
  access.write = [this](std::uint64_t offset, std::uint64_t value, int width) {
    Lan1gProtectedFlash& flash = *state_->protected_flash;
    if ((registers.Value(kEepromControl) & kFlashWriteBits) != kFlashWritesOn) {
      ++flash.refused_writes;
      return;
    }
    for (int i = 0; i < width; ++i) {
      const std::uint64_t at = offset + i;
      if (at >= flash.bytes.size()) continue;
      flash.bytes[at] &= static_cast<std::uint8_t>(value >> (8 * i));
      if (at / 2 < state_->shadow.flash.size()) {
        state_->shadow.flash[at / 2] = static_cast<std::uint16_t>(flash.bytes[at & ~1ull] | flash.bytes[at | 1] << 8);
      }
    }
  };
  function.DeclareBar(state_->mac_type == kFirstSorrelType ? 1 : 4, BarKind::kMemory32, size, false, std::move(access));
}

Lan1gProtectedFlash* Lan1g::protected_flash() { return state_->protected_flash.get(); }

}  // namespace sim
