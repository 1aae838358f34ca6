// The fixture of the `Dunvick` suite (MAC types 13 to 17 on the simulated
// controller): one class for every file of the suite, since a suite has one
// fixture. A part is fitted with its type's PHY (none on fiber and SerDes
// parts) and opened through the library with its gigabit module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/devices/lan1g/lan1g_phy_kinds.h"
#include "support/controller_fixture.h"

namespace lan1g_test {

class Dunvick : public ControllerTest {
 protected:
  static constexpr std::uint16_t kDunvickCopper = 0x10D0;
  static constexpr std::uint16_t kDunvickFiber = 0x10D2;
  static constexpr std::uint16_t kDunvickSerdes = 0x10D5;
  static constexpr std::uint16_t kDunvick2Copper = 0x10E0;
  static constexpr std::uint16_t kDunvick2Serdes = 0x10E3;
  static constexpr std::uint16_t kOmbrey = 0x10F0;
  static constexpr std::uint16_t kRalvo = 0x1100;
  static constexpr std::uint16_t kHawdon = 0x1110;

  // The part of `device_id` with the NVM words of `image`; copper parts get
  // their type's PHY with a partner plugged in (`partner`: none, no cable).
  void FitDunvick(std::uint16_t device_id, std::vector<std::uint16_t> image = NvmImage(),
                  std::optional<sim::CopperPartner> partner = sim::CopperPartner{}) {
    Fit(device_id, std::move(image));
    const bool copper = !lan1g_device_id_has(device_id, LAN1G_ID_FIBER | LAN1G_ID_SERDES);
    nic_->copper = copper;
    if (!copper) return;
    switch (lan1g_find_device_id(device_id)->type) {
      case lan1g_dunvick:
      case lan1g_dunvick_2:
        nic_->UsePhy(sim::lan1g_phy::kQuarn2, 0x02A80380, 1, partner);
        break;
      case lan1g_ombrey:
        nic_->UsePhy(sim::lan1g_phy::kM88, 0x01410CC0, 1, partner);
        break;
      default:
        nic_->UsePhy(sim::lan1g_phy::kGrunde2, 0x01410CB1, 1, partner);
        break;
    }
  }

  // The diagnostics (category 0x40) traced since the last call; the first
  // call turns them on.
  std::vector<std::string> Diagnostics() {
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
    std::vector<std::string> lines;
    for (std::string& line : TakeTrace()) {
      if (line.starts_with("00000040 ")) lines.push_back(std::move(line));
    }
    return lines;
  }

  // The values written to a register since the log was last cleared.
  std::vector<std::uint32_t> Writes(std::uint32_t offset) const {
    std::vector<std::uint32_t> values;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (access.write && access.offset == offset) values.push_back(static_cast<std::uint32_t>(access.value));
    }
    return values;
  }
};

}  // namespace lan1g_test
