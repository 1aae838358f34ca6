#include "sim/devices/blocks/phy/mdio_bus.h"

namespace sim {

namespace {
constexpr std::uint8_t kRegisterMask = 0x1F;  // five bits in the frame
constexpr std::uint8_t kDeviceMask = 0x1F;
}  // namespace

std::optional<std::uint16_t> MdioDevice::Frame45(std::uint8_t, std::uint8_t, Mdio45Op, std::uint16_t) {
  return std::nullopt;
}

void MdioBus::Attach(std::uint8_t address, MdioDevice& device) {
  if (address < kAddresses) devices_[address] = &device;
}

void MdioBus::Detach(std::uint8_t address) {
  if (address < kAddresses) devices_[address] = nullptr;
}

bool MdioBus::Answers(std::uint8_t address) const { return address < kAddresses && devices_[address] != nullptr; }

std::optional<std::uint16_t> MdioBus::Read(std::uint8_t address, std::uint8_t reg) {
  if (!Answers(address)) return std::nullopt;
  return devices_[address]->Read(address, reg & kRegisterMask);
}

bool MdioBus::Write(std::uint8_t address, std::uint8_t reg, std::uint16_t value) {
  if (!Answers(address)) return false;
  devices_[address]->Write(address, reg & kRegisterMask, value);
  return true;
}

std::optional<std::uint16_t> MdioBus::Frame45(std::uint8_t address, std::uint8_t device, Mdio45Op op, std::uint16_t data) {
  if (!Answers(address)) return std::nullopt;
  return devices_[address]->Frame45(address, device & kDeviceMask, op, data);
}

void MdioBus::Carry(MdioFrame& frame) {
  std::optional<std::uint16_t> answer;
  if (frame.clause45) {
    frame.write = frame.op == Mdio45Op::kAddress || frame.op == Mdio45Op::kWrite;
    answer = Frame45(frame.address, frame.device, frame.op, frame.write ? frame.data : 0);
  } else if (frame.write) {
    frame.answered = Write(frame.address, frame.reg, frame.data);
    return;
  } else {
    answer = Read(frame.address, frame.reg);
  }
  frame.answered = answer.has_value();
  if (!frame.write) frame.data = answer.value_or(0xFFFF);
}

}  // namespace sim
