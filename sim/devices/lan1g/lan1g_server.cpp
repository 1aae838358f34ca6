// The server family's media as the gigabit model shows it (feature
// `server_media`): the link mode and the I2C enable in extended control,
// where the SGMII PHY answers (on the MDIO bus while the NVM's routing bit
// says so, else on the I2C bus at its address), EEPROM control's present
// bit and access errors, and the devices on its I2C bus (an SFP module, an
// external thermal sensor).
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/devices/lan1g/lan1g_internal.h"

namespace sim {
namespace {

using namespace lan1g;

constexpr std::uint32_t kAccessBlocked = 0x8000;  // EEPROM control bit 15
constexpr std::uint8_t kFirstMdicnfgType = 27;    // earlier types route through MDI control
constexpr std::uint8_t kBlockedClearsItselfType = 27;
constexpr int kMdiAddressShift = 21;
constexpr std::uint8_t kSfpBase = 0;  // the I2C command register's address field for the module

constexpr std::uint32_t LinkModeBits(Lan1gLinkMode mode) { return static_cast<std::uint32_t>(mode) << 22; }

}  // namespace

void Lan1g::AddServerEngines() {
  registers.OnWrite(kMdiConfig, [this](RegisterFile&, std::uint32_t, std::uint64_t) {
    if (features.server_media) RouteServerPhy();
  });
}

// The straps are loaded at a device reset, or when a test changes them.
void Lan1g::ApplyServer() {
  if (!features.server_media) return;
  if (state_->shown_link_mode != link_mode) {
    registers.Set(kExtendedControl, (registers.Value(kExtendedControl) & ~std::uint64_t{kLinkModeMask | kI2cEnable}) |
                                        LinkModeBits(link_mode) | (state_->i2c_enable_kept ? kI2cEnable : 0));
    state_->shown_link_mode = link_mode;
  }
  const std::uint32_t routing =
      (sgmii_phy_on_mdio ? kMdioRouted : 0) | (std::uint32_t{state_->phy_address} << kMdiAddressShift & kMdiAddress);
  if (state_->shown_routing != routing) {
    if (state_->mac_type >= kFirstMdicnfgType) {
      registers.Set(kMdiConfig, routing);
    } else {
      registers.Set(kMdiControl,
                    (registers.Value(kMdiControl) & ~std::uint64_t{kMdioRouted | kMdiAddress}) | routing);
    }
    state_->shown_routing = routing;
  }
  ShowEepromBits();
  RouteServerPhy();
}

void Lan1g::ShowEepromBits() {
  const bool present = EepromValid();
  registers.Set(kEepromControl,
                (registers.Value(kEepromControl) & ~std::uint64_t{kEeAccessErrors | kEeClearAccessError | kEePresent}) |
                    (eeprom_access_errors & kEeAccessErrors) | (present ? kEePresent : 0));
}

void Lan1g::ResetServer() {
  state_->shown_link_mode.reset();
  state_->shown_routing.reset();
}

void Lan1g::EepromControlWritten(std::uint64_t written) {
  if ((written & kEeClearAccessError) != 0) eeprom_access_errors = 0;
  if (state_->mac_type == kBlockedClearsItselfType && (written & kAccessBlocked) != 0) {
    eeprom_access_errors &= ~kAccessBlocked;
  }
  ShowEepromBits();
}

// Software sets the I2C interface up once; a device reset leaves it.
void Lan1g::ExtendedControlWritten() {
  state_->i2c_enable_kept = (registers.Value(kExtendedControl) & kI2cEnable) != 0;
  RouteServerPhy();
}

bool Lan1g::I2cEnabled() const {
  return !features.server_media || (registers.Value(kExtendedControl) & kI2cEnable) != 0;
}

// An SGMII PHY sits on MDIO only where the routing bit puts it; the
// internal PHY (and a KX port) always does.
void Lan1g::RouteServerPhy() {
  bool on_mdio = true;
  if (features.server_media) {
    const std::uint64_t mode = registers.Value(kExtendedControl) & kLinkModeMask;
    const std::uint32_t routing = state_->mac_type >= kFirstMdicnfgType ? kMdiConfig : kMdiControl;
    on_mdio = mode == LinkModeBits(Lan1gLinkMode::kInternal) || mode == LinkModeBits(Lan1gLinkMode::kKx) ||
              (registers.Value(routing) & kMdioRouted) != 0;
  }
  // Already where it belongs: nothing to move (extended control is written often).
  if (state_->phy != nullptr && state_->phy.get() == state_->routed_phy && on_mdio == state_->phy_on_mdio &&
      (on_mdio || state_->i2c_phy_at))
    return;
  state_->routed_phy = state_->phy.get();
  if (state_->i2c_phy_at) {
    i2c.Detach(*state_->i2c_phy_at);
    state_->i2c_phy_at.reset();
    // The module's upper half may have been under the PHY.
    if (state_->sfp) state_->sfp->AttachTo(i2c, kSfpBase);
  }
  state_->phy_on_mdio = on_mdio;
  if (!state_->phy) return;
  if (on_mdio) {
    mdio.Attach(state_->phy_address, *state_->phy);
    return;
  }
  mdio.Detach(state_->phy_address);
  state_->i2c_phy = std::make_unique<I2cPhy>(*state_->phy);
  if (state_->i2c_phy->AttachTo(i2c, state_->phy_address)) state_->i2c_phy_at = state_->phy_address;
}

SfpModule& Lan1g::UseSfp(std::uint8_t identifier, std::uint8_t ethernet) {
  std::vector<std::uint8_t> image(7, 0);
  image[0] = identifier;
  image[6] = ethernet;
  return UseSfp(image);
}

SfpModule& Lan1g::UseSfp(const std::vector<std::uint8_t>& image) {
  state_->sfp = std::make_unique<SfpModule>(image);
  state_->sfp->AttachTo(i2c, kSfpBase);
  // The module may have taken the PHY's I2C address: place the PHY again.
  state_->routed_phy = nullptr;
  if (features.server_media) RouteServerPhy();
  return *state_->sfp;
}

ThermalSensor& Lan1g::UseThermalSensor() {
  state_->thermal = std::make_unique<ThermalSensor>();
  state_->thermal->AttachTo(i2c);
  return *state_->thermal;
}

SfpModule* Lan1g::sfp() { return state_->sfp.get(); }
ThermalSensor* Lan1g::thermal_sensor() { return state_->thermal.get(); }
bool Lan1g::phy_on_mdio() const { return state_->phy_on_mdio; }

}  // namespace sim
