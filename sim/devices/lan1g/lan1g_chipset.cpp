// The chipset-integrated family's own engines (personality kChipset): the
// LANPHYPC pin, which wakes a PHY that is silent on MDIO and reports the
// cycle done in extended control bit 2; status bit 9 (LAN initialisation
// done, after each device reset) and bit 10 (PHY reset asserted, after each
// PHY reset), both held until software writes them 0; and the
// configuration the chipset's NVM leaves in 0x000C, 0x0028, EXTCNF_CTRL,
// 0x0F08 and 0x0F10 after each reset.
#include <cstdint>

#include "sim/devices/lan1g/lan1g_internal.h"

namespace sim {
namespace {

using namespace lan1g;

constexpr std::uint32_t kHeldStatus = kLanInitDone | kPhyResetAsserted;
constexpr std::uint32_t kExtcnfFromNvm = 0x0FFF0009;  // LCD region, LCD and OEM write disables
constexpr std::uint32_t kIndirectRead = 1;
constexpr std::uint32_t kIndirectWrite = 3;
constexpr std::uint32_t kIndirectDone = 0x4;

void LoadConfiguration(Lan1g& nic) {
  RegisterFile& r = nic.registers;
  r.Set(kExtConfigControl, (r.Value(kExtConfigControl) & ~std::uint64_t{kExtcnfFromNvm}) |
                               (nic.chipset.extcnf & kExtcnfFromNvm));
  r.Set(kExtConfigSize, nic.chipset.lcd_size);
  r.Set(kConfigSwitches, nic.chipset.switches);
  r.Set(kSmbusSource, nic.chipset.smbus);
  r.Set(kMacPhyControl, nic.chipset.phy_control);
}

}  // namespace

void Lan1g::AddChipset() {
  registers.AlsoOnWrite(kControl, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    ChipsetControlWritten(static_cast<std::uint32_t>(written));
  });
  registers.OnWrite(kStatus, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    state_->status_held &= static_cast<std::uint32_t>(written) | ~kHeldStatus;
  });
  state_->status_held = kLanInitDone;
  LoadConfiguration(*this);

  // The indirect window reaches the register file at once.
  registers.OnWrite(kIndirectCommand, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    file.ClearBits(offset, kIndirectDone);
    if (indirect_never_done) return;
    const auto target = static_cast<std::uint32_t>(file.Value(kIndirectAddress)) & 0x1FFFC;
    const std::uint32_t command = static_cast<std::uint32_t>(written) & 0x3;
    if (command == kIndirectRead) {
      file.Set(kIndirectReadData, Has(target) ? file.Value(target) : 0);
    } else if (command == kIndirectWrite) {
      if (Has(target)) file.Set(target, file.Value(kIndirectWriteData));
    } else {
      return;
    }
    file.SetBits(offset, kIndirectDone);
  });
}

void Lan1g::ChipsetControlWritten(std::uint32_t written) {
  if ((written & kDeviceReset) != 0) {
    // The device reset reloads the chipset's configuration and, with bit
    // 31 in the same write, resets the PHY as well.
    state_->status_held |= kLanInitDone;
    state_->lanphypc_low = false;
    if ((written & kPhyReset) != 0 && state_->phy) {
      state_->phy->SetResetLine(true);
      state_->phy->SetResetLine(false);
      ++phy_resets;
      state_->status_held |= kPhyResetAsserted;
    }
  }
  if ((written & (kDeviceReset | kPhyReset)) == kPhyReset) {
    state_->phy_reset_pending = true;
  } else if (state_->phy_reset_pending && (written & kPhyReset) == 0) {
    state_->phy_reset_pending = false;
    state_->status_held |= kPhyResetAsserted;
  }
  if ((written & kDeviceReset) != 0) LoadConfiguration(*this);

  // LANPHYPC: the override driving the pin low, then let go, power-cycles
  // the PHY's interface; a PHY silent on MDIO answers from then on.
  const std::uint32_t control = static_cast<std::uint32_t>(registers.Value(kControl));
  if ((control & kLanphypcOverride) != 0 && (control & kLanphypcValue) == 0) {
    state_->lanphypc_low = true;
  } else if (state_->lanphypc_low && (control & kLanphypcOverride) == 0) {
    state_->lanphypc_low = false;
    ++lanphypc_toggles;
    if (state_->phy) state_->phy->Wake();
    registers.SetBits(kExtendedControl, kLanphypcDone);
  }
}

}  // namespace sim
