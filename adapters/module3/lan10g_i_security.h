// What lan10g_i_security.cpp offers the rest of the 10-gigabit module: the
// Wiresafe link-security and IPsec engines' set-ups, the SA table queries
// and the transmit offload record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hwl_features.h"
#include "hwl_internal.h"

// The module's reading of the adapter's opaque link-security record. The
// record keeps the order every family's module reads it in.
struct Lan10gWiresafeRecord {
  std::uint32_t rx_sci_low;   // permanent address bytes 0-3 by default
  std::uint32_t rx_sci_high;  // bytes 4-5 in the low half
  std::uint32_t tx_key[4];
  std::uint32_t rx_key[4];
  std::uint32_t tx_packet_number;
  std::uint32_t second_packet_word;  // 1 by default, not programmed here
  std::uint32_t tx_sa_select;        // 2 selects the second SA
  std::uint32_t rx_sa_valid;         // 1: valid
  std::uint32_t rx_association;      // 2 bits
  std::uint32_t pn_threshold;
  std::uint32_t rx_port;  // 16 bits
  std::uint32_t rx_validation_mode;
  std::uint32_t tx_mode;
  std::uint8_t include_sci;
  std::uint8_t rx_flag_a;
  std::uint8_t rx_flag_b;
  std::uint8_t programmed;  // the caller's: while set, enabling reprograms nothing
};
static_assert(offsetof(Lan10gWiresafeRecord, tx_mode) == 72 && sizeof(Lan10gWiresafeRecord) == 80);
static_assert(sizeof(Lan10gWiresafeRecord) <= sizeof(HwlWiresafeConfiguration));

// The module's reading of one entry of the library's SA table.
struct Lan10gIpsecSa {
  std::uint32_t key[4];  // all zero ends the table
  std::uint32_t salt;
  std::uint32_t address[4];
  std::uint32_t spi;
  std::uint32_t mode;  // nonzero: receive mode bit 2; 2: bit 3 too
  std::uint8_t reserved[8];
  std::uint8_t remove;      // 1: taken out of the receive tables
  std::uint8_t mode_bit4;   // nonzero: receive mode bit 4
  std::uint8_t reserved2[2];
};
static_assert(sizeof(Lan10gIpsecSa) == sizeof(HwlIpsecSa) && offsetof(Lan10gIpsecSa, mode) == 40 &&
              offsetof(Lan10gIpsecSa, remove) == offsetof(HwlIpsecSa, Flags));
// The IPsec header's four settings bytes, in order.
constexpr std::size_t LAN10G_IPSEC_TX_ENABLE = 0;
constexpr std::size_t LAN10G_IPSEC_RX_ENABLE = 1;
constexpr std::size_t LAN10G_IPSEC_CLEAR_TABLES = 2;
constexpr std::size_t LAN10G_IPSEC_PROGRAMMED = 3;

// The hardware's tables.
constexpr std::uint32_t LAN10G_IPSEC_SA_ENTRIES = 1024;  // transmit SAs, SPIs and receive keys
constexpr std::uint32_t LAN10G_IPSEC_IP_ENTRIES = 128;

// Link security: `set_defaults` first stores the default configuration;
// then the engine is programmed (enable) or switched off.
[[nodiscard]] HWL_STATUS _HwlLan10gSetupWiresafe(HwlAdapter* adapter, bool set_defaults, bool enable);
[[nodiscard]] HWL_STATUS _HwlLan10gSetDefaultWiresafeConfiguration(HwlAdapter* adapter);
// IPsec: the engines and the SA tables from the adapter's configuration.
// The answer is the first failure among the SAs; later ones are still
// programmed.
[[nodiscard]] HWL_STATUS _HwlLan10gSetupIpsec(HwlAdapter* adapter, bool set_defaults, bool enable);
std::uint32_t _HwlLan10gGetIpsecSaCount(HwlAdapter* adapter);
// The lowest SA whose key and salt are zero; the SA count when none is.
std::uint32_t _HwlLan10gFindFreeIpsecSa(HwlAdapter* adapter);
// `record` is the 32-byte transmit offload record.
[[nodiscard]] HWL_STATUS _HwlLan10gSetTxOffloadConfiguration(HwlAdapter* adapter, void* record);

// One entry of the IPsec tables through their index registers: `table` is
// 2 (IP addresses), 4 (SPIs) or 6 (receive keys). A command that never
// completes is traced and the access goes on.
void HwlIpSecStoreRxSaTableEntry(HwlAdapter* adapter, std::uint32_t index, std::uint32_t table);
void HwlIpSecLoadRxSaTableEntry(HwlAdapter* adapter, std::uint32_t index, std::uint32_t table);
void HwlIpSecStoreTxSaTableEntry(HwlAdapter* adapter, std::uint32_t index);
void HwlIpSecLoadTxSaTableEntry(HwlAdapter* adapter, std::uint32_t index);
