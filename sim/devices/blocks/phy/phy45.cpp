#include "sim/devices/blocks/phy/phy45.h"

namespace sim {

Phy45::Phy45(const Phy45Kind& kind, std::uint32_t id) : kind_(kind), id_(id), mmds_(kind.registers) {}

bool Phy45::Has(std::uint8_t device) const { return device < MmdSpace::kDevices && (kind_.devices >> device & 1) != 0; }

std::uint16_t Phy45::Peek(std::uint8_t device, std::uint16_t reg) const {
  switch (reg) {
    case kIdentifierHigh: return static_cast<std::uint16_t>(id_ >> 16);
    case kIdentifierLow: return static_cast<std::uint16_t>(id_);
    case kDevicesLow: return static_cast<std::uint16_t>(kind_.devices);
    case kDevicesHigh: return static_cast<std::uint16_t>(kind_.devices >> 16);
    default: return mmds_.Peek(device, reg);
  }
}

std::uint16_t Phy45::Read(std::uint8_t, std::uint8_t) { return 0xFFFF; }

void Phy45::Write(std::uint8_t, std::uint8_t, std::uint16_t) {}

std::optional<std::uint16_t> Phy45::Frame45(std::uint8_t address, std::uint8_t device, Mdio45Op op, std::uint16_t data) {
  Phy45Access access{.op = op, .address = address, .device = device, .reg = mmds_.address(device), .value = data};
  std::optional<std::uint16_t> answer;
  if (!reset_line_ && Has(device)) {
    switch (op) {
      case Mdio45Op::kAddress:
        mmds_.SetAddress(device, data);
        access.reg = data;
        answer = data;
        break;
      case Mdio45Op::kWrite:
        switch (access.reg) {
          case kIdentifierHigh:
          case kIdentifierLow:
          case kDevicesLow:
          case kDevicesHigh: break;  // read-only
          default: mmds_.Write(device, access.reg, data);
        }
        answer = data;
        break;
      case Mdio45Op::kRead:
      case Mdio45Op::kReadIncrement:
        answer = Peek(device, access.reg);
        access.value = *answer;
        if (op == Mdio45Op::kReadIncrement) mmds_.Step(device);
        break;
    }
  }
  access.answered = answer.has_value();
  log_.push_back(access);
  return answer;
}

void Phy45::SetResetLine(bool asserted) {
  if (asserted && !reset_line_) mmds_.Reset();
  reset_line_ = asserted;
}

}  // namespace sim
