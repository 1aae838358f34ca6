// The capability discovery and the parser that turns the firmware's list of
// 32-byte elements into the function's or the device's record.
#include "lan40g_aq_command.h"
#include "lan40g_commands.h"
#include "lan40g_osdep.h"

namespace {

constexpr std::uint32_t kFilterControl = 0x1C0AC0;        // bit 16: the 0x0040 table size is the element's
constexpr std::uint32_t kTableSizeFromElement = 0x10000;
constexpr std::uint32_t kDefaultTableSize = 128;

using Caps = lan40g_capabilities;

// What one capability ID fills. Every member present is stored: the element's
// number, logical and physical IDs into the u32 fields, 1 into the mark, and
// the pin the physical ID names into a pin table.
struct CapabilityRow {
  std::uint16_t id;
  bool only_when_one = false;  // stored only when the element's number is 1
  std::uint8_t Caps::* mark = nullptr;
  std::uint32_t Caps::* number = nullptr;
  std::uint32_t Caps::* logical = nullptr;
  std::uint32_t Caps::* physical = nullptr;
  std::uint8_t (Caps::* pins)[LAN40G_CAPABILITY_PINS] = nullptr;
  bool table_size = false;  // the number as the 0x0040 table size, when the filter control says so
};

constexpr CapabilityRow kCapabilityRows[] = {
    {.id = 0x0001, .number = &Caps::value_01},
    {.id = 0x0002, .number = &Caps::value_02},
    {.id = 0x0003, .number = &Caps::value_03},
    {.id = 0x0004, .number = &Caps::value_04},
    {.id = 0x0005, .number = &Caps::value_05},
    {.id = 0x0012, .only_when_one = true, .mark = &Caps::flag_12},
    {.id = 0x0014, .only_when_one = true, .mark = &Caps::flag_14},
    {.id = 0x0015, .only_when_one = true, .mark = &Caps::flag_15},
    {.id = 0x0016, .only_when_one = true, .mark = &Caps::flag_16},
    {.id = 0x0018,
     .only_when_one = true,
     .mark = &Caps::flag_18,
     .logical = &Caps::value_18_logical,
     .physical = &Caps::value_18_physical},
    {.id = 0x0021, .only_when_one = true, .mark = &Caps::flag_21},
    {.id = 0x00F1, .only_when_one = true, .mark = &Caps::flag_f1},
    {.id = 0x00F2, .only_when_one = true, .mark = &Caps::flag_f2},
    {.id = 0x0046, .only_when_one = true, .mark = &Caps::flag_46},
    {.id = 0x0051, .only_when_one = true, .mark = &Caps::flag_51},
    {.id = 0x0045, .mark = &Caps::present_45, .number = &Caps::value_45_number, .logical = &Caps::value_45_logical},
    {.id = 0x0040, .mark = &Caps::present_40, .logical = &Caps::value_40_logical, .table_size = true},
    {.id = 0x0061, .pins = &Caps::led_pins},
    {.id = 0x0062, .pins = &Caps::sdp_pins},
    {.id = 0x0013, .number = &Caps::value_13_number, .logical = &Caps::value_13_logical},
    {.id = 0x0017, .number = &Caps::value_17},
    {.id = 0x0041, .number = &Caps::rx_queue_count, .physical = &Caps::queue_base},
    {.id = 0x0042, .number = &Caps::tx_queue_count, .physical = &Caps::queue_base},
    {.id = 0x0043, .number = &Caps::value_43},
    {.id = 0x0044, .number = &Caps::value_44},
    {.id = 0x0063, .only_when_one = true, .logical = &Caps::value_63_logical, .physical = &Caps::mdio_port},
};

const CapabilityRow* FindRow(std::uint16_t id) {
  for (const CapabilityRow& row : kCapabilityRows) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

std::uint32_t Get32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void Store(lan40g_hw* hw, Caps& caps, const CapabilityRow& row, std::uint32_t number, std::uint32_t logical,
           std::uint32_t physical) {
  if (row.only_when_one && number != 1) return;
  if (row.mark != nullptr) caps.*row.mark = 1;
  if (row.number != nullptr) caps.*row.number = number;
  if (row.logical != nullptr) caps.*row.logical = logical;
  if (row.physical != nullptr) caps.*row.physical = physical;
  if (row.pins != nullptr && physical < LAN40G_CAPABILITY_PINS) (caps.*row.pins)[physical] = 1;
  if (row.table_size) {
    const bool from_element = (lan40g_rd32(hw, kFilterControl) & kTableSizeFromElement) != 0;
    caps.table_size_40 = from_element ? number : kDefaultTableSize;
  }
}

}  // namespace

std::int32_t lan40g_aq_discover_capabilities(lan40g_hw* hw, void* buffer, std::uint16_t size,
                                             std::uint16_t* required, std::uint16_t list_type,
                                             lan40g_aq_send_options* options) {
  if (list_type != LAN40G_AQC_LIST_FUNCTION_CAPS && list_type != LAN40G_AQC_LIST_DEVICE_CAPS) {
    return LAN40G_ERR_PARAM;
  }
  lan40g_aq_command command(list_type);
  command.from_firmware(buffer, size);
  const std::int32_t status = command.send(hw, options);
  // A buffer too short is answered with the length the list needs.
  lan40g_aq_command::out(required, command.desc.datalen);
  if (status == LAN40G_SUCCESS && buffer != nullptr) {
    lan40g_parse_capabilities(hw, buffer, size, command.get32(20), list_type);
  }
  return status;
}

void lan40g_parse_capabilities(lan40g_hw* hw, const void* buffer, std::uint32_t size, std::uint32_t count,
                               std::uint16_t list_type) {
  Caps& caps = list_type == LAN40G_AQC_LIST_DEVICE_CAPS ? hw->dev_caps : hw->func_caps;
  // The count is the firmware's word; the buffer is what holds the elements.
  const std::uint32_t held = buffer != nullptr ? size / LAN40G_CAPABILITY_ELEMENT_BYTES : 0;
  const std::uint32_t elements = count < held ? count : held;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  for (std::uint32_t i = 0; i < elements; ++i) {
    const std::uint8_t* element = bytes + i * LAN40G_CAPABILITY_ELEMENT_BYTES;
    const CapabilityRow* row = FindRow(static_cast<std::uint16_t>(element[0] | element[1] << 8));
    if (row == nullptr) continue;
    Store(hw, caps, *row, Get32(element + 4), Get32(element + 8), Get32(element + 12));
  }
  caps.record_version = LAN40G_CAPABILITY_RECORD_VERSION;
}
