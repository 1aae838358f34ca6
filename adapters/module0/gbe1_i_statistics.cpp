// The gigabit module's statistics totals, interrupt masking, MAC address,
// and the packet and error counts the test path shares with them.
#include <cstring>

#include "gbe1_i_statistics.h"
#include "gbe1_context.h"
#include "gbe1_register_access.h"
#include "gbe1_virt_ops.h"
#include "hwl_status.h"
#include "lan1g_api.h"

namespace {

using namespace gbe1_access;

constexpr std::uint32_t kCrcErrors = 0x4000;
constexpr std::uint32_t kReceiveErrors = 0x4004;
constexpr std::uint32_t kPacketsReceived = 0x40D0;
constexpr std::uint32_t kPacketsTransmitted = 0x40D4;

constexpr std::uint32_t kInterruptMaskSet = 0x000D0;
constexpr std::uint32_t kInterruptMaskClear = 0x000D8;
constexpr std::uint32_t kExtendedInterruptMaskClear = 0x01528;
constexpr std::uint32_t kChipsetInterruptMask = 0x05B68;

constexpr std::uint32_t kReceiveAddressLow = 0x05400;
constexpr std::uint32_t kReceiveAddressHigh = 0x05404;

// One step of the update: a register (with its high half for 64-bit
// counters) added to a total on the MAC codes of the row.
struct StatisticRead {
  std::uint8_t index;
  std::uint16_t low;
  std::uint16_t high;        // 0: a 32-bit counter
  std::uint8_t first;        // MAC codes; 0: every code
  std::uint8_t last;         // 0: no upper limit
  bool skip_integrated_nvm;  // not on the integrated-NVM parts
};

constexpr StatisticRead Reg(std::uint8_t index, std::uint16_t low, std::uint8_t first = 0, std::uint8_t last = 0) {
  return {.index = index, .low = low, .high = 0, .first = first, .last = last, .skip_integrated_nvm = false};
}
constexpr StatisticRead Pair(std::uint8_t index, std::uint16_t low, std::uint8_t first = 0) {
  return {.index = index,
          .low = low,
          .high = static_cast<std::uint16_t>(low + 4),
          .first = first,
          .last = 0,
          .skip_integrated_nvm = false};
}

// In the order the hardware is read (after the packet and CRC counts).
constexpr StatisticRead kStatisticReads[] = {
    Reg(29, 0x4080),
    Reg(6, 0x4018), Reg(7, 0x401C), Reg(8, 0x4020), Reg(9, 0x4028), Reg(10, 0x4030),
    Reg(44, 0x40D8), Reg(45, 0x40DC), Reg(46, 0x40E0), Reg(47, 0x40E4),
    Reg(48, 0x40E8), Reg(49, 0x40EC), Reg(50, 0x40F0), Reg(51, 0x40F4),
    Reg(16, 0x404C), Reg(18, 0x4054),
    Pair(41, 0x40C8), Pair(31, 0x4090),
    {.index = 11, .low = 0x4034, .high = 0, .first = GBE1_CODE_PLIMSBY, .last = 0, .skip_integrated_nvm = true},
    Reg(52, 0x40F8, GBE1_CODE_PLIMSBY), Reg(53, 0x40FC, GBE1_CODE_PLIMSBY),
    Reg(26, 0x4074),
    Reg(2, 0x4008), Reg(12, 0x4038), Reg(4, 0x4010), Reg(5, 0x4014),
    Reg(14, 0x4040), Reg(15, 0x4048), Reg(17, 0x4050),
    Reg(19, 0x4058), Reg(20, 0x405C), Reg(21, 0x4060), Reg(22, 0x4064), Reg(23, 0x4068),
    Reg(24, 0x406C), Reg(25, 0x4070), Reg(26, 0x4074), Reg(27, 0x4078), Reg(28, 0x407C),
    Reg(32, 0x40A0), Reg(33, 0x40A4), Reg(34, 0x40A8), Reg(35, 0x40AC), Reg(36, 0x40B0),
    Pair(30, 0x4088), Pair(40, 0x40C0),
    Reg(3, 0x400C, GBE1_CODE_PLIMSBY), Reg(13, 0x403C, GBE1_CODE_PLIMSBY, GBE1_CODE_STRELL_YORVEL),
    Reg(63, 0x402C, GBE1_CODE_PELLAM), Reg(64, 0x403C, GBE1_CODE_PELLAM),
    Reg(65, 0x4044, GBE1_CODE_PELLAM), Reg(66, 0x40FC, GBE1_CODE_PELLAM),
    Reg(67, 0x4104, GBE1_CODE_PELLAM), Reg(68, 0x4108, GBE1_CODE_PELLAM),
    Reg(69, 0x410C, GBE1_CODE_PELLAM), Reg(70, 0x4110, GBE1_CODE_PELLAM),
    Reg(71, 0x411C, GBE1_CODE_PELLAM), Reg(72, 0x4118, GBE1_CODE_PELLAM), Reg(73, 0x4124, GBE1_CODE_PELLAM),
    Pair(74, 0x4128, GBE1_CODE_PELLAM), Pair(75, 0x4130, GBE1_CODE_PELLAM), Reg(76, 0x4138, GBE1_CODE_PELLAM),
    Reg(37, 0x40B4, GBE1_CODE_LOMREY), Reg(38, 0x40B8, GBE1_CODE_LOMREY), Reg(39, 0x40BC, GBE1_CODE_LOMREY),
};

bool Applies(const StatisticRead& read, std::uint32_t code) {
  if (code < read.first) return false;
  if (read.last != 0 && code > read.last) return false;
  return !(read.skip_integrated_nvm && Gbe1HasIntegratedNvm(code));
}

// A counter that cannot be read counts nothing.
std::uint32_t ReadCounter(HwlAdapter* adapter, std::uint32_t offset) {
  std::uint32_t value = 0;
  if (HwlReadMacRegister32(adapter, offset, &value) != HWL_SUCCESS) return 0;
  return value;
}

std::uint64_t* Totals(HwlAdapter* adapter) { return Gbe1Context(adapter)->statistics.total; }

}  // namespace

