// What gbe1_i_offloads.cpp offers the rest of the gigabit module: link-security
// and IPsec set-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hwl_internal.h"

// The module's reading of the adapter's opaque link-security record, at
// its offsets in the record.
struct Gbe1WiresafeRecord {
  std::uint32_t tx_sci_low;   // MAC address bytes 0-3
  std::uint32_t tx_sci_high;  // bytes 4-5 in the low half
  std::uint32_t tx_key[4];
  std::uint32_t rx_key[4];
  std::uint32_t tx_packet_number_low;
  std::uint32_t tx_packet_number_high;
  std::uint32_t tx_sa_select;  // 2: transmit SA bit 4
  std::uint32_t rx_sa_enable;  // 1: receive SA bit 2
  std::uint32_t rx_sa_mode;
  std::uint32_t threshold;  // shifted right by 8 at each enabling set-up
  std::uint32_t rx_port;
  std::uint32_t rx_validate_mode;
  std::uint32_t tx_mode;  // also read by the transmit path: nonzero marks frames
  std::uint8_t tx_control_bit5;
  std::uint8_t rx_control_bit6;
  std::uint8_t rx_control_bit7;
  std::uint8_t skip_setup;
};
static_assert(offsetof(Gbe1WiresafeRecord, tx_mode) == 72 && sizeof(Gbe1WiresafeRecord) == 80);
static_assert(sizeof(Gbe1WiresafeRecord) <= sizeof(HwlWiresafeConfiguration));

// The module's reading of one entry of the library's SA table.
struct Gbe1IpsecSaEntry {
  std::uint32_t selector[4];  // all zero ends the table
  std::uint32_t selector_tag;
  std::uint32_t rx_key[4];
  std::uint32_t rx_sa_word;
  std::uint32_t mode;  // nonzero: receive SA bit 2; 2: bit 3 too
  std::uint8_t remove;
  std::uint8_t rx_control_bit4;
  std::uint8_t reserved[10];
};
static_assert(sizeof(Gbe1IpsecSaEntry) == sizeof(HwlIpsecSa) && offsetof(Gbe1IpsecSaEntry, mode) == 40 &&
              offsetof(Gbe1IpsecSaEntry, remove) == 44);
// The IPsec header's four settings bytes, in order.
constexpr std::size_t GBE1_IPSEC_ENABLE_BIT0 = 0;
constexpr std::size_t GBE1_IPSEC_ENABLE_BIT1 = 1;
constexpr std::size_t GBE1_IPSEC_CONTROL_BIT2 = 2;
constexpr std::size_t GBE1_IPSEC_SKIP_SETUP = 3;

[[nodiscard]] HWL_STATUS _HwlGbe1SetupWiresafe(HwlAdapter* adapter, std::uint8_t load_defaults, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlGbe1SetDefaultWiresafeConfiguration(HwlAdapter* adapter);
// 0, 1 when an SA to remove has no receive counterpart, or a failure status.
[[nodiscard]] HWL_STATUS _HwlGbe1SetupIpsec(HwlAdapter* adapter, std::uint8_t load_defaults, std::uint8_t enable);
void _HwlGbe1SetIpsecEnableBits(HwlAdapter* adapter, bool bit0, bool bit1);
bool HwlGbe1IsIpsecOffloadCapable(HwlAdapter* adapter);
std::uint32_t HwlGbe1GetIpsecSaCount(HwlAdapter* adapter);
std::uint32_t HwlGbe1FindFreeIpsecSa(HwlAdapter* adapter);
