// A 100-megabit controller's CSR played by the test: commands are accepted
// at once and logged with their pointer (the test does what the controller
// would, in DMA memory), the MDI control register answers from a PHY's 32
// registers, and the link-change event clears by writing it back. For the
// module's rings, frames, statistics and link, where the test decides what
// the device wrote.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "sim/hardware/device_access.h"

namespace test {

struct Fe100PlayedCsr {
  struct Command {
    std::uint8_t command;
    std::uint32_t pointer;
  };
  struct PhyWrite {
    std::uint32_t reg;
    std::uint16_t value;
    friend bool operator==(const PhyWrite&, const PhyWrite&) = default;
  };

  std::array<std::uint8_t, 32> csr{};
  std::vector<Command> commands;
  std::array<std::uint16_t, 32> phy{};
  std::vector<PhyWrite> phy_writes;
  bool mdi_ready = true;        // false: the ready bit never comes
  std::uint8_t ru_status = 16;  // RU status bits as the status word shows them
  std::function<void(std::uint8_t command, std::uint32_t pointer)> on_command;
  std::uint32_t accesses = 0;  // reads and writes of the CSR

  std::uint32_t Dword(std::uint32_t offset) const {
    return csr[offset] | csr[offset + 1] << 8 | csr[offset + 2] << 16 |
           static_cast<std::uint32_t>(csr[offset + 3]) << 24;
  }
  void SetDword(std::uint32_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) csr[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  std::vector<std::uint8_t> CommandBytes() const {
    std::vector<std::uint8_t> bytes;
    for (const Command& c : commands) bytes.push_back(c.command);
    return bytes;
  }

  sim::DeviceAccess Access() {
    return sim::DeviceAccess{
        .read =
            [this](std::uint64_t offset, int width) {
              ++accesses;
              csr[0] = static_cast<std::uint8_t>((csr[0] & 0xC3) | (ru_status & 0x3C));
              std::uint64_t value = 0;
              for (int i = width; i-- > 0;) value = value << 8 | csr[(offset + i) % csr.size()];
              return value;
            },
        .write = [this](std::uint64_t offset, std::uint64_t value, int width) { Write(offset, value, width); },
        .peek = {}};
  }

 private:
  void Write(std::uint64_t offset, std::uint64_t value, int width) {
    ++accesses;
    if (offset == 0x18 && width == 4) {  // the event bit clears when written back
      SetDword(0x18, Dword(0x18) & ~static_cast<std::uint32_t>(value));
      return;
    }
    for (int i = 0; i < width; ++i) csr[(offset + i) % csr.size()] = static_cast<std::uint8_t>(value >> (8 * i));
    if (offset <= 2 && offset + width > 2 && csr[2] != 0) {
      const std::uint8_t command = csr[2];
      commands.push_back({command, Dword(4)});
      csr[2] = 0;
      if (on_command) on_command(command, Dword(4));
    }
    if (offset == 0x10 && width == 4) Mdi(static_cast<std::uint32_t>(value));
  }
  void Mdi(std::uint32_t value) {
    const std::uint32_t reg = value >> 16 & 0x1F;
    const std::uint32_t opcode = value >> 26 & 3;
    if (opcode == 1) {
      phy[reg] = static_cast<std::uint16_t>(value);
      phy_writes.push_back({reg, static_cast<std::uint16_t>(value)});
    }
    const std::uint32_t data = opcode == 2 ? phy[reg] : value & 0xFFFF;
    SetDword(0x10, (value & 0x0FFF0000) | data | (mdi_ready ? 0x10000000u : 0u));
  }
};

}  // namespace test
