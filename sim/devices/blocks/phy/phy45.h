// A clause-45 PHY on an MDIO bus: the MMDs its kind's row names, each a
// register file with the row's defaults and writable bits, reached by
// clause-45 frames (an address, then reads and writes of the register it
// names, a post-read-increment read moving on by one). Every present MMD
// shows the identifier in registers 2 and 3 and the MMDs of the package in
// registers 5 and 6, read-only. An MMD the row does not name answers no
// frame; neither does the PHY while its reset line is held, nor to a
// clause-22 frame (nothing drives the data line: all ones).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "sim/core/event_log.h"
#include "sim/devices/blocks/phy/mdio_bus.h"
#include "sim/devices/blocks/phy/mmd.h"

namespace sim {

// One row per kind of clause-45 PHY, added by the family that carries it.
struct Phy45Kind {
  std::string_view name;
  std::uint32_t devices = 0;  // bit n: MMD n is in the package
  std::span<const MmdRegister> registers{};  // out of reset, and what software may change
};

// One clause-45 frame as software sent it and what became of it.
struct Phy45Access {
  Mdio45Op op = Mdio45Op::kRead;
  std::uint8_t address = 0;
  std::uint8_t device = 0;
  std::uint16_t reg = 0;    // the register it reached (an address frame: the one it names)
  std::uint16_t value = 0;  // read, written or the address
  bool answered = false;
  friend bool operator==(const Phy45Access&, const Phy45Access&) = default;
};

class Phy45 final : public MdioDevice {
 public:
  // Registers identifying the PHY and its package, in every MMD.
  static constexpr std::uint16_t kIdentifierHigh = 2;
  static constexpr std::uint16_t kIdentifierLow = 3;
  static constexpr std::uint16_t kDevicesLow = 5;   // MMDs 0-15
  static constexpr std::uint16_t kDevicesHigh = 6;  // MMDs 16-31

  // The row must outlive the PHY.
  Phy45(const Phy45Kind& kind, std::uint32_t id);
  Phy45(const Phy45&) = delete;
  Phy45& operator=(const Phy45&) = delete;

  std::uint16_t Read(std::uint8_t address, std::uint8_t reg) override;
  void Write(std::uint8_t address, std::uint8_t reg, std::uint16_t value) override;
  std::optional<std::uint16_t> Frame45(std::uint8_t address, std::uint8_t device, Mdio45Op op,
                                       std::uint16_t data) override;

  bool Has(std::uint8_t device) const;
  // The reset line: while asserted no frame is answered; every register
  // and address register returns to its default.
  void SetResetLine(bool asserted);

  // A register without side effects (Poke sets read-only bits too).
  std::uint16_t Peek(std::uint8_t device, std::uint16_t reg) const;
  void Poke(std::uint8_t device, std::uint16_t reg, std::uint16_t value) { mmds_.Poke(device, reg, value); }
  // The MMD's address register.
  std::uint16_t Address(std::uint8_t device) const { return mmds_.address(device); }

  const Phy45Kind& kind() const { return kind_; }
  std::uint32_t id() const { return id_; }
  const EventLog<Phy45Access>& log() const { return log_; }
  void ClearLog() { log_.clear(); }

 private:
  const Phy45Kind& kind_;
  std::uint32_t id_;
  MmdSpace mmds_;
  bool reset_line_ = false;
  EventLog<Phy45Access> log_;
};

}  // namespace sim
