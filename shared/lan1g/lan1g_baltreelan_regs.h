// Registers, bits and PHY offsets of the chipset-integrated family that its
// chip file's sources share. Internal to the chip file.
#pragma once

#include <cstdint>

#include "lan1g_phy_generic.h"

namespace lan1g_chipset_regs {

// MAC registers.
constexpr std::uint32_t kSmbusSource = 0x0000C;  // SMBus frequency 12-13, address 17-23
constexpr std::uint32_t kConfigSwitches = 0x00028;
constexpr std::uint32_t kPhyConfigTiming = 0x0003C;
constexpr std::uint32_t kInterruptCause = 0x000C0;
constexpr std::uint32_t kInterruptMaskClear = 0x000D8;
constexpr std::uint32_t kReceiveControl = 0x00100;
constexpr std::uint32_t kTransmitControl = 0x00400;
constexpr std::uint32_t kExtConfigSize = 0x00F08;
constexpr std::uint32_t kPacketBufferAllocation = 0x01000;
constexpr std::uint32_t kPacketBufferSize = 0x01008;
constexpr std::uint32_t kRegister100C = 0x0100C;
constexpr std::uint32_t kRegister3004 = 0x03004;
constexpr std::uint32_t kTransmitDescriptorControl0 = 0x03828;
constexpr std::uint32_t kTransmitQueue0 = 0x03840;
constexpr std::uint32_t kTransmitDescriptorControl1 = 0x03928;
constexpr std::uint32_t kTransmitQueue1 = 0x03940;
constexpr std::uint32_t kReceiveRegister = 0x05008;
constexpr std::uint32_t kReceiveAddressCrc0 = 0x05F50;

// Device control and status.
constexpr std::uint32_t kCtrlLanphypcOverride = 0x00010000;
constexpr std::uint32_t kCtrlLanphypcValue = 0x00020000;
constexpr std::uint32_t kCtrlBit19 = 0x00080000;
constexpr std::uint32_t kCtrlDeviceReset = 0x04000000;
constexpr std::uint32_t kCtrlPhyReset = 0x80000000;
constexpr std::uint32_t kStatusLanInitDone = 0x00000200;
constexpr std::uint32_t kStatusPhyResetAsserted = 0x00000400;
constexpr std::uint32_t kStatusBit31 = 0x80000000;
constexpr std::uint32_t kEecdPresent = 0x00000100;
constexpr std::uint32_t kCtrlExtLanphypcDone = 0x00000004;
constexpr std::uint32_t kCtrlExtForceSmbus = 0x00000800;
constexpr std::uint32_t kCtrlExtBit17 = 0x00020000;
constexpr std::uint32_t kCtrlExtBit20 = 0x00100000;
constexpr std::uint32_t kCtrlExtBit22 = 0x00400000;
constexpr std::uint32_t kPhyConfigTimingMask = 0x0C000000;
constexpr std::uint32_t kPhyConfigTiming50ms = 0x08000000;

// EXTCNF_CTRL and its size register.
constexpr std::uint32_t kExtcnfLcdWriteDisabled = 0x00000001;
constexpr std::uint32_t kExtcnfOemWriteDisabled = 0x00000008;
constexpr std::uint32_t kExtcnfGatePhyConfig = 0x00000080;
constexpr std::uint32_t kExtcnfPointerMask = 0x0FFF0000;
constexpr std::uint32_t kExtcnfPointerShift = 16;
constexpr std::uint32_t kExtcnfLengthMask = 0x00FF0000;
constexpr std::uint32_t kExtcnfLengthShift = 16;

// Configuration switches: what enables the software LCD and OEM-bit set-up.
constexpr std::uint32_t kSwConfigMaskQuarn3 = 0x00000001;
constexpr std::uint32_t kSwConfigMask = 0x08000000;

// FWSM.
constexpr std::uint32_t kFwsmModeMask = 0x0000000E;
constexpr std::uint32_t kFwsmModeIamt = 0x00000004;  // mode 2
constexpr std::uint32_t kFwsmBit2 = 0x00000004;
constexpr std::uint32_t kFwsmResetAllowed = 0x00000040;
constexpr std::uint32_t kFwsmValid = 0x00008000;

// PHY control (0x0F10).
constexpr std::uint32_t kPhyCtrlD0Lplu = 0x00000002;
constexpr std::uint32_t kPhyCtrlNonD0Lplu = 0x00000004;
constexpr std::uint32_t kPhyCtrlNonD0GbeDisable = 0x00000008;
constexpr std::uint32_t kPhyCtrlGbeDisable = 0x00000040;

// PHY registers (page.register in the dresk encoding) and bits.
constexpr std::uint32_t kPhyOemBits = lan1g_phy_reg(768, 25);
constexpr std::uint32_t kPhySmbusAddress = lan1g_phy_reg(768, 26);
constexpr std::uint32_t kPhyLedConfig = lan1g_phy_reg(768, 30);
constexpr std::uint32_t kPhyKmrnMode = lan1g_phy_reg(769, 16);
constexpr std::uint32_t kPhyPortControl17 = lan1g_phy_reg(769, 17);
constexpr std::uint32_t kPhyPortControl23 = lan1g_phy_reg(769, 23);
constexpr std::uint32_t kPhyPortControl25 = lan1g_phy_reg(769, 25);
constexpr std::uint32_t kPhyPage770Reg16 = lan1g_phy_reg(770, 16);
constexpr std::uint16_t kOemLplu = 0x0004;
constexpr std::uint16_t kOemGbeDisable = 0x0040;
constexpr std::uint16_t kOemRestartAutoneg = 0x0400;
constexpr std::uint16_t kSmbusAddressMask = 0x007F;
constexpr std::uint16_t kSmbusAddressValid = 0x0080;
constexpr std::uint16_t kSmbusFreqLow = 0x0100;
constexpr std::uint16_t kSmbusBit9 = 0x0200;
constexpr std::uint16_t kSmbusFreqHigh = 0x1000;
constexpr std::uint16_t kKmrnSlowMdio = 0x0400;
constexpr std::uint16_t kPortControl17Bit4 = 0x0010;
constexpr std::uint16_t kPortControl23Bit0 = 0x0001;

}  // namespace lan1g_chipset_regs
