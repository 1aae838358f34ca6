// A two-wire bus of byte devices by 7-bit address, as a MAC's I2C command
// register drives it: a transfer is a two-byte read at a register (or byte
// offset) or a two-byte write, the first byte at the offset and the second
// at offset + 1; an empty address answers nothing (the front end shows that
// as its error bit). The devices here: an SFP module's EEPROM and a PHY on
// the bus. A bit-banged front end would drive the same devices through the
// same two calls.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/core/event_log.h"

namespace sim {

class Phy;

// Two bytes as they go over the wire: `first` belongs to the offset,
// `second` to offset + 1.
struct I2cBytes {
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  friend bool operator==(const I2cBytes&, const I2cBytes&) = default;
};

class I2cDevice {
 public:
  virtual ~I2cDevice() = default;
  // `address` is the bus address the transfer named (a device may answer at
  // several).
  virtual I2cBytes Read(std::uint8_t address, std::uint8_t offset) = 0;
  virtual void Write(std::uint8_t address, std::uint8_t offset, I2cBytes bytes) = 0;
  // One byte alone (a bit-banged write): by default the two-byte write
  // with the second byte as it reads.
  virtual void WriteByte(std::uint8_t address, std::uint8_t offset, std::uint8_t value) {
    Write(address, offset, {.first = value, .second = Read(address, offset).second});
  }
};

class I2cBus {
 public:
  static constexpr std::uint8_t kAddresses = 128;

  // The device must outlive its attachment; addresses of 128 or more are
  // ignored; attaching over a device replaces it.
  void Attach(std::uint8_t address, I2cDevice& device);
  void Detach(std::uint8_t address);
  bool Answers(std::uint8_t address) const;

  // nullopt / false: nothing acknowledged the address.
  std::optional<I2cBytes> Read(std::uint8_t address, std::uint8_t offset);
  bool Write(std::uint8_t address, std::uint8_t offset, I2cBytes bytes);
  bool WriteByte(std::uint8_t address, std::uint8_t offset, std::uint8_t value);

 private:
  std::array<I2cDevice*, kAddresses> devices_{};
};

// An SFP module's identification EEPROM: 512 bytes, the first 256 at
// `base` and the next 256 at `base + 1` (a 9-bit byte address: its ninth
// bit picks the address). A two-byte access wraps within its 256 bytes.
// Bytes past the image given read 0xFF.
class SfpModule final : public I2cDevice {
 public:
  static constexpr std::size_t kSize = 512;
  static constexpr std::uint8_t kDefaultBase = 0x50;

  explicit SfpModule(const std::vector<std::uint8_t>& image = {});
  // Puts it on the bus at `base` and `base + 1`.
  void AttachTo(I2cBus& bus, std::uint8_t base = kDefaultBase);

  I2cBytes Read(std::uint8_t address, std::uint8_t offset) override;
  void Write(std::uint8_t address, std::uint8_t offset, I2cBytes bytes) override;

  // By 9-bit byte address (0-511).
  std::uint8_t Byte(std::uint16_t address) const { return bytes_[address % kSize]; }
  void SetByte(std::uint16_t address, std::uint8_t value) { bytes_[address % kSize] = value; }

  // The speeds it runs, by its compliance codes: 10 Gb/s with any of byte
  // 3's bits 4-7, else 1 Gb/s with any of byte 6's bits 0-3, either with
  // none of them (a cable). One with both codes and a rate identifier (byte
  // 13 not 0) runs at the speed rate select picks: 10 Gb/s while RS0 and
  // RS1 are high, each by the cage's pins (`rate_pins`) or by its soft bit
  // (bit 3 of bytes 110 and 118 of the diagnostic page, which software
  // writes), else 1 Gb/s.
  static constexpr std::uint8_t kRuns1G = 0x1;
  static constexpr std::uint8_t kRuns10G = 0x2;
  std::uint8_t Speeds() const;
  bool DualRate() const;  // both codes and a rate identifier
  // Sets (or clears) bit 3 of bytes 110 and 118, as software's write would.
  void SetSoftRateSelect(bool high);
  bool rate_pins = false;

  bool write_protected = false;  // a write is acknowledged and changes nothing
  std::uint64_t reads = 0;
  std::uint64_t writes = 0;

 private:
  std::uint16_t ByteAddress(std::uint8_t address, std::uint8_t offset) const;

  std::uint8_t base_ = kDefaultBase;
  std::array<std::uint8_t, kSize> bytes_{};
};

// A PHY on the I2C bus: the offset is the PHY register, the 16-bit value
// goes most significant byte first. Registers above 31 read all ones and
// take no writes.
class I2cPhy final : public I2cDevice {
 public:
  explicit I2cPhy(Phy& phy) : phy_(phy) {}
  // Addresses 1-7 only (a PHY on this bus never sits at 0); false otherwise.
  bool AttachTo(I2cBus& bus, std::uint8_t address);

  I2cBytes Read(std::uint8_t address, std::uint8_t offset) override;
  void Write(std::uint8_t address, std::uint8_t offset, I2cBytes bytes) override;

 private:
  Phy& phy_;
};

// An external thermal sensor: 256 byte registers, the temperatures of its
// four sensors read only, the rest (limits among them) read-write. It
// answers at address byte 0xF8 (7-bit 0x7C).
class ThermalSensor final : public I2cDevice {
 public:
  static constexpr std::uint8_t kDefaultAddress = 0x7C;
  // Temperature and limit registers by sensor index.
  static constexpr std::array<std::uint8_t, 4> kTemperature = {0x00, 0x01, 0x23, 0x2A};
  static constexpr std::array<std::uint8_t, 4> kLimit = {0x20, 0x19, 0x1A, 0x30};

  void AttachTo(I2cBus& bus, std::uint8_t address = kDefaultAddress) { bus.Attach(address, *this); }

  I2cBytes Read(std::uint8_t address, std::uint8_t offset) override;
  void Write(std::uint8_t address, std::uint8_t offset, I2cBytes bytes) override;
  void WriteByte(std::uint8_t address, std::uint8_t offset, std::uint8_t value) override;

  void SetTemperature(std::size_t index, std::uint8_t value) { registers_[kTemperature[index % 4]] = value; }
  std::uint8_t Limit(std::size_t index) const { return registers_[kLimit[index % 4]]; }
  std::uint8_t Register(std::uint8_t offset) const { return registers_[offset]; }

  std::uint64_t reads = 0;
  std::uint64_t writes = 0;  // bytes

 private:
  static bool ReadOnly(std::uint8_t offset);
  std::array<std::uint8_t, 256> registers_{};
};

}  // namespace sim
