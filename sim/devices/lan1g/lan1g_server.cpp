// The server family's media as the gigabit model shows it (feature
// `server_media`): the link mode and the I2C enable in extended control,
// where the SGMII PHY answers (on the MDIO bus while the NVM's routing bit
// says so, else on the I2C bus at its address), EEPROM control's present
// bit and access errors, and the devices on its I2C bus (an SFP module, an
// external thermal sensor).
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/devices/lan1g/lan1g.h"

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
  if (shown_link_mode_ != link_mode) {
    registers.Set(kExtendedControl, (registers.Value(kExtendedControl) & ~std::uint64_t{kLinkModeMask | kI2cEnable}) |
                                        LinkModeBits(link_mode) | (i2c_enable_kept_ ? kI2cEnable : 0));
    shown_link_mode_ = link_mode;
  }
  const std::uint32_t routing =
      (sgmii_phy_on_mdio ? kMdioRouted : 0) | (std::uint32_t{phy_address_} << kMdiAddressShift & kMdiAddress);
  if (shown_routing_ != routing) {
    if (mac_type_ >= kFirstMdicnfgType) {
      registers.Set(kMdiConfig, routing);
    } else {
      registers.Set(kMdiControl,
                    (registers.Value(kMdiControl) & ~std::uint64_t{kMdioRouted | kMdiAddress}) | routing);
    }
    shown_routing_ = routing;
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
  shown_link_mode_.reset();
  shown_routing_.reset();
}

void Lan1g::EepromControlWritten(std::uint64_t written) {
  if ((written & kEeClearAccessError) != 0) eeprom_access_errors = 0;
  if (mac_type_ == kBlockedClearsItselfType && (written & kAccessBlocked) != 0) {
    eeprom_access_errors &= ~kAccessBlocked;
  }
  ShowEepromBits();
}

// Software sets the I2C interface up once; a device reset leaves it.
void Lan1g::ExtendedControlWritten() {
  i2c_enable_kept_ = (registers.Value(kExtendedControl) & kI2cEnable) != 0;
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
    const std::uint32_t routing = mac_type_ >= kFirstMdicnfgType ? kMdiConfig : kMdiControl;
    on_mdio = mode == LinkModeBits(Lan1gLinkMode::kInternal) || mode == LinkModeBits(Lan1gLinkMode::kKx) ||
              (registers.Value(routing) & kMdioRouted) != 0;
  }
  // Already where it belongs: nothing to move (extended control is written often).
  if (phy_ != nullptr && phy_.get() == routed_phy_ && on_mdio == phy_on_mdio_ && (on_mdio || i2c_phy_at_)) return;
  routed_phy_ = phy_.get();
  if (i2c_phy_at_) {
    i2c.Detach(*i2c_phy_at_);
    i2c_phy_at_.reset();
    // The module's upper half may have been under the PHY.
    if (sfp_) sfp_->AttachTo(i2c, kSfpBase);
  }
  phy_on_mdio_ = on_mdio;
  if (!phy_) return;
  if (on_mdio) {
    mdio.Attach(phy_address_, *phy_);
    return;
  }
  mdio.Detach(phy_address_);
  i2c_phy_ = std::make_unique<I2cPhy>(*phy_);
  if (i2c_phy_->AttachTo(i2c, phy_address_)) i2c_phy_at_ = phy_address_;
}

SfpModule& Lan1g::UseSfp(std::uint8_t identifier, std::uint8_t ethernet) {
  std::vector<std::uint8_t> image(7, 0);
  image[0] = identifier;
  image[6] = ethernet;
  sfp_ = std::make_unique<SfpModule>(image);
  sfp_->AttachTo(i2c, kSfpBase);
  // The module may have taken the PHY's I2C address: place the PHY again.
  routed_phy_ = nullptr;
  if (features.server_media) RouteServerPhy();
  return *sfp_;
}

ThermalSensor& Lan1g::UseThermalSensor() {
  thermal_ = std::make_unique<ThermalSensor>();
  thermal_->AttachTo(i2c);
  return *thermal_;
}

}  // namespace sim
