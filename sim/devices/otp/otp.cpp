#include "sim/devices/otp/otp.h"

#include <cstdio>

namespace sim {
namespace {

std::string Hex(const char* what, std::uint32_t offset) {
  char text[48];
  std::snprintf(text, sizeof(text), "%s 0x%02X", what, offset);
  return text;
}

}  // namespace

Otp::Otp(std::uint32_t bytes, std::uint32_t lock_block)
    : bytes_(bytes, 0), locks_(lock_block == 0 ? 0 : bytes / lock_block, 0), lock_block_(lock_block) {}

bool Otp::Read32(std::uint32_t offset, std::uint32_t* value) {
  log.push_back(Hex("read", offset));
  if (!available || offset % 4 != 0 || offset + 4 > size()) return false;
  *value = static_cast<std::uint32_t>(bytes_[offset] | bytes_[offset + 1] << 8 | bytes_[offset + 2] << 16 |
                                      static_cast<std::uint32_t>(bytes_[offset + 3]) << 24);
  return true;
}

bool Otp::Write32(std::uint32_t offset, std::uint32_t value) {
  char text[48];
  std::snprintf(text, sizeof(text), "write 0x%02X=0x%08X", offset, value);
  log.emplace_back(text);
  if (!available || offset % 4 != 0 || offset + 4 > size()) return false;
  if (lock_block_ != 0 && locks_[offset / lock_block_] != 0) return false;
  for (std::uint32_t i = 0; i < 4; ++i) bytes_[offset + i] |= static_cast<std::uint8_t>(value >> (8 * i));
  return true;
}

bool Otp::ReadLock(std::uint32_t offset, std::uint8_t* bit) {
  log.push_back(Hex("read lock", offset));
  if (!available || lock_block_ == 0 || offset / lock_block_ >= locks_.size()) return false;
  *bit = locks_[offset / lock_block_];
  return true;
}

bool Otp::WriteLock(std::uint32_t offset, std::uint8_t bit) {
  log.push_back(Hex(bit != 0 ? "lock" : "unlock", offset));
  if (!available || lock_block_ == 0 || offset / lock_block_ >= locks_.size()) return false;
  std::uint8_t& lock = locks_[offset / lock_block_];
  if (lock != 0 && bit == 0) return false;
  lock = bit != 0 ? 1 : lock;
  return true;
}

}  // namespace sim
