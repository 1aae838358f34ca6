// The later controllers' EEPROM control bits around a serial part (present
// and valid, the programmed address width, the dunvick family's lock of the
// size word) and the manageability firmware's NVM patch that writes a locked
// size word.
#include "sim/devices/lan1g/lan1g_internal.h"

namespace sim {

using namespace lan1g;

namespace {
constexpr std::uint32_t kLockingTypes[] = {13, 14};  // dunvick, dunvick_2
constexpr std::uint32_t kPatchSource = 0x3F;
}  // namespace

bool Lan1g::EepromValid() const { return eeprom_valid.value_or(state_->nvm != nullptr || has_flash()); }

// The families whose software reads the bit for a serial part; the chipset
// and fennick families use EEPROM control bit 8 for their own.
void Lan1g::ShowEepromValid() {
  if (personality != Lan1gPersonality::kGeneric && personality != Lan1gPersonality::kDunvick &&
      personality != Lan1gPersonality::kPrattonlan) {
    return;
  }
  if (EepromValid()) {
    registers.SetBits(kEepromControl, kEePresent);
  } else {
    registers.ClearBits(kEepromControl, kEePresent);
  }
}

bool Lan1g::WordLocked(std::uint32_t word) const {
  bool locking = false;
  for (std::uint32_t type : kLockingTypes) locking = locking || state_->mac_type == type;
  return locking && word == kLockableWord && (registers.Value(kEepromControl) & kEePresent) != 0;
}

bool Lan1g::WidthProgrammable() const {
  return (personality == Lan1gPersonality::kDunvick || personality == Lan1gPersonality::kPrattonlan) && state_->nvm &&
         !has_flash();
}

// One width bit written takes; both or neither leave the width as it was.
void Lan1g::ProgramEepromWidth(std::uint64_t written) {
  if (!WidthProgrammable()) return;
  const std::uint64_t width = written & kEeFlash;
  if (width == kEeWidth8 || width == kEeWidth16) eeprom_width = static_cast<std::uint32_t>(width);
  registers.Set(kEepromControl, (registers.Value(kEepromControl) & ~std::uint64_t{kEeFlash}) | eeprom_width);
}

// A serial part fitted: its own width, and the lock where the family has it.
void Lan1g::FitSerial() {
  eeprom_width = state_->nvm_address_bits == 16 ? kEeWidth16 : kEeWidth8;
  state_->nvm->locked = [this](std::uint32_t word) { return WordLocked(word); };
}

void Lan1g::AddPatchAgent() {
  registers.AlsoOnWrite(kHostControl, [this](RegisterFile& file, std::uint32_t, std::uint64_t written) {
    const std::uint64_t asked = kHostFirmwareReset | kHostFirmwareResetGo;
    if ((written & asked) != asked || (file.Value(kSemaphore) & kSemaphorePatch) == 0) return;
    StartPatch();
  });
}

void Lan1g::StartPatch() {
  if (state_->patch_event) return;  // one patch at a time
  firmware.firmware_semaphore |= kFirmwarePatchHeld;
  registers.SetBits(kFirmwareSemaphore, kFirmwarePatchHeld);
  if (!firmware.patch_hold_ms) return;
  state_->patch_event = clock_.At(clock_.Now() + *firmware.patch_hold_ms * kMillisecond, [this] {
    state_->patch_event.reset();
    if (has_flash()) {
      state_->shadow.SetWord(kLockableWord, state_->shadow.Word(kPatchSource));
    } else if (state_->nvm) {
      state_->nvm->SetWord(kLockableWord, state_->nvm->Word(kPatchSource));  // firmware is not held by the lock
    }
    ++patches_applied;
    firmware.firmware_semaphore &= ~kFirmwarePatchHeld;
    registers.ClearBits(kFirmwareSemaphore, kFirmwarePatchHeld);
  });
}

}  // namespace sim
