// The hardware record of one switch host-interface function and the shared
// code around it. The library only recognises these functions and never
// opens them, so the shared code is a skeleton: it tells the two functions
// apart, wires its MAC operations and decodes the bus, but its hardware
// access reaches nothing.
#pragma once

#include <cstdint>

constexpr std::uint16_t LANSW_VENDOR_ID = 0x7A1C;
constexpr std::uint16_t LANSW_DEV_ID_PF = 0x5E00;
constexpr std::uint16_t LANSW_DEV_ID_VF = 0x5E01;

constexpr std::uint32_t LANSW_TRACE_ENTRY = 0x10000;
constexpr std::uint32_t LANSW_TRACE_DIAG = 0x40;

// What an empty MAC operation answers when it is asked for.
constexpr std::int32_t LANSW_NOT_IMPLEMENTED = 0x7FFFFFFF;

enum lansw_mac_type : std::uint32_t {
  lansw_mac_unknown = 0,
  lansw_mac_pf = 1,
  lansw_mac_vf = 2,
};

struct lansw_hw;

struct lansw_mac_operations {
  std::int32_t (*init_hw)(lansw_hw*);
  std::int32_t (*start_hw)(lansw_hw*);
  std::int32_t (*stop_hw)(lansw_hw*);
  std::int32_t (*get_bus_info)(lansw_hw*);
};

struct lansw_hw {
  lansw_mac_operations mac;
  std::uint32_t mac_type;  // lansw_mac_type
  std::uint16_t msix_vectors;
  std::uint32_t bus_speed;  // MT/s: 2500, 5000, 8000, or 0 unknown
  std::uint32_t bus_width;  // lanes: 1, 2, 4, 8, or 0 unknown
  std::uint32_t payload_code;
  std::uint16_t device_id;
  std::uint16_t vendor_id;
  std::uint16_t subsystem_id;
  std::uint16_t subsystem_vendor_id;
  std::uint8_t revision;
};

// ---- lansw_api.cpp ---------------------------------------------------------------
// MAC type from the IDs: 0, or -1 for another vendor or an unknown device.
std::int32_t lansw_set_mac_type(lansw_hw* hw);
// MAC type, then the operations of the PF or the VF; -1 for neither.
std::int32_t lansw_init_shared_code(lansw_hw* hw);
// The MAC operation get_bus_info, or LANSW_NOT_IMPLEMENTED when it is empty.
std::int32_t lansw_get_bus_info(lansw_hw* hw);
// The device's byte order is the host's on this platform, so both leave the
// record as it is.
void lansw_record_to_device(std::uint32_t* words, std::uint32_t count);
void lansw_record_from_device(std::uint32_t* words, std::uint32_t count);

// ---- lansw_common.cpp ------------------------------------------------------------
std::int32_t lansw_init_ops_generic(lansw_hw* hw);
// Width, speed and payload code from the function's link status and device
// control words.
std::int32_t lansw_get_bus_info_generic(lansw_hw* hw);
void lansw_decode_bus_info(lansw_hw* hw, std::uint16_t link_status, std::uint16_t device_control);
std::uint16_t lansw_get_pcie_msix_count_generic(lansw_hw* hw);

// ---- lansw_pf.cpp ----------------------------------------------------------------
std::int32_t lansw_init_ops_pf(lansw_hw* hw);
std::int32_t lansw_init_hw_pf(lansw_hw* hw);
std::int32_t lansw_start_hw_pf(lansw_hw* hw);
std::int32_t lansw_stop_hw_pf(lansw_hw* hw);

// ---- lansw_vf.cpp ----------------------------------------------------------------
std::int32_t lansw_init_ops_vf(lansw_hw* hw);
std::int32_t lansw_start_hw_vf(lansw_hw* hw);
std::int32_t lansw_stop_hw_vf(lansw_hw* hw);
