// The integrated-NVM family's NVM (personality kFennick): a shadow RAM that
// software reads through the read register 0x14 and writes through
// 0x12018, loaded from the flash when one is fitted (and committed to it
// by a flash update, EEPROM control bit 23, done in bit 26), otherwise
// holding the words the iNVM's records name, which writes do not change.
// EEPROM control shows the flash (bit 19) and the shadow RAM's size in bits
// 11-14: the flash's words, or the 128 an iNVM record can name. The iNVM
// itself is an OTP that software can program and lock.
#include <cstdint>
#include <memory>

#include "sim/devices/lan1g/lan1g_internal.h"

namespace sim {
namespace {

using namespace lan1g;

constexpr std::uint32_t kSizeShift = 11;
constexpr std::uint32_t kInvmShadowWords = 128;
// The EEPROM control bits the device owns on this family.
constexpr std::uint32_t kDeviceBits =
    kEeSizeField | kEeFlashDetected | kEeFlashCommit | kEeFlashCommitDone | kEeActiveBank;

// iNVM records: bits 2:0 the type; a word record has the word address in
// bits 15:9 and its value in bits 31:16.
constexpr std::uint32_t kRecordType = 0x7;
constexpr std::uint32_t kRecordEnd = 0;
constexpr std::uint32_t kRecordWord = 1;
constexpr std::uint32_t kRecordRegister = 2;  // two dwords
constexpr std::uint32_t kRecordKey = 4;       // nine dwords

}  // namespace

void Lan1g::AddFennick() {
  // Software's request is granted at once; the flash update starts on bit
  // 23 and the device's bits read as the device has them.
  registers.OnWrite(kEepromControl, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    // The update (the same as the other families' on bit 19) clears that bit
    // when it ends; the device's bits below are put back at every access.
    if ((written & kEeFlashCommit) != 0 && !state_->flash_updating) StartFlashUpdate();
    std::uint64_t value = (file.Value(offset) & ~std::uint64_t{kDeviceBits | kEeGrant}) | FennickEepromBits();
    if ((value & kEeRequest) != 0) value |= kEeGrant;
    file.Set(offset, value);
  });
  registers.OnRead(kEepromControl, [this](RegisterFile& file, std::uint32_t offset) {
    file.Set(offset, (file.Value(offset) & ~std::uint64_t{kDeviceBits}) | FennickEepromBits());
  });

  // The write register: a start clears done; the word reaches the shadow
  // RAM when done reads set again (without flash it goes nowhere).
  registers.OnWrite(kShadowRamWrite, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    if ((written & kEeWriteStart) == 0) return;
    file.ClearBits(offset, kEeWriteDone);
    state_->eeprom_write_left = eeprom_write_after_reads + 1;
  });
  registers.OnRead(kShadowRamWrite, [this](RegisterFile& file, std::uint32_t offset) {
    if (state_->eeprom_write_left == 0 || eeprom_write_never_done) return;
    if (--state_->eeprom_write_left != 0) return;
    const auto value = static_cast<std::uint32_t>(file.Value(offset));
    if (has_flash()) {
      state_->flash_copy[((value >> 2) & 0x3FFF) % state_->flash_copy.size()] = static_cast<std::uint16_t>(value >> 16);
      ++nvm_writes;
    }
    file.SetBits(offset, kEeWriteDone);
  });

  // The iNVM's dwords are the OTP's units, two to a lock bit.
  const OtpLayout layout{.data = kInvm,
                         .units = kInvmDwords,
                         .locks = kOtpLocks,
                         .lock_units = kInvmDwords / kOtpLockBits,
                         .control = kOtpControl,
                         .protection = kOtpProtection,
                         .unlock = kOtpUnlock};
  state_->otp = std::make_unique<OtpController>(
      registers, layout, [this](std::uint32_t unit) { return invm ? (*invm)[unit] : 0u; },
      [this](std::uint32_t unit, std::uint32_t bits) {
        if (!invm) invm.emplace().fill(0);
        (*invm)[unit] |= bits;
      });
}

std::uint32_t Lan1g::FennickEepromBits() const {
  const auto words = has_flash() ? static_cast<std::uint32_t>(state_->flash.size()) : kInvmShadowWords;
  std::uint32_t size = 0;  // the shadow RAM holds 1 << (size + 6) words
  while (size < 15 && (std::uint64_t{1} << (size + 7)) <= words) ++size;
  std::uint32_t bits = size << kSizeShift;
  if (has_flash()) bits |= kEeFlashDetected;
  if (!state_->flash_updating && !(state_->fennick_flash && state_->fennick_flash->eeprom_dump_failed)) {
    bits |= kEeFlashCommitDone;
  }
  if (state_->fennick_flash && state_->fennick_flash->second_bank) bits |= kEeActiveBank;
  return bits;
}

// The first word record for `index` before the list ends; unnamed words
// read erased.
std::uint16_t Lan1g::InvmWord(std::uint32_t index) const {
  if (!invm) return 0xFFFF;
  std::uint32_t i = 0;
  while (i < kInvmDwords) {
    const std::uint32_t dword = (*invm)[i];
    const std::uint32_t type = dword & kRecordType;
    if (type == kRecordEnd) break;
    if (type == kRecordWord && ((dword >> 9) & 0x7F) == index) return static_cast<std::uint16_t>(dword >> 16);
    i += type == kRecordRegister ? 2 : type == kRecordKey ? 9 : 1;
  }
  return 0xFFFF;
}

OtpController* Lan1g::otp() { return state_->otp.get(); }

}  // namespace sim
