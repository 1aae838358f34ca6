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
    if ((written & kEeFlashCommit) != 0 && !state_->shadow.updating()) StartFlashUpdate();
    std::uint64_t value = (file.Value(offset) & ~std::uint64_t{kDeviceBits | kEeGrant}) | FennickEepromBits();
    if ((value & kEeRequest) != 0) value |= kEeGrant;
    file.Set(offset, value);
  });
  registers.OnRead(kEepromControl, [this](RegisterFile& file, std::uint32_t offset) {
    file.Set(offset, (file.Value(offset) & ~std::uint64_t{kDeviceBits}) | FennickEepromBits());
  });

  // The write register: the word reaches the shadow RAM when done reads set
  // again (without flash it goes nowhere).
  state_->eeprom_write.emplace(NvmWordRegister::Writes(
      registers, kShadowRamWrite, {.after_reads = &eeprom_write_after_reads, .never = &eeprom_write_never_done},
      [this](std::uint32_t address, std::uint16_t word) {
        if (!has_flash()) return;
        state_->shadow.SetWord(address, word);
        ++nvm_writes;
      }));
  state_->eeprom_write->Hook();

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
  const auto words = has_flash() ? state_->shadow.size() : kInvmShadowWords;
  std::uint32_t size = 0;  // the shadow RAM holds 1 << (size + 6) words
  while (size < 15 && (std::uint64_t{1} << (size + 7)) <= words) ++size;
  std::uint32_t bits = size << kSizeShift;
  if (has_flash()) bits |= kEeFlashDetected;
  if (!state_->shadow.updating() && !(state_->fennick_flash && state_->fennick_flash->eeprom_dump_failed)) {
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
