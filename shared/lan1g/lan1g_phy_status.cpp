// What a PHY reports once a link is up: cable polarity, cable length and
// the PHY information (crossover, receiver status of both ends). Every value
// read here comes from the PHY, so every index is checked against its table
// before it is used.
#include "lan1g_phy_setup.h"

#include <iterator>

#include "lan1g_api.h"
#include "lan1g_link_generic.h"
#include "lan1g_osdep.h"

namespace {

// PHY registers.
constexpr std::uint32_t k1000tStatus = 10;
constexpr std::uint32_t kM88SpecificControl = 16;
constexpr std::uint32_t kM88SpecificStatus = 17;
constexpr std::uint32_t kM88PageSelect = 22;
constexpr std::uint32_t kM88Gen2LengthPage = 7;
constexpr std::uint32_t kM88Gen2Length = 16;  // plus the PHY address
constexpr std::uint32_t kM88Gen2Unit = 21;
constexpr std::uint32_t kM88C90LengthPage = 5;
constexpr std::uint32_t kM88C90Length = 26;
constexpr std::uint32_t kQuarnPortStatus = 17;
constexpr std::uint32_t kQuarnPcsInit = 0x00B4;
constexpr std::uint32_t kVexaExtendedStatus = 16;
constexpr std::uint32_t kVexaSpecialControl = 17;
constexpr std::uint32_t kVexaMdixControl = 28;
constexpr std::uint32_t kHarboldStatus2 = 26;
constexpr std::uint32_t kHarboldDiagnostics = 31;
constexpr std::uint32_t kQuarn2Channels[] = {0x11B1, 0x12B1, 0x14B1, 0x18B1};  // A-D

// Bits.
constexpr std::uint16_t kLocalReceiverOk = 0x2000;
constexpr std::uint16_t kRemoteReceiverOk = 0x1000;
constexpr std::uint16_t kM88PolarityReversalDisable = 0x0002;
constexpr std::uint16_t kM88PolarityReversed = 0x0002;
constexpr std::uint16_t kM88Mdix = 0x0040;
constexpr std::uint16_t kM88Gen2UnitMetres = 0x0400;
constexpr std::uint16_t kQuarnPolarityReversed = 0x0002;
constexpr std::uint16_t kQuarnMdix = 0x0800;
constexpr std::uint16_t kQuarnPcsPolarity = 0x0078;
constexpr std::uint16_t kVexaPolarityReversed = 0x0100;
constexpr std::uint16_t kVexaAutoPolarityDisabled = 0x0010;
constexpr std::uint16_t kVexaForcedPolarity = 0x0020;
constexpr std::uint16_t kVexaMdixStatus = 0x0020;
constexpr std::uint16_t kHarboldPolarityReversed = 0x0400;
constexpr std::uint16_t kHarboldMdix = 0x0800;

constexpr std::int32_t kUndefined = 255;
constexpr std::uint16_t kHarboldLengthUnavailable = 255;

// Metres, by the m88 status register's 3-bit index; index i spans entries
// i and i + 1, so the last entry is only ever an upper bound.
constexpr std::uint16_t kM88CableLength[] = {0, 50, 80, 110, 140, 140, 255};
constexpr std::uint32_t kM88IndexLimit = std::size(kM88CableLength) - 1;

// Metres, by the quarn_2 channels' 7-bit gain index.
constexpr std::uint16_t kQuarn2CableLength[] = {
    0,   0,   0,   0,   0,   0,   0,   0,   3,   5,   8,   11,  13,  16,  18,  21,  0,   0,  0,   3,   6,   10,  13,
    16,  19,  23,  26,  29,  32,  35,  38,  41,  6,   10,  14,  18,  22,  26,  30,  33,  37, 41,  44,  48,  51,  54,
    58,  61,  21,  26,  31,  35,  40,  44,  49,  53,  57,  61,  65,  68,  72,  75,  79,  82, 40,  45,  51,  56,  61,
    66,  70,  75,  79,  83,  87,  91,  94,  98,  101, 104, 60,  66,  72,  77,  82,  87,  92, 96,  100, 104, 108, 111,
    114, 117, 119, 121, 83,  89,  95,  100, 105, 109, 113, 116, 119, 122, 124, 104, 109, 114, 118, 121, 124};
static_assert(std::size(kQuarn2CableLength) == 113);
constexpr std::uint32_t kQuarn2LastIndex = std::size(kQuarn2CableLength) - 1;
constexpr std::uint16_t kQuarn2Margin = 15;

[[nodiscard]] std::int32_t Read(lan1g_hw* hw, std::uint32_t reg, std::uint16_t* data) {
  *data = 0;
  return lan1g_read_phy_reg(hw, reg, data);
}

// The bounds of an m88 table index and their mean; -2 for an index the
// table cannot bound.
[[nodiscard]] std::int32_t SetM88Lengths(lan1g_hw* hw, std::uint32_t index) {
  if (index >= kM88IndexLimit) return LAN1G_ERR_PHY;
  hw->phy.min_cable_length = kM88CableLength[index];
  hw->phy.max_cable_length = kM88CableLength[index + 1];
  hw->phy.cable_length = static_cast<std::uint16_t>((hw->phy.min_cable_length + hw->phy.max_cable_length) / 2);
  return LAN1G_SUCCESS;
}

// A measured length in the unit the unit register names.
void SetMeasuredLength(lan1g_hw* hw, std::uint16_t length, std::uint16_t unit) {
  const std::uint16_t metres = (unit & kM88Gen2UnitMetres) != 0 ? length : static_cast<std::uint16_t>(length / 100);
  hw->phy.min_cable_length = metres;
  hw->phy.max_cable_length = metres;
  hw->phy.cable_length = metres;
}

// Runs `measure` with the m88 page register on `page` and always puts the
// page that was selected back, whatever `measure` answered: a PHY left on
// another page would misread every later access to the registers of page 0.
template <typename Measure>
[[nodiscard]] std::int32_t OnM88Page(lan1g_hw* hw, std::uint16_t page, Measure measure) {
  std::uint16_t held = 0;
  std::int32_t ret_val = Read(hw, kM88PageSelect, &held);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  ret_val = lan1g_write_phy_reg(hw, kM88PageSelect, page);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  const std::int32_t measured = measure();
  ret_val = lan1g_write_phy_reg(hw, kM88PageSelect, held);
  return measured != LAN1G_SUCCESS ? measured : ret_val;
}

// The 1000 Mb/s part of the PHY information: cable length and the two
// receiver states; below 1000 Mb/s all three are undefined and not read.
[[nodiscard]] std::int32_t ReadGigabitInfo(lan1g_hw* hw, bool gigabit) {
  if (!gigabit) {
    hw->phy.cable_length = kUndefined;
    hw->phy.local_rx = kUndefined;
    hw->phy.remote_rx = kUndefined;
    return LAN1G_SUCCESS;
  }
  std::int32_t ret_val = lan1g_get_cable_length(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  std::uint16_t data = 0;
  ret_val = Read(hw, k1000tStatus, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  hw->phy.local_rx = (data & kLocalReceiverOk) != 0 ? 1 : 0;
  hw->phy.remote_rx = (data & kRemoteReceiverOk) != 0 ? 1 : 0;
  return LAN1G_SUCCESS;
}

// PHY information is only meaningful with a link. `name` is the caller's.
[[nodiscard]] std::int32_t RequireLink(lan1g_hw* hw, const char* name) {
  bool link = false;
  const std::int32_t ret_val = lan1g_phy_has_link_generic(hw, 1, 0, &link);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  if (!link) {
    HwlDebugPrint(LAN1G_TRACE_DIAG, "%s: Phy info is only valid if link is up\n", name);
    return LAN1G_ERR_CONFIG;
  }
  return LAN1G_SUCCESS;
}

// Polarity from one register bit.
[[nodiscard]] std::int32_t PolarityFromBit(lan1g_hw* hw, std::uint32_t reg, std::uint16_t bit) {
  std::uint16_t data = 0;
  const std::int32_t ret_val = Read(hw, reg, &data);
  if (ret_val == LAN1G_SUCCESS) hw->phy.cable_polarity = (data & bit) != 0 ? 1 : 0;
  return ret_val;
}

}  // namespace

// ---- polarity ----------------------------------------------------------------------------

std::int32_t lan1g_check_polarity_m88(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  return PolarityFromBit(hw, kM88SpecificStatus, kM88PolarityReversed);
}

std::int32_t lan1g_check_polarity_quarn(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint16_t data = 0;
  const std::int32_t ret_val = Read(hw, kQuarnPortStatus, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  // At 1000 Mb/s the port status does not carry polarity; the PCS does.
  if ((data & 0xC000) == 0xC000) return PolarityFromBit(hw, kQuarnPcsInit, kQuarnPcsPolarity);
  hw->phy.cable_polarity = (data & kQuarnPolarityReversed) != 0 ? 1 : 0;
  return ret_val;
}

std::int32_t lan1g_check_polarity_vexa(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.polarity_correction) return PolarityFromBit(hw, kVexaExtendedStatus, kVexaPolarityReversed);
  return PolarityFromBit(hw, kVexaSpecialControl, kVexaForcedPolarity);
}

std::int32_t lan1g_check_polarity_harbold(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  return PolarityFromBit(hw, kHarboldStatus2, kHarboldPolarityReversed);
}

// ---- cable length ------------------------------------------------------------------------

std::int32_t lan1g_get_cable_length_m88(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint16_t data = 0;
  const std::int32_t ret_val = Read(hw, kM88SpecificStatus, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  return SetM88Lengths(hw, (data >> 7) & 0x7);
}

std::int32_t lan1g_get_cable_length_m88_gen2(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  switch (hw->phy.id) {
    case LAN1G_PHY_ID_WIMBREL: {
      // Paged by the offset itself.
      std::uint16_t length = 0;
      std::uint16_t unit = 0;
      std::int32_t ret_val = Read(hw, (kM88Gen2LengthPage << 16) + kM88Gen2Length + hw->phy.addr, &length);
      if (ret_val != LAN1G_SUCCESS) return ret_val;
      ret_val = Read(hw, (kM88Gen2LengthPage << 16) + kM88Gen2Unit, &unit);
      if (ret_val != LAN1G_SUCCESS) return ret_val;
      SetMeasuredLength(hw, length, unit);
      return LAN1G_SUCCESS;
    }
    case LAN1G_PHY_ID_M88_DC0:
    case LAN1G_PHY_ID_M88_DF0:
    case LAN1G_PHY_ID_M88_EA0:
      return OnM88Page(hw, kM88Gen2LengthPage, [hw] {
        std::uint16_t length = 0;
        std::uint16_t unit = 0;
        std::int32_t ret_val = Read(hw, kM88Gen2Length + hw->phy.addr, &length);
        if (ret_val != LAN1G_SUCCESS) return ret_val;
        ret_val = Read(hw, kM88Gen2Unit, &unit);
        if (ret_val != LAN1G_SUCCESS) return ret_val;
        SetMeasuredLength(hw, length, unit);
        return LAN1G_SUCCESS;
      });
    case LAN1G_PHY_ID_M88_C90:
      return OnM88Page(hw, kM88C90LengthPage, [hw] {
        std::uint16_t data = 0;
        const std::int32_t ret_val = Read(hw, kM88C90Length, &data);
        if (ret_val != LAN1G_SUCCESS) return ret_val;
        return SetM88Lengths(hw, (data >> 7) & 0x7);
      });
    default:
      return LAN1G_ERR_PHY;
  }
}

std::int32_t lan1g_get_cable_length_quarn_2(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint32_t sum = 0;
  // The search for the extremes starts from the far ends of the table.
  std::uint32_t smallest = kQuarn2LastIndex;
  std::uint32_t largest = 0;
  for (std::uint32_t reg : kQuarn2Channels) {
    std::uint16_t data = 0;
    const std::int32_t ret_val = Read(hw, reg, &data);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
    const std::uint32_t index = data >> 9;
    if (index == 0 || index > kQuarn2LastIndex) return LAN1G_ERR_PHY;
    sum += kQuarn2CableLength[index];
    if (kQuarn2CableLength[index] < kQuarn2CableLength[smallest]) smallest = index;
    if (kQuarn2CableLength[index] > kQuarn2CableLength[largest]) largest = index;
  }
  // The two channels that disagree most are dropped; the other two averaged.
  sum -= kQuarn2CableLength[smallest] + kQuarn2CableLength[largest];
  const std::uint16_t gain = static_cast<std::uint16_t>(sum / 2);
  hw->phy.min_cable_length = gain > kQuarn2Margin ? static_cast<std::uint16_t>(gain - kQuarn2Margin) : 0;
  hw->phy.max_cable_length = static_cast<std::uint16_t>(gain + kQuarn2Margin);
  hw->phy.cable_length = static_cast<std::uint16_t>((hw->phy.min_cable_length + hw->phy.max_cable_length) / 2);
  return LAN1G_SUCCESS;
}

std::int32_t lan1g_get_cable_length_harbold(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::uint16_t data = 0;
  const std::int32_t ret_val = Read(hw, kHarboldDiagnostics, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  const std::uint16_t length = (data >> 2) & 0xFF;
  if (length == kHarboldLengthUnavailable) return LAN1G_ERR_PHY;
  hw->phy.cable_length = length;
  return LAN1G_SUCCESS;
}

// ---- PHY information -----------------------------------------------------------------------

std::int32_t lan1g_get_phy_info_m88(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  if (hw->phy.media_type != lan1g_media_type_copper) {
    LAN1G_DIAG("%s: Phy info is only valid for copper media\n");
    return LAN1G_ERR_CONFIG;
  }
  std::int32_t ret_val = RequireLink(hw, __func__);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  std::uint16_t data = 0;
  ret_val = Read(hw, kM88SpecificControl, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  hw->phy.polarity_correction = (data & kM88PolarityReversalDisable) != 0;
  ret_val = lan1g_check_polarity_m88(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  ret_val = Read(hw, kM88SpecificStatus, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  hw->phy.is_mdix = (data & kM88Mdix) != 0;
  return ReadGigabitInfo(hw, ((data >> 14) & 0x3) == 2);
}

std::int32_t lan1g_get_phy_info_quarn(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::int32_t ret_val = RequireLink(hw, __func__);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  hw->phy.polarity_correction = true;
  ret_val = lan1g_check_polarity_quarn(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  std::uint16_t data = 0;
  ret_val = Read(hw, kQuarnPortStatus, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  hw->phy.is_mdix = (data & kQuarnMdix) != 0;
  return ReadGigabitInfo(hw, ((data >> 14) & 0x3) == 3);
}

std::int32_t lan1g_get_phy_info_vexa(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::int32_t ret_val = RequireLink(hw, __func__);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  std::uint16_t data = 0;
  ret_val = Read(hw, kVexaSpecialControl, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  hw->phy.polarity_correction = (data & kVexaAutoPolarityDisabled) == 0;
  if (hw->phy.polarity_correction) {
    ret_val = lan1g_check_polarity_vexa(hw);
    if (ret_val != LAN1G_SUCCESS) return ret_val;
  } else {
    hw->phy.cable_polarity = (data & kVexaForcedPolarity) != 0 ? 1 : 0;
  }
  ret_val = Read(hw, kVexaMdixControl, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  hw->phy.is_mdix = (data & kVexaMdixStatus) != 0;
  // A 10/100 PHY: nothing of the 1000 Mb/s part.
  return ReadGigabitInfo(hw, false);
}

std::int32_t lan1g_get_phy_info_harbold(lan1g_hw* hw) {
  LAN1G_TRACE_ENTER();
  std::int32_t ret_val = RequireLink(hw, __func__);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  hw->phy.polarity_correction = true;
  ret_val = lan1g_check_polarity_harbold(hw);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  std::uint16_t data = 0;
  ret_val = Read(hw, kHarboldStatus2, &data);
  if (ret_val != LAN1G_SUCCESS) return ret_val;
  hw->phy.is_mdix = (data & kHarboldMdix) != 0;
  return ReadGigabitInfo(hw, ((data >> 8) & 0x3) == 2);
}
