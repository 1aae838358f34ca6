#include "sim/devices/lan1g/lan1g_chipset_flash.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "sim/devices/lan1g/lan1g_internal.h"

namespace sim {
namespace {

constexpr std::uint32_t kSectorBytes = 4096;
constexpr std::uint32_t kSignatureWord = 0x13;
constexpr std::uint16_t kSignatureBits = 0xC000;
constexpr std::uint16_t kSignatureValid = 0x8000;
constexpr std::uint8_t kFirstChipsetType = 19;
constexpr std::uint8_t kLastChipsetType = 24;

}  // namespace

ChipsetSpiSetup Lan1gChipsetFlashSetup(const Lan1gFlashRegion& region) {
  ChipsetSpiSetup setup;
  setup.page_bytes = kLan1gFlashPageBytes;
  setup.own_region = (region.base_sector & 0x1FFF) | (region.limit_sector & 0x1FFF) << 16;
  setup.erase_block = region.erase_block;
  const std::uint32_t last = std::max(region.base_sector, region.limit_sector);
  setup.image.assign(std::size_t{last + 1} * kSectorBytes, 0xFF);
  if (region.limit_sector < region.base_sector) return setup;
  const std::uint32_t bank_words = (region.limit_sector - region.base_sector + 1) * kSectorBytes / 4;
  const std::uint32_t bank = region.valid_bank == 1 ? 1 : 0;
  const std::size_t start = std::size_t{region.base_sector} * kSectorBytes + std::size_t{bank} * bank_words * 2;
  const std::size_t count = std::min<std::size_t>(region.words.size(), bank_words);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t word = region.words[i];
    if (i == kSignatureWord) {
      word = static_cast<std::uint16_t>((word & ~kSignatureBits) | (region.valid_bank <= 1 ? kSignatureValid : 0));
    }
    setup.image[start + 2 * i] = static_cast<std::uint8_t>(word);
    setup.image[start + 2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  if (count <= kSignatureWord && region.valid_bank <= 1) {
    setup.image[start + 2 * kSignatureWord + 1] = static_cast<std::uint8_t>(kSignatureValid >> 8 | 0x3F);
  }
  return setup;
}

ChipsetSpiController& Lan1g::UseChipsetFlash(ChipsetSpiSetup setup) {
  state_->chipset_flash = std::make_unique<ChipsetSpiController>(clock_, std::move(setup));
  LoadStationAddress();
  return *state_->chipset_flash;
}

// The NVM word as software reads it now: from the bank whose signature is
// valid (bank 0 when neither is), 0xFFFF outside the flash or a region whose
// limit lies below its base.
std::uint16_t Lan1g::ChipsetNvmWord(std::uint32_t index) const {
  const ChipsetSpiSetup& setup = state_->chipset_flash->setup();
  const std::vector<std::uint8_t>& image = state_->chipset_flash->image();
  const std::uint32_t base = setup.own_region & 0x1FFF;
  const std::uint32_t limit = setup.own_region >> 16 & 0x1FFF;
  if (limit < base) return 0xFFFF;
  const std::size_t bank_bytes = std::size_t{limit - base + 1} * kSectorBytes / 2;
  const auto word_at = [&](std::size_t at) -> std::optional<std::uint16_t> {
    if (at + 1 >= image.size()) return std::nullopt;
    return static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
  };
  const std::size_t start = std::size_t{base} * kSectorBytes;
  std::size_t bank = 0;
  for (std::size_t b = 0; b < 2; ++b) {
    const auto signature = word_at(start + b * bank_bytes + 2 * kSignatureWord);
    if (signature && (*signature & kSignatureBits) == kSignatureValid) {
      bank = b;
      break;
    }
  }
  if (std::size_t{index} * 2 >= bank_bytes) return 0xFFFF;
  return word_at(start + bank * bank_bytes + std::size_t{index} * 2).value_or(0xFFFF);
}

void Lan1g::AttachChipsetFlash(PciFunction& function) {
  const auto device_id = static_cast<std::uint16_t>(function.Get(0x02, 2));
  const auto type = static_cast<std::uint8_t>(device_id >> 4);
  if ((device_id & 0xF000) != 0x1000 || type < kFirstChipsetType || type > kLastChipsetType) return;
  if (!state_->chipset_flash) UseChipsetFlash(Lan1gChipsetFlashSetup({}));
  // The BAR reaches whichever controller is fitted now; past its page reads 0.
  DeviceAccess access;
  access.read = [this](std::uint64_t offset, int width) -> std::uint64_t {
    RegisterFile& page = state_->chipset_flash->registers();
    return offset + width <= page.size() ? page.Read(offset, width) : 0;
  };
  access.write = [this](std::uint64_t offset, std::uint64_t value, int width) {
    RegisterFile& page = state_->chipset_flash->registers();
    if (offset + width <= page.size()) page.Write(offset, value, width);
  };
  function.DeclareBar(1, BarKind::kMemory32, kLan1gFlashBarBytes, false, std::move(access));
}

ChipsetSpiController* Lan1g::chipset_flash() { return state_->chipset_flash.get(); }

}  // namespace sim
