// The management data bus between a MAC and its PHYs: up to 32 addresses,
// each answered by at most one device; an empty address answers nothing
// (the front end that drives the bus decides what that looks like: all
// ones on the wire, an error bit in a command register). A device may sit
// at more than one address; it is told the address of each access.
//
// Two kinds of frame share the bus. Clause-22 frames name a register (0-31)
// of the device at an address. Clause-45 frames name a port (the address)
// and an MMD in it (0-31): one frame loads the MMD's address register, the
// next reads or writes the register it names, and a post-read-increment
// read moves the address on, so a walk through registers costs one frame
// each.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace sim {

// The two OP bits of a clause-45 frame.
enum class Mdio45Op : std::uint8_t { kAddress = 0, kWrite = 1, kReadIncrement = 2, kRead = 3 };

// One whole frame as a front end put it on the bus (bit by bit on the
// lines, or from a command register) and what became of it. A clause-22
// frame (start 01) names a register at an address; a clause-45 frame
// (start 00) names an MMD (`device`) of the port at the address, and its op.
struct MdioFrame {
  bool write = false;  // the station sent the data: a clause-22 write, a clause-45 address or write
  std::uint8_t address = 0;
  std::uint8_t reg = 0;  // clause 22
  std::uint16_t data = 0xFFFF;  // sent, or what the device drove (all ones when nothing answered)
  bool answered = false;        // a device took the frame
  bool clause45 = false;
  Mdio45Op op = Mdio45Op::kRead;  // clause 45
  std::uint8_t device = 0;        // clause 45
  bool operator==(const MdioFrame&) const = default;
};

class MdioDevice {
 public:
  virtual ~MdioDevice() = default;
  // `reg` is 0-31 (the bus masks it to the five bits of the frame).
  virtual std::uint16_t Read(std::uint8_t address, std::uint8_t reg) = 0;
  virtual void Write(std::uint8_t address, std::uint8_t reg, std::uint16_t value) = 0;
  // A clause-45 frame to MMD `device` (0-31) of the port at `address`: an
  // address or a write carries `data`; a read answers the register. Nothing
  // (nullopt) where the device does not answer the frame: a device that
  // speaks clause 22 only, as here, or an MMD it lacks.
  virtual std::optional<std::uint16_t> Frame45(std::uint8_t address, std::uint8_t device, Mdio45Op op,
                                               std::uint16_t data);
};

class MdioBus {
 public:
  static constexpr std::uint8_t kAddresses = 32;

  // The device must outlive its attachment. An address of 32 or more is
  // ignored; attaching over a device replaces it.
  void Attach(std::uint8_t address, MdioDevice& device);
  void Detach(std::uint8_t address);
  bool Answers(std::uint8_t address) const;

  // Clause 22. nullopt / false: no device at the address.
  std::optional<std::uint16_t> Read(std::uint8_t address, std::uint8_t reg);
  bool Write(std::uint8_t address, std::uint8_t reg, std::uint16_t value);

  // Clause 45, the MMD masked to the five bits of the frame. nullopt /
  // false: nothing answered (no device at the port, or none that answers
  // this MMD).
  std::optional<std::uint16_t> Frame45(std::uint8_t address, std::uint8_t device, Mdio45Op op, std::uint16_t data = 0);
  bool Address45(std::uint8_t address, std::uint8_t device, std::uint16_t reg) {
    return Frame45(address, device, Mdio45Op::kAddress, reg).has_value();
  }
  bool Write45(std::uint8_t address, std::uint8_t device, std::uint16_t value) {
    return Frame45(address, device, Mdio45Op::kWrite, value).has_value();
  }
  std::optional<std::uint16_t> Read45(std::uint8_t address, std::uint8_t device) {
    return Frame45(address, device, Mdio45Op::kRead);
  }
  std::optional<std::uint16_t> ReadIncrement45(std::uint8_t address, std::uint8_t device) {
    return Frame45(address, device, Mdio45Op::kReadIncrement);
  }

  // One whole frame of either clause: the read's answer (all ones when
  // nothing answered) goes into `data`, and `answered` says whether a
  // device took it.
  void Carry(MdioFrame& frame);

 private:
  std::array<MdioDevice*, kAddresses> devices_{};
};

}  // namespace sim
