// The Lan40gRegisters suite's fixture: one controller opened for the tools
// (the alternate admin queue), with what its tests watch of the MDIO port,
// the PHY type the firmware reports and the admin queue in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/lan40g_controller.h"

namespace lan40g_test {

class Lan40gRegisters : public Lan40gControllerTest {
 protected:
  static constexpr std::uint32_t kMdioCommand = 0x8818C;  // + 4 x port
  static constexpr std::uint32_t kMdioData = 0x8819C;     // + 4 x port

  // The default controller opened for the tools; its admin queue, whose log
  // holds none of the open's own commands.
  sim::AdminQueue& OpenWatchingQueue() {
    Fit();
    Open();
    sim::AdminQueue& queue = AlternateQueue();
    queue.log.clear();
    return queue;
  }

  // The default controller opened, its register log and MDIO frames kept,
  // every trace category on.
  void OpenWatchingMdio() {
    Fit();
    Open();
    nic_->registers.log.logging = true;
    nic_->mdio_frames.logging = true;
    HwlSetDebugMask(0xFFFFFFFF);
  }

  // The firmware reports `type` from now on, and the module is told the
  // link status it holds is stale.
  void UsePhyType(std::uint8_t type) {
    Firmware().link.phy_type = type;
    hw_->get_link_info = 1;
  }

  // The MDIO frames the PHY saw since the last call, by clause: "22" or "45".
  std::vector<std::string> TakeClauses() {
    std::vector<std::string> clauses;
    for (const sim::MdioFrame& frame : nic_->mdio_frames) clauses.push_back(frame.clause45 ? "45" : "22");
    nic_->mdio_frames.clear();
    return clauses;
  }

  // Writes to any MDIO register in the register log.
  std::size_t MdioWrites() const {
    std::size_t writes = 0;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      const std::uint32_t offset = access.offset;
      const bool mdio = offset >= kMdioCommand && offset < kMdioData + 16 && offset % 4 == 0;
      writes += access.write && mdio;
    }
    return writes;
  }
};

}  // namespace lan40g_test
