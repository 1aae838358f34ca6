// The management data bus between a MAC and its PHYs: up to 32 addresses,
// each answered by at most one device; an empty address answers nothing
// (the front end that drives the bus decides what that looks like: all
// ones on the wire, an error bit in a command register). A device may sit
// at more than one address; it is told the address of each access.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace sim {

class MdioDevice {
 public:
  virtual ~MdioDevice() = default;
  // `reg` is 0-31 (the bus masks it to the five bits of the frame).
  virtual std::uint16_t Read(std::uint8_t address, std::uint8_t reg) = 0;
  virtual void Write(std::uint8_t address, std::uint8_t reg, std::uint16_t value) = 0;
};

class MdioBus {
 public:
  static constexpr std::uint8_t kAddresses = 32;

  // The device must outlive its attachment. An address of 32 or more is
  // ignored; attaching over a device replaces it.
  void Attach(std::uint8_t address, MdioDevice& device);
  void Detach(std::uint8_t address);
  bool Answers(std::uint8_t address) const;

  // nullopt / false: no device at the address.
  std::optional<std::uint16_t> Read(std::uint8_t address, std::uint8_t reg);
  bool Write(std::uint8_t address, std::uint8_t reg, std::uint16_t value);

 private:
  std::array<MdioDevice*, kAddresses> devices_{};
};

}  // namespace sim
