#include "sim/devices/lan1g/lan1g_flash.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <span>

#include "sim/devices/lan1g/lan1g_internal.h"

namespace sim {
namespace {

using namespace lan1g_flash;

constexpr std::uint64_t kSmallestBar = 0x8000;  // holds the parallel command address 0x5555

}  // namespace

SpiPartRow Lan1gSpiFlashRow(std::uint16_t id, std::uint32_t size) { return CommonSpiPartRow(id, size); }

ParallelPartRow Lan1gParallelFlashRow(std::uint16_t id, std::uint32_t size) { return CommonParallelPartRow(id, size); }

ParallelPart& Lan1g::UseParallelFlash(const ParallelPartRow& row) {
  if (state_->fla) state_->fla->Attach(nullptr, {});
  state_->spi_flash.reset();
  state_->parallel_flash = std::make_unique<ParallelPart>(row);
  state_->parallel_flash->log.logging = false;
  return *state_->parallel_flash;
}

SpiPart& Lan1g::UseSpiFlash(const SpiPartRow& row) {
  state_->parallel_flash.reset();
  state_->spi_flash = std::make_unique<SpiPart>(row);
  state_->spi_flash->log.logging = false;
  AttachFla();
  return *state_->spi_flash;
}

Lan1gFlashPlace Lan1g::flash_place() const {
  if (flash_switches.place) return *flash_switches.place;
  if (state_->mac_type >= 27 && state_->mac_type <= 31) return Lan1gFlashPlace::kRegisterWindow;
  if (state_->mac_type == 16 || state_->mac_type == 17 || state_->mac_type == 25 || state_->mac_type == 26 ||
      state_->mac_type == 32) {
    return Lan1gFlashPlace::kBar4;
  }
  return Lan1gFlashPlace::kBar1;
}

std::uint64_t Lan1g::FlashWindowBytes() const {
  const std::uint64_t size = state_->parallel_flash ? state_->parallel_flash->row().size
                             : state_->spi_flash    ? state_->spi_flash->row().size
                                                    : 0;
  return std::max(std::bit_ceil(std::max<std::uint64_t>(size, 1)), kSmallestBar);
}

// Little-endian bytes of the part; past its end the window reads erased.
std::uint64_t Lan1g::ReadFlashWindow(std::uint64_t offset, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    const std::uint64_t at = offset + static_cast<std::uint64_t>(i);
    std::uint8_t byte = 0xFF;
    if (state_->parallel_flash && at < state_->parallel_flash->row().size) {
      byte = state_->parallel_flash->Read(static_cast<std::uint32_t>(at));
    }
    if (state_->spi_flash && at < state_->spi_flash->memory().size()) byte = state_->spi_flash->memory()[at];
    value = value << 8 | byte;
  }
  return value;
}

// A parallel part takes each byte as a bus cycle; an SPI part behind the
// window programs the bytes (clearing bits only) while EEPROM control
// enables flash writes.
void Lan1g::WriteFlashWindow(std::uint64_t offset, std::uint64_t value, int width) {
  if (flash_switches.writes_ignored) return;
  const bool enabled = (registers.Value(lan1g::kEepromControl) & kWriteEnableMask) == kWritesEnabled;
  for (int i = 0; i < width; ++i) {
    const std::uint64_t at = offset + static_cast<std::uint64_t>(i);
    const auto byte = static_cast<std::uint8_t>(value >> (8 * i));
    if (state_->parallel_flash && at < state_->parallel_flash->row().size) {
      state_->parallel_flash->Write(static_cast<std::uint32_t>(at), byte);
    }
    if (state_->spi_flash && enabled && at < state_->spi_flash->memory().size()) {
      state_->spi_flash->memory()[at] &= byte;
    }
  }
}

// FLA (`blocks/fla_lines.*`) in front of the SPI part; the presence bits
// and the lines of MAC type 4.
void Lan1g::AddFlashLines() {
  state_->fla = std::make_unique<FlaLines>(registers, clock_, kFlaLayout, flash_switches);
  AttachFla();
  // Where the flash sits in the register window, the presence bits say so.
  const auto presence = [this](RegisterFile& file, std::uint32_t offset) {
    const bool shown = FlashFitted() && flash_place() == Lan1gFlashPlace::kRegisterWindow;
    file.Set(offset, shown ? kPresenceBit : 0);
  };
  registers.OnRead(kTrevantPresence, presence);
  registers.OnRead(kPresence, presence);
  registers.AlsoOnWrite(lan1g::kControl, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    state_->lomrey_flash_data = (written & kLomreyDataIn) != 0;
    DriveLomreyFlashLines();
  });
  registers.AlsoOnWrite(lan1g::kExtendedControl,
                        [this](RegisterFile&, std::uint32_t, std::uint64_t) { DriveLomreyFlashLines(); });
}

bool Lan1g::LomreyFlashLines() const {
  return state_->spi_flash && state_->mac_type == 4 && (registers.Value(lan1g::kExtendedControl) & kLomreyEnable) != 0;
}

void Lan1g::DriveLomreyFlashLines() {
  if (!LomreyFlashLines()) return;
  const std::uint64_t extended = registers.Value(lan1g::kExtendedControl);
  state_->spi_flash->SetLines((extended & kLomreySelect) != 0, (extended & kLomreyClock) != 0,
                              state_->lomrey_flash_data);
}

void Lan1g::ShowLomreyFlashData(RegisterFile& file, std::uint32_t offset) {
  if (!LomreyFlashLines()) return;
  const std::uint64_t value = file.Value(offset);
  file.Set(offset, state_->spi_flash->DataOut() ? value | kLomreyDataOut : value & ~std::uint64_t{kLomreyDataOut});
}

void Lan1g::AttachFlash(PciFunction& function) {
  const Lan1gFlashPlace place = flash_place();
  if (!FlashFitted() || place == Lan1gFlashPlace::kRegisterWindow) return;
  DeviceAccess access;
  access.read = [this](std::uint64_t offset, int width) { return ReadFlashWindow(offset, width); };
  access.write = [this](std::uint64_t offset, std::uint64_t value, int width) {
    WriteFlashWindow(offset, value, width);
  };
  function.DeclareBar(place == Lan1gFlashPlace::kBar1 ? 1 : 4, BarKind::kMemory32, FlashWindowBytes(), false,
                      std::move(access));
}

ParallelPart* Lan1g::parallel_flash() { return state_->parallel_flash.get(); }
SpiPart* Lan1g::spi_flash() { return state_->spi_flash.get(); }
void Lan1g::AttachFla() {
  if (!state_->fla) return;
  SpiPart* part = state_->spi_flash.get();
  state_->fla->Attach(part, part != nullptr ? std::span(part->memory()) : std::span<std::uint8_t>{});
}

std::uint32_t Lan1g::fla_erases() const { return state_->fla ? state_->fla->erases() : 0; }
bool Lan1g::FlashFitted() const { return state_->parallel_flash || state_->spi_flash; }

}  // namespace sim
