#include "sim/devices/blocks/phy/mmd.h"

namespace sim {
namespace {

std::uint32_t Key(std::uint8_t device, std::uint16_t reg) {
  return static_cast<std::uint32_t>(device & MmdSpace::kDeviceMask) << 16 | reg;
}

}  // namespace

void MmdSpace::Reset() {
  address_ = {};
  written_.clear();
}

const MmdRegister* MmdSpace::Row(std::uint8_t device, std::uint16_t reg) const {
  for (const MmdRegister& row : table_) {
    if (row.device == (device & kDeviceMask) && row.reg == reg) return &row;
  }
  return nullptr;
}

std::uint16_t MmdSpace::Peek(std::uint8_t device, std::uint16_t reg) const {
  const auto found = written_.find(Key(device, reg));
  if (found != written_.end()) return found->second;
  const MmdRegister* row = Row(device, reg);
  return row != nullptr ? row->value : 0;
}

void MmdSpace::Poke(std::uint8_t device, std::uint16_t reg, std::uint16_t value) { written_[Key(device, reg)] = value; }

void MmdSpace::Write(std::uint8_t device, std::uint16_t reg, std::uint16_t value) {
  const MmdRegister* row = Row(device, reg);
  const std::uint16_t writable = row != nullptr ? row->writable : 0xFFFF;
  const std::uint16_t kept = Peek(device, reg);
  Poke(device, reg, static_cast<std::uint16_t>((kept & ~writable) | (value & writable)));
}

}  // namespace sim
