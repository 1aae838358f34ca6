// The PHY of a lan10o port: which kind it is and where it answers, as the
// EEPROM's section 2 records them, and its registers through the one MDIO
// register of the board, which takes a whole management frame (clause 22 or
// clause 45) per write.
#pragma once

#include <cstdint>

#include "lan10o_context.h"

constexpr std::uint32_t LAN10O_PHY_TYPE_MAX = 10;

// Frame fields of the MDIO register.
constexpr std::uint32_t LAN10O_MDIO_CLAUSE22 = 0x40000000;  // start 01; clause 45 starts 00
constexpr std::uint32_t LAN10O_MDIO_READ22 = 0x20000000;
constexpr std::uint32_t LAN10O_MDIO_WRITE = 0x10000000;
constexpr std::uint32_t LAN10O_MDIO_READ45 = 0x30000000;
constexpr std::uint32_t LAN10O_MDIO_TURNAROUND = 0x20000;
constexpr std::uint32_t LAN10O_MDIO_ADDRESS_SHIFT = 23;
constexpr std::uint32_t LAN10O_MDIO_REGISTER_SHIFT = 18;  // register (clause 22) or device (clause 45)
constexpr std::uint32_t LAN10O_IR_MDIO_STATUS = 0x21F0;   // bit 0: the last clause-45 frame completed
constexpr std::uint32_t LAN10O_MDIO_COMPLETE = 1;
// A device argument of the Ex operations: 32 * f + n is device n of PHY address P | f.
constexpr std::uint32_t LAN10O_PHY_DEVICE_LIMIT = 64;
constexpr std::uint32_t LAN10O_PHY_ADDRESS_LIMIT = 32;
constexpr std::uint32_t LAN10O_CLAUSE22_REGISTERS = 32;

// Reads the PHY type and address bytes of the adapter's function, once (a
// type already known is kept); the earliest failing read is answered.
[[nodiscard]] HWL_STATUS _HwlLan10oIdentifyPhy(HwlAdapter* adapter);

// The PHY slots. A device, register or PHY address that does not fit its
// frame field answers 1 and sends nothing.
std::int32_t _HwlLan10oGetPhyAddress(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10oGetPhyId(HwlAdapter* adapter, std::uint32_t* id);
[[nodiscard]] HWL_STATUS _HwlLan10oReadPhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlLan10oReadPhyRegister16Ex(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg,
                                                       std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlLan10oWritePhyRegister16(HwlAdapter* adapter, std::uint32_t reg, std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlLan10oWritePhyRegister16Ex(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg,
                                                        std::uint16_t value);

// The frames themselves, at the identified PHY address. Clause 22 waits 3 ms
// per frame; clause 45 waits for each frame's completion ("Timeout Error"
// when it never comes).
[[nodiscard]] HWL_STATUS _HwlLan10oReadPhyRegisterClause22(HwlAdapter* adapter, std::uint32_t reg,
                                                           std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlLan10oWritePhyRegisterClause22(HwlAdapter* adapter, std::uint32_t reg,
                                                            std::uint16_t value);
[[nodiscard]] HWL_STATUS _HwlLan10oReadPhyRegisterClause45(HwlAdapter* adapter, std::uint32_t device, std::uint32_t reg,
                                                           std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlLan10oWritePhyRegisterClause45(HwlAdapter* adapter, std::uint32_t device,
                                                            std::uint32_t reg, std::uint16_t value);
// Waits for a clause-45 frame's completion and acknowledges it.
[[nodiscard]] HWL_STATUS _HwlLan10oCheckPhyInterruptStatus(HwlAdapter* adapter);
