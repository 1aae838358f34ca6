// The chipset family's receive addresses shared with its firmware
// (personality kChipset): type 23 shares addresses 1-4 at 0x5438, type 24
// addresses 1-11 at 0x5408. FWSM bits 7-9 say how many firmware leaves to
// software: 0 all of them, 1 none, n the first n. A write to an address
// firmware holds does not take: the address keeps what it had.
#include <array>
#include <cstdint>
#include <memory>

#include "sim/devices/lan1g/lan1g_internal.h"

namespace sim {
namespace {

using namespace lan1g;

constexpr std::uint8_t kStrell2Type = 23;
constexpr std::uint8_t kYorvelType = 24;
constexpr std::uint32_t kSharedStrell2 = 0x5438;
constexpr std::uint32_t kSharedYorvel = 0x5408;
constexpr std::uint32_t kSharedStrell2Count = 4;
constexpr std::uint32_t kSharedYorvelCount = 11;
constexpr std::uint32_t kLockMask = 0x380;
constexpr std::uint32_t kLockShift = 7;

bool SoftwareMayWrite(std::uint32_t fwsm, std::uint32_t shared) {
  const std::uint32_t locks = (fwsm & kLockMask) >> kLockShift;
  return locks == 0 || (locks != 1 && shared < locks);
}

}  // namespace

void Lan1g::AddChipsetMac() {
  std::uint32_t base = 0;
  std::uint32_t count = 0;
  if (state_->mac_type == kStrell2Type) {
    base = kSharedStrell2;
    count = kSharedStrell2Count;
  } else if (state_->mac_type == kYorvelType) {
    base = kSharedYorvel;
    count = kSharedYorvelCount;
  } else {
    return;
  }
  // What each shared register held when software last wrote it successfully.
  auto kept = std::make_shared<std::array<std::uint32_t, 2 * kSharedYorvelCount>>();
  for (std::uint32_t word = 0; word < 2 * count; ++word) {
    const std::uint32_t offset = base + 4 * word;
    registers.OnWrite(offset, [kept, word, shared = word / 2](RegisterFile& file, std::uint32_t at, std::uint64_t) {
      if (SoftwareMayWrite(static_cast<std::uint32_t>(file.Value(kFirmwareSemaphore)), shared)) {
        (*kept)[word] = static_cast<std::uint32_t>(file.Value(at));
      } else {
        file.Set(at, (*kept)[word]);
      }
    });
  }
}

}  // namespace sim
