// Status codes, register offsets and bits of the gigabit shared code.
// Offsets are those of the later controllers' map; the register accessors
// translate them for the oldest MAC.
#pragma once

#include <cstdint>

// ---- status codes: 0 success, negative failures ----------------------------
constexpr std::int32_t LAN1G_SUCCESS = 0;
constexpr std::int32_t LAN1G_ERR_NVM = -1;
constexpr std::int32_t LAN1G_ERR_PHY = -2;
constexpr std::int32_t LAN1G_ERR_CONFIG = -3;
constexpr std::int32_t LAN1G_ERR_PARAM = -4;
constexpr std::int32_t LAN1G_ERR_MAC_INIT = -5;
constexpr std::int32_t LAN1G_ERR_PHY_TYPE = -6;
constexpr std::int32_t LAN1G_ERR_TX_FIFO = -8;
constexpr std::int32_t LAN1G_ERR_RESET = -9;
constexpr std::int32_t LAN1G_ERR_MASTER_REQUESTS_PENDING = -10;
constexpr std::int32_t LAN1G_ERR_HOST_INTERFACE_COMMAND = -11;
constexpr std::int32_t LAN1G_ERR_SWFW_SYNC = -13;
constexpr std::int32_t LAN1G_NOT_IMPLEMENTED = -14;
constexpr std::int32_t LAN1G_ERR_MBX = -15;
constexpr std::int32_t LAN1G_ERR_INVALID_ARGUMENT = -16;
constexpr std::int32_t LAN1G_ERR_NO_SPACE = -17;  // also a numeric PBA that does not fit
constexpr std::int32_t LAN1G_ERR_NVM_PBA_SECTION = -18;
constexpr std::int32_t LAN1G_ERR_INVM_VALUE_NOT_FOUND = -20;
// Not a failure: firmware blocks PHY resets (check_reset_block).
constexpr std::int32_t LAN1G_BLK_PHY_RESET = 12;

// ---- trace masks --------------------------------------------------------------
constexpr std::uint32_t LAN1G_TRACE_ENTRY = 0x10000;
constexpr std::uint32_t LAN1G_TRACE_DIAG = 0x40;

// ---- registers ------------------------------------------------------------------
constexpr std::uint32_t LAN1G_CTRL = 0x00000;
constexpr std::uint32_t LAN1G_STATUS = 0x00008;  // a read of it flushes posted writes
constexpr std::uint32_t LAN1G_EECD = 0x00010;
constexpr std::uint32_t LAN1G_EERD = 0x00014;
constexpr std::uint32_t LAN1G_CTRL_EXT = 0x00018;
constexpr std::uint32_t LAN1G_MDIC = 0x00020;
constexpr std::uint32_t LAN1G_MPHY_ADDR_CTRL = 0x00024;  // mPHY address control
constexpr std::uint32_t LAN1G_FCAL = 0x00028;
constexpr std::uint32_t LAN1G_FCAH = 0x0002C;
constexpr std::uint32_t LAN1G_FCT = 0x00030;
constexpr std::uint32_t LAN1G_PVLN_CTRL_STA = 0x00034;  // MAC-to-PHY interconnect control/status
// What the flow-control address and type registers hold: the 802.3x pause
// frame's destination 01-80-C2-00-00-01 and its type.
constexpr std::uint32_t LAN1G_FLOW_CONTROL_ADDRESS_LOW = 0x00C28001;
constexpr std::uint32_t LAN1G_FLOW_CONTROL_ADDRESS_HIGH = 0x00000100;
constexpr std::uint32_t LAN1G_FLOW_CONTROL_TYPE = 0x00008808;
constexpr std::uint32_t LAN1G_FCTTV = 0x00170;
constexpr std::uint32_t LAN1G_TXCW = 0x00178;
constexpr std::uint32_t LAN1G_RXCW = 0x00180;
constexpr std::uint32_t LAN1G_LEDCTL = 0x00E00;
constexpr std::uint32_t LAN1G_MPHY_DATA = 0x00E10;
constexpr std::uint32_t LAN1G_EXTCNF_CTRL = 0x00F00;
constexpr std::uint32_t LAN1G_PHY_CTRL = 0x00F10;  // the MAC's side of the PHY control
constexpr std::uint32_t LAN1G_I2CCMD = 0x01028;
constexpr std::uint32_t LAN1G_EEWR = 0x0102C;
constexpr std::uint32_t LAN1G_FCRTL = 0x02160;
constexpr std::uint32_t LAN1G_FCRTH = 0x02168;
constexpr std::uint32_t LAN1G_MTA = 0x05200;
constexpr std::uint32_t LAN1G_RAL0 = 0x05400;
constexpr std::uint32_t LAN1G_RAH0 = 0x05404;
constexpr std::uint32_t LAN1G_VFTA = 0x05600;
constexpr std::uint32_t LAN1G_MANC = 0x05820;
constexpr std::uint32_t LAN1G_SWSM = 0x05B50;
constexpr std::uint32_t LAN1G_FWSM = 0x05B54;
constexpr std::uint32_t LAN1G_SW_FW_SYNC = 0x05B5C;
constexpr std::uint32_t LAN1G_HOST_IF = 0x08800;
constexpr std::uint32_t LAN1G_HICR = 0x08F00;

constexpr std::uint32_t LAN1G_EXTCNF_CTRL_SWFLAG = 0x00000020;
constexpr std::uint32_t LAN1G_PHY_CTRL_GBE_DISABLE = 0x00000040;

// ---- PCI configuration --------------------------------------------------------------
constexpr std::uint32_t LAN1G_PCI_HEADER_BYTES = 256;
constexpr std::uint32_t LAN1G_PCI_COMMAND = 0x04;
constexpr std::uint16_t LAN1G_PCI_COMMAND_MWI = 0x0010;
constexpr std::uint32_t LAN1G_PCI_HEADER_TYPE = 0x0E;