HWL_STATUS HwlGbe1GetStatistics(HwlAdapter* adapter, void* buffer, std::uint32_t size) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  (void)HwlGbe1UpdateTotalPacketCounts(adapter, 1, 1);  // answers 0 for an open adapter
  (void)HwlGbe1GetCrcErrorCount(adapter);               // only its totals are wanted here
  const std::uint32_t code = Gbe1MacCode(adapter);
  std::uint64_t* totals = Totals(adapter);
  for (const StatisticRead& read : kStatisticReads) {
    if (!Applies(read, code)) continue;
    std::uint64_t count = ReadCounter(adapter, read.low);
    if (read.high != 0) count |= std::uint64_t{ReadCounter(adapter, read.high)} << 32;
    totals[read.index] += count;
  }
  if (buffer == nullptr) return 1;
  if (size < sizeof(HwlGbe1Statistics)) return HwlStatus(kHwlNotEnoughSpace);
  std::memcpy(buffer, totals, sizeof(HwlGbe1Statistics));
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1ResetStatistics(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (adapter->VirtualFunction != 0) {
    // A VF's totals are recomputed from registers that run on: count from here.
    _HwlGbe1VirtTakeStatisticsBaseline(adapter);
    return HWL_SUCCESS;
  }
  lan1g_clear_hw_cntrs(Gbe1Hw(adapter));
  Gbe1Context(adapter)->statistics = HwlGbe1Statistics{};
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1SetInterrupts(HwlAdapter* adapter, std::uint8_t enable) {
  if (adapter == nullptr || adapter->ModuleContext == nullptr) return HWL_SUCCESS;
  if (enable == 1) {
    WriteMac(adapter, kInterruptMaskSet, 0xFFFFFFFF);
    return HWL_SUCCESS;
  }
  if (enable != 0) return HWL_SUCCESS;
  const std::uint32_t code = Gbe1MacCode(adapter);
  // The oldest MAC keeps bit 3 of its mask.
  WriteMac(adapter, kInterruptMaskClear, code == GBE1_CODE_KELBIN ? 0xFFFFFFF7 : 0xFFFFFFFF);
  if (code == GBE1_CODE_PELLAM) {
    WriteMac(adapter, kExtendedInterruptMaskClear, 0xFFFFFFFF);
    WriteMac(adapter, kChipsetInterruptMask, 0x3FF);
  } else if (code == GBE1_CODE_RALVO) {
    WriteMac(adapter, kChipsetInterruptMask, 0x1F);
  } else if (Gbe1IsCalbrinOrLater(code)) {
    WriteMac(adapter, kExtendedInterruptMaskClear, 0xFFFFFFFF);
    WriteMac(adapter, kChipsetInterruptMask, 0x1FFFFFF);
  }
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1ReadAdapterMacAddress(HwlAdapter* adapter, std::uint8_t* address) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (address == nullptr) return 1;
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  HWL_STATUS status = HwlReadMacRegister32(adapter, kReceiveAddressLow, &low);
  if (status != HWL_SUCCESS) return status;
  status = HwlReadMacRegister32(adapter, kReceiveAddressHigh, &high);
  if (status != HWL_SUCCESS) return status;
  for (int i = 0; i < 4; ++i) address[i] = static_cast<std::uint8_t>(low >> (8 * i));
  address[4] = static_cast<std::uint8_t>(high);
  address[5] = static_cast<std::uint8_t>(high >> 8);
  lan1g_hw* hw = Gbe1Hw(adapter);
  std::memcpy(hw->mac.addr, address, 6);
  std::memcpy(hw->mac.perm_addr, address, 6);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1UpdateTotalPacketCounts(HwlAdapter* adapter, std::uint8_t transmit, std::uint8_t receive) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint64_t* totals = Totals(adapter);
  if (transmit == 1) totals[GBE1_STAT_TX_PACKETS] += ReadCounter(adapter, kPacketsTransmitted);
  if (receive == 1) totals[GBE1_STAT_RX_PACKETS] += ReadCounter(adapter, kPacketsReceived);
  return HWL_SUCCESS;
}

std::uint32_t HwlGbe1GetCrcErrorCount(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  std::uint64_t* totals = Totals(adapter);
  totals[GBE1_STAT_CRC_ERRORS] += ReadCounter(adapter, kCrcErrors);
  const auto crc = static_cast<std::uint32_t>(totals[GBE1_STAT_CRC_ERRORS]);
  if (Gbe1MacCode(adapter) < GBE1_CODE_PLIMSBY) return crc;
  totals[GBE1_STAT_RX_ERRORS] += ReadCounter(adapter, kReceiveErrors);
  return crc + static_cast<std::uint32_t>(totals[GBE1_STAT_RX_ERRORS]);
}
