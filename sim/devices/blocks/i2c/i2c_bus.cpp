#include "sim/devices/blocks/i2c/i2c_bus.h"

#include <algorithm>

#include "sim/devices/blocks/phy/phy.h"

namespace sim {

void I2cBus::Attach(std::uint8_t address, I2cDevice& device) {
  if (address < kAddresses) devices_[address] = &device;
}

void I2cBus::Detach(std::uint8_t address) {
  if (address < kAddresses) devices_[address] = nullptr;
}

bool I2cBus::Answers(std::uint8_t address) const { return address < kAddresses && devices_[address] != nullptr; }

std::optional<I2cBytes> I2cBus::Read(std::uint8_t address, std::uint8_t offset) {
  if (!Answers(address)) return std::nullopt;
  return devices_[address]->Read(address, offset);
}

bool I2cBus::Write(std::uint8_t address, std::uint8_t offset, I2cBytes bytes) {
  if (!Answers(address)) return false;
  devices_[address]->Write(address, offset, bytes);
  return true;
}

bool I2cBus::WriteByte(std::uint8_t address, std::uint8_t offset, std::uint8_t value) {
  if (!Answers(address)) return false;
  devices_[address]->WriteByte(address, offset, value);
  return true;
}

SfpModule::SfpModule(const std::vector<std::uint8_t>& image) {
  bytes_.fill(0xFF);
  std::copy_n(image.begin(), std::min(image.size(), kSize), bytes_.begin());
}

void SfpModule::AttachTo(I2cBus& bus, std::uint8_t base) {
  base_ = base;
  bus.Attach(base, *this);
  bus.Attach(static_cast<std::uint8_t>(base + 1), *this);
}

std::uint16_t SfpModule::ByteAddress(std::uint8_t address, std::uint8_t offset) const {
  // Any address but the upper one reads the lower half: the bus only routes
  // the two it was attached at.
  return static_cast<std::uint16_t>((address == base_ + 1 ? 0x100 : 0) | offset);
}

namespace {
constexpr std::uint16_t kTenGigCodes = 3, kOneGigCodes = 6;  // byte 3 bits 4-7, byte 6 bits 0-3
constexpr std::uint16_t kRateIdentifier = 13;
constexpr std::uint16_t kSoftRs0 = 256 + 110, kSoftRs1 = 256 + 118;
constexpr std::uint8_t kSoftRateSelect = 0x08;
}  // namespace

bool SfpModule::DualRate() const {
  return (bytes_[kTenGigCodes] & 0xF0) != 0 && (bytes_[kOneGigCodes] & 0x0F) != 0 && bytes_[kRateIdentifier] != 0;
}

void SfpModule::SetSoftRateSelect(bool high) {
  for (const std::uint16_t at : {kSoftRs0, kSoftRs1}) {
    bytes_[at] = static_cast<std::uint8_t>((bytes_[at] & ~kSoftRateSelect) | (high ? kSoftRateSelect : 0));
  }
}

std::uint8_t SfpModule::Speeds() const {
  const bool ten = (bytes_[kTenGigCodes] & 0xF0) != 0;
  const bool one = (bytes_[kOneGigCodes] & 0x0F) != 0;
  if (DualRate()) {
    const bool rs0 = rate_pins || (bytes_[kSoftRs0] & kSoftRateSelect) != 0;
    const bool rs1 = rate_pins || (bytes_[kSoftRs1] & kSoftRateSelect) != 0;
    return rs0 && rs1 ? kRuns10G : kRuns1G;
  }
  if (ten) return kRuns10G;
  if (one) return kRuns1G;
  return kRuns1G | kRuns10G;
}

I2cBytes SfpModule::Read(std::uint8_t address, std::uint8_t offset) {
  ++reads;
  const std::uint16_t at = ByteAddress(address, offset);
  const std::uint16_t next = static_cast<std::uint16_t>((at & 0x100) | ((at + 1) & 0xFF));
  return {.first = bytes_[at], .second = bytes_[next]};
}

void SfpModule::Write(std::uint8_t address, std::uint8_t offset, I2cBytes bytes) {
  ++writes;
  if (write_protected) return;
  const std::uint16_t at = ByteAddress(address, offset);
  const std::uint16_t next = static_cast<std::uint16_t>((at & 0x100) | ((at + 1) & 0xFF));
  bytes_[at] = bytes.first;
  bytes_[next] = bytes.second;
}

bool I2cPhy::AttachTo(I2cBus& bus, std::uint8_t address) {
  if (address < 1 || address > 7) return false;
  bus.Attach(address, *this);
  return true;
}

namespace {
constexpr std::uint8_t kLastPhyRegister = 31;
}

I2cBytes I2cPhy::Read(std::uint8_t address, std::uint8_t offset) {
  if (offset > kLastPhyRegister) return {.first = 0xFF, .second = 0xFF};
  const std::uint16_t value = phy_.Read(address, offset);
  return {.first = static_cast<std::uint8_t>(value >> 8), .second = static_cast<std::uint8_t>(value)};
}

void I2cPhy::Write(std::uint8_t address, std::uint8_t offset, I2cBytes bytes) {
  if (offset > kLastPhyRegister) return;
  phy_.Write(address, offset, static_cast<std::uint16_t>(bytes.first << 8 | bytes.second));
}

bool ThermalSensor::ReadOnly(std::uint8_t offset) {
  return std::find(kTemperature.begin(), kTemperature.end(), offset) != kTemperature.end();
}

I2cBytes ThermalSensor::Read(std::uint8_t, std::uint8_t offset) {
  ++reads;
  return {.first = registers_[offset], .second = registers_[static_cast<std::uint8_t>(offset + 1)]};
}

void ThermalSensor::Write(std::uint8_t address, std::uint8_t offset, I2cBytes bytes) {
  WriteByte(address, offset, bytes.first);
  WriteByte(address, static_cast<std::uint8_t>(offset + 1), bytes.second);
}

void ThermalSensor::WriteByte(std::uint8_t, std::uint8_t offset, std::uint8_t value) {
  ++writes;
  if (!ReadOnly(offset)) registers_[offset] = value;
}

}  // namespace sim
