// The server controllers' link-side registers: EEE, the pool registers, the
// receive queues' descriptor controls and the registers a receive FIFO flush
// saves and restores, and the PCS configuration. They are plain stores; the
// behaviour that goes with them (the device reset of control bit 29 and its
// done bit, the 2.5 Gb/s status bits, queues that will not stop) is switched
// by the features and lives in lan1g_server_link.cpp.
#pragma once

#include <cstdint>

#include "sim/devices/blocks/register_file.h"

namespace sim::lan1g {

constexpr std::uint32_t kEeeControl = 0x0E30;       // bits 16-18 the EEE enables
constexpr std::uint32_t kEeeSetup = 0x0E34;         // bit 23 LPI clock stop
constexpr std::uint32_t kEeeAdvertisement = 0x0E38;  // bits 2-3
constexpr std::uint32_t kRxDescriptorControl = 0x2828;  // + 0x100 per queue, 4 queues
constexpr std::uint32_t kRxQueues = 4;
constexpr std::uint32_t kRxQueueEnable = 0x02000000;
constexpr std::uint32_t kPoolSwitchCalbrin = 0x3500;
constexpr std::uint32_t kPcsConfig = 0x4200;
constexpr std::uint32_t kRxLongPacket = 0x5004;
constexpr std::uint32_t kPoolControl = 0x581C;
constexpr std::uint32_t kPoolSwitch = 0x5ACC;
constexpr std::uint32_t kPcieControl = 0x5B00;  // bits 12-15 completion time-out, 16 resend, 18 keep zero
constexpr std::uint32_t kFullDeviceReset = 0x20000000;  // control
constexpr std::uint32_t kFullDeviceResetDone = 0x00100000;  // status, write 1 to clear
constexpr std::uint32_t kStatus2500Part = 0x00001000;
constexpr std::uint32_t kStatus2500Override = 0x00002000;

inline constexpr Register kServerLinkRegisters[] = {
    {.name = "EEER", .offset = kEeeControl, .width = 4, .read_only = 0xE0000000},  // 29-31 status
    {.name = "EEE_SU", .offset = kEeeSetup, .width = 4},
    {.name = "IPCNFG", .offset = kEeeAdvertisement, .width = 4},
    {.name = "RXDCTL0", .offset = kRxDescriptorControl, .width = 4},
    {.name = "RXDCTL1", .offset = kRxDescriptorControl + 0x100, .width = 4},
    {.name = "RXDCTL2", .offset = kRxDescriptorControl + 0x200, .width = 4},
    {.name = "RXDCTL3", .offset = kRxDescriptorControl + 0x300, .width = 4},
    {.name = "POOL_SWITCH_26", .offset = kPoolSwitchCalbrin, .width = 4},
    {.name = "PCS_CFG", .offset = kPcsConfig, .width = 4},
    {.name = "RLPML", .offset = kRxLongPacket, .width = 4},
    {.name = "POOL_CONTROL", .offset = kPoolControl, .width = 4},
    {.name = "POOL_SWITCH", .offset = kPoolSwitch, .width = 4},
};

}  // namespace sim::lan1g
