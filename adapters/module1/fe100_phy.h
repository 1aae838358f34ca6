// The 100-megabit module's PHY: register access through the controller's
// MDI control register, the PHY's identity and the board's media, the LED
// and the MDI/MDI-X setting. Internal to the module and its tests.
#pragma once

#include <cstdint>

#include "fe100_context.h"

// PHY registers the module names.
constexpr std::uint32_t FE100_PHY_CONTROL = 0;
constexpr std::uint32_t FE100_PHY_STATUS = 1;
constexpr std::uint32_t FE100_PHY_ADVERTISEMENT = 4;
constexpr std::uint32_t FE100_PHY_PARTNER = 5;
constexpr std::uint32_t FE100_PHY_STANDARD_SPEED = 16;
constexpr std::uint32_t FE100_PHY_ALTERNATE_STATUS = 17;
constexpr std::uint32_t FE100_PHY_FIBER_CONTROL = 19;
constexpr std::uint32_t FE100_PHY_ALTERNATE_LED = 25;
constexpr std::uint32_t FE100_PHY_STANDARD_LED = 27;
constexpr std::uint32_t FE100_PHY_MDIX = 28;
constexpr std::uint32_t FE100_PHY_HIGHEST_REGISTER = 31;

// One MDI operation at the board's PHY address. `timed_out` (when given)
// tells whether the ready bit never came; the value is then the last read.
std::uint16_t _HwlFe100MdioCtrl(HwlAdapter* adapter, std::uint32_t opcode, std::uint32_t phy_register,
                                std::uint16_t data, bool* timed_out = nullptr);
// The module's own PHY access, which ignores time-outs as the link code expects.
std::uint16_t Fe100ReadPhy(HwlAdapter* adapter, std::uint32_t phy_register);
void Fe100WritePhy(HwlAdapter* adapter, std::uint32_t phy_register, std::uint16_t value);
bool Fe100HasAlternatePhy(HwlAdapter* adapter);

// Whether the PHY reports link (the standard PHY's latched bit read twice).
bool Fe100PhyHasLink(HwlAdapter* adapter);
// Waits of 55 tries 100 ms apart for link and for auto-negotiation to complete.
[[nodiscard]] HWL_STATUS _HwlFe100WaitForLink(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFe100WaitForAutoNeg(HwlAdapter* adapter);
// PHY register 0 (and map byte 19's full-duplex bit) for the record's
// ForcedSpeedDuplex; auto-negotiation off. 1 for an unknown value.
[[nodiscard]] HWL_STATUS _HwlFe100SetForcedSpeedDuplex(HwlAdapter* adapter, const HwlLinkSettings* settings);

// Slots 7, 24, 25, 26, 28, 74, 75 and 142.
[[nodiscard]] HWL_STATUS _HwlFe100SetLed(HwlAdapter* adapter, std::uint8_t mode);
std::int32_t _HwlFe100GetPhyAddress(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFe100GetPhyId(HwlAdapter* adapter, std::uint32_t* id);
[[nodiscard]] HWL_STATUS _HwlFe100ReadPhyRegister16(HwlAdapter* adapter, std::uint32_t phy_register,
                                                    std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlFe100WritePhyRegister16(HwlAdapter* adapter, std::uint32_t phy_register,
                                                     std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlFe100GetSupportedSpeedDuplex(HwlAdapter* adapter, std::uint32_t* mask);
bool _HwlFe100HasLinkStateChanged(HwlAdapter* adapter);
std::uint32_t _HwlFe100GetMediaType(HwlAdapter* adapter);

// Part of the hardware reset: EEPROM word 3 bit 7 into PHY register 28 bit 7
// from revision 15 on.
void _HwlFe100SetupMdiMdix(HwlAdapter* adapter);
