#include "lan10g_bypass.h"

#include "lan10g_osdep.h"
#include "lan10g_velnik_link.h"

namespace {

constexpr lan10g_bypass_pins kBypassPins[] = {
    {.type = lan10g_mac_velnik, .clock = 0x80, .data_out = 0x01, .data_in = 0x40},
    {.type = lan10g_mac_tessal, .clock = 0x04, .data_out = 0x01, .data_in = 0x02},
};

constexpr std::uint32_t Direction(std::uint32_t level) { return level << 8; }
constexpr std::uint32_t kPinChangeMs = 1;
constexpr std::uint32_t kSettleMs = 100;  // after a write the controller does not echo
constexpr int kPage0Reads = 6;

// One pin change: written, flushed and given its millisecond.
void Drive(lan10g_hw* hw, std::uint32_t esdp) {
  lan10g_write_reg(hw, LAN10G_ESDP, esdp);
  lan10g_write_flush(hw);
  lan10g_msec_delay(kPinChangeMs);
}

bool Answers(std::uint32_t in_reg, std::uint32_t out_reg) {
  if (((in_reg ^ out_reg) & LAN10G_BYPASS_PAGE_MASK) != 0) return false;
  switch (in_reg >> 30) {
    case 0:
      return ((in_reg ^ out_reg) & LAN10G_BYPASS_PAGE0_ECHO) == 0 && (out_reg & LAN10G_BYPASS_PAGE0_STATUS) != 0;
    case 1:
      return ((in_reg ^ out_reg) & LAN10G_BYPASS_PAGE1_ECHO) == 0;
    default:
      return true;
  }
}

}  // namespace

const lan10g_bypass_pins* lan10g_bypass_pins_of(std::int32_t type) {
  for (const lan10g_bypass_pins& row : kBypassPins) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

std::int32_t lan10g_bypass_rw_generic(lan10g_hw* hw, std::uint32_t command, std::uint32_t* status) {
  if (status == nullptr) return LAN10G_ERR_PARAM;
  const lan10g_bypass_pins* pins = lan10g_bypass_pins_of(hw->mac.type);
  if (pins == nullptr) return LAN10G_ERR_DEVICE_NOT_SUPPORTED;
  *status = 0;

  std::uint32_t esdp = lan10g_read_reg(hw, LAN10G_ESDP);
  esdp |= Direction(pins->clock) | Direction(pins->data_out);
  esdp &= ~Direction(pins->data_in);
  esdp |= pins->clock | pins->data_out;
  Drive(hw, esdp);

  // Start: data falls while the clock is high.
  esdp &= ~pins->data_out;
  Drive(hw, esdp);
  esdp &= ~pins->clock;
  Drive(hw, esdp);

  for (int bit = 31; bit >= 0; --bit) {
    if ((command >> bit & 1u) != 0) {
      esdp |= pins->data_out;
    } else {
      esdp &= ~pins->data_out;
    }
    Drive(hw, esdp);
    esdp |= pins->clock;
    Drive(hw, esdp);
    esdp &= ~pins->clock;
    Drive(hw, esdp);
    esdp = lan10g_read_reg(hw, LAN10G_ESDP);
    *status = *status << 1 | ((esdp & pins->data_in) != 0 ? 1u : 0u);
    lan10g_msec_delay(kPinChangeMs);
  }

  // Stop: data rises while the clock is high.
  esdp |= pins->clock;
  esdp &= ~pins->data_out;
  Drive(hw, esdp);
  esdp |= pins->data_out;
  lan10g_write_reg(hw, LAN10G_ESDP, esdp);
  lan10g_write_flush(hw);

  *status = (*status & ~LAN10G_BYPASS_PAGE_MASK) | (command & LAN10G_BYPASS_PAGE_MASK);
  return LAN10G_SUCCESS;
}

std::uint8_t lan10g_bypass_valid_rd_generic(std::uint32_t in_reg, std::uint32_t out_reg) {
  return Answers(in_reg, out_reg) ? 1 : 0;
}

std::int32_t lan10g_bypass_set_generic(lan10g_hw* hw, std::uint32_t command, std::uint32_t event,
                                       std::uint32_t action) {
  std::uint32_t reply = 0;
  if (lan10g_bypass_rw_generic(hw, command, &reply) != LAN10G_SUCCESS) return LAN10G_ERR_INVALID_ARGUMENT;
  const std::uint32_t wanted = (reply & ~event) | LAN10G_BYPASS_WRITE | action;
  if (lan10g_bypass_rw_generic(hw, wanted, &reply) != LAN10G_SUCCESS) return LAN10G_ERR_INVALID_ARGUMENT;

  // Only page 0 echoes what was written; the others are given time to take it.
  if ((command & LAN10G_BYPASS_PAGE_MASK) != 0) {
    lan10g_msec_delay(kSettleMs);
    return LAN10G_SUCCESS;
  }
  for (int read = 0; read < kPage0Reads; ++read) {
    if (lan10g_bypass_rw_generic(hw, 0, &reply) != LAN10G_SUCCESS) return LAN10G_ERR_INVALID_ARGUMENT;
    if (Answers(wanted, reply)) return LAN10G_SUCCESS;
  }
  return LAN10G_ERR_BYPASS;
}

std::int32_t lan10g_bypass_rd_eep_generic(lan10g_hw* hw, std::uint32_t address, std::uint8_t* value) {
  // Without a place for the byte no exchange starts.
  if (value == nullptr) return LAN10G_ERR_INVALID_ARGUMENT;
  const std::uint32_t command = LAN10G_BYPASS_PAGE_EEPROM | LAN10G_BYPASS_WRITE | (address & 0xFF) << 8;
  std::uint32_t reply = 0;
  // The write (bit 16 clear) only sets the controller's address.
  if (lan10g_bypass_rw_generic(hw, command, &reply) != LAN10G_SUCCESS) return LAN10G_ERR_INVALID_ARGUMENT;
  lan10g_msec_delay(kSettleMs);
  if (lan10g_bypass_rw_generic(hw, command & ~LAN10G_BYPASS_WRITE, &reply) != LAN10G_SUCCESS) {
    return LAN10G_ERR_INVALID_ARGUMENT;
  }
  *value = static_cast<std::uint8_t>(reply & 0xFF);
  return LAN10G_SUCCESS;
}

void lan10g_init_bypass_ops(lan10g_hw* hw) {
  lan10g_mac_ops& mac = hw->mac.ops;
  mac.bypass_rw = lan10g_bypass_rw_generic;
  mac.bypass_valid_rd = lan10g_bypass_valid_rd_generic;
  mac.bypass_set = lan10g_bypass_set_generic;
  mac.bypass_rd_eep = lan10g_bypass_rd_eep_generic;
}
