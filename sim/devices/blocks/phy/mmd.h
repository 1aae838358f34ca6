// The MMDs of a PHY (clause-45 devices 0-31, 65,536 registers each): what
// their registers hold, starting from a register table's defaults, and the
// address register each device keeps for the data accesses that follow.
// Both roads to them share it: clause-45 frames on the bus, and the
// clause-22 window of registers 13 and 14.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>

namespace sim {

// A register of a table: its value out of reset and the bits a write
// changes (the others read as the value says whatever is written).
struct MmdRegister {
  std::uint8_t device = 0;
  std::uint16_t reg = 0;
  std::uint16_t value = 0;
  std::uint16_t writable = 0xFFFF;
};

class MmdSpace {
 public:
  static constexpr std::uint8_t kDevices = 32;
  static constexpr std::uint8_t kDeviceMask = kDevices - 1;  // five bits in the frame

  // The table must outlive the space; registers it lacks read 0 until
  // written.
  explicit MmdSpace(std::span<const MmdRegister> table = {}) : table_(table) {}

  // Every register back to the table's value, every address register 0.
  void Reset();

  std::uint16_t Peek(std::uint8_t device, std::uint16_t reg) const;
  // The whole value, writable bits or not (a test's set-up).
  void Poke(std::uint8_t device, std::uint16_t reg, std::uint16_t value);
  // As software writes: only the writable bits change.
  void Write(std::uint8_t device, std::uint16_t reg, std::uint16_t value);

  // The device's address register, and the register after it (wrapping).
  std::uint16_t address(std::uint8_t device) const { return address_[device & kDeviceMask]; }
  void SetAddress(std::uint8_t device, std::uint16_t reg) { address_[device & kDeviceMask] = reg; }
  void Step(std::uint8_t device) { ++address_[device & kDeviceMask]; }

 private:
  const MmdRegister* Row(std::uint8_t device, std::uint16_t reg) const;

  std::span<const MmdRegister> table_;
  std::array<std::uint16_t, kDevices> address_{};
  std::map<std::uint32_t, std::uint16_t> written_;  // device << 16 | register
};

}  // namespace sim
