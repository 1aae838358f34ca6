// The 10-gigabit module's inline security engines: Wiresafe link security
// and IPsec, and the transmit offload record.
#include "lan10g_i_security.h"

#include <cstring>

#include "hwl_status.h"
#include "lan10g_context.h"
#include "lan10g_i_polls.h"

namespace {

constexpr HWL_DEBUG_MASK kOffloadTrace = 0x18;
constexpr HWL_DEBUG_MASK kDetailTrace = 0x4;  // raised for the span of a set-up

// The default transmit and receive keys are four copies of this word.
constexpr std::uint32_t kWiresafeDefaultKeyWord = 0x3C5A96E1;

// Security control shared by both engines.
constexpr std::uint32_t kTxSecurityControl = 0x8800;
constexpr std::uint32_t kTxSecurityBuffer = 0x8808;
constexpr std::uint32_t kRxSecurityControl = 0x8D00;

// Wiresafe.
constexpr std::uint32_t kWsfTxCtrl = 0x8A04;
constexpr std::uint32_t kWsfTxSciLow = 0x8A08;
constexpr std::uint32_t kWsfTxSciHigh = 0x8A0C;
constexpr std::uint32_t kWsfTxSa = 0x8A10;
constexpr std::uint32_t kWsfTxPn0 = 0x8A14;
constexpr std::uint32_t kWsfTxKey = 0x8A1C;
constexpr std::uint32_t kWsfRxCtrl = 0x8F04;
constexpr std::uint32_t kWsfRxSciLow = 0x8F08;
constexpr std::uint32_t kWsfRxSciHigh = 0x8F0C;
constexpr std::uint32_t kWsfRxSa = 0x8F10;
constexpr std::uint32_t kWsfRxSa1 = 0x8F14;
constexpr std::uint32_t kWsfRxPn = 0x8F18;
constexpr std::uint32_t kWsfRxKey = 0x8F20;
constexpr std::uint32_t kWsfRxFirstPacketNumber = 0x1000000;

// IPsec index registers and the words behind them.
constexpr std::uint32_t kTxIndex = 0x8900;
constexpr std::uint32_t kTxSalt = 0x8904;
constexpr std::uint32_t kTxKey = 0x8908;
constexpr std::uint32_t kRxIndex = 0x8E00;
constexpr std::uint32_t kRxAddress = 0x8E04;
constexpr std::uint32_t kRxSpi = 0x8E14;
constexpr std::uint32_t kRxIpIndex = 0x8E18;
constexpr std::uint32_t kRxKey = 0x8E1C;
constexpr std::uint32_t kRxSalt = 0x8E2C;
constexpr std::uint32_t kRxMode = 0x8E30;
constexpr std::uint32_t kEngineEnable = 0x1;
constexpr std::uint32_t kTableField = 0x6;  // bits 1-2
constexpr std::uint32_t kIndexShift = 3;
constexpr std::uint32_t kIndexField = 0x3FF << kIndexShift;  // bits 3-12
constexpr std::uint32_t kReadCommand = 0x40000000;
constexpr std::uint32_t kWriteCommand = 0x80000000;
constexpr std::uint32_t kPollMicroseconds = 10;
constexpr std::uint32_t kIpTable = 2;
constexpr std::uint32_t kSpiTable = 4;
constexpr std::uint32_t kKeyTable = 6;
// Receive mode.
constexpr std::uint32_t kModeValid = 0x1;
constexpr std::uint32_t kModeBit2 = 0x4;
constexpr std::uint32_t kModeBit3 = 0x8;
constexpr std::uint32_t kModeBit4 = 0x10;

// Transmit offload record: the fields a new record may change without it
// counting as a change (the request flags, the payload length).
constexpr std::size_t kOffloadFlagsField = 0;
constexpr std::size_t kOffloadPayloadField = 24;

std::uint32_t Read(HwlAdapter* adapter, std::uint32_t offset) { return HwlReadRegister32(adapter, offset); }
void Write(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMacRegister32(adapter, offset, value);  // writes are not checked
}
void SetBit(std::uint32_t& word, std::uint32_t bit, bool on) { word = on ? word | bit : word & ~bit; }
void ChangeBit(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t bit, bool on) {
  std::uint32_t value = Read(adapter, offset);
  SetBit(value, bit, on);
  Write(adapter, offset, value);
}

bool IsValid(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && Lan10gContext(adapter) != nullptr;
}

Lan10gWiresafeRecord LoadWiresafe(const HwlAdapter* adapter) {
  Lan10gWiresafeRecord record{};
  std::memcpy(&record, adapter->WiresafeConfiguration.Data, sizeof(record));
  return record;
}

// The address bytes as the SCI words take them.
void AddressWords(HwlAdapter* adapter, std::uint32_t* low, std::uint32_t* high) {
  std::uint8_t mac[6] = {};
  (void)HwlReadAdapterMacAddress(adapter, mac);  // an unreadable address gives zeros
  *low = std::uint32_t{mac[0]} | std::uint32_t{mac[1]} << 8 | std::uint32_t{mac[2]} << 16 |
         std::uint32_t{mac[3]} << 24;
  *high = std::uint32_t{mac[4]} | std::uint32_t{mac[5]} << 8;
}

// Runs `steps` with the detail category raised, as far as the trace mask
// asks for it.
template <typename Steps>
void WithDetailTrace(Steps steps) {
  std::uint32_t level = 0;
  const bool raised = HwlPushDebugMaskIf(kOffloadTrace, kDetailTrace, &level, 1) == HWL_SUCCESS;
  steps();
  if (raised && level != 0) (void)HwlPopDebugMaskIf(kOffloadTrace, level);  // the mask it gives back: unused
}

void ProgramWiresafe(HwlAdapter* adapter, const Lan10gWiresafeRecord& r) {
  HwlDebugPrint(kOffloadTrace, "Initializing Wiresafe configuration settings:\n");
  WithDetailTrace([adapter, &r] {
    // Bits 8-31 take the threshold's upper part; the stored record stays
    // as the caller left it, so each enable programs the same value.
    const std::uint32_t tx_control = (r.tx_mode & 0x3) | (r.include_sci & 1u) << 5 | ((r.pn_threshold >> 8) << 8);
    Write(adapter, kWsfTxCtrl, tx_control);
    HwlDebugPrint(kDetailTrace, "WsfTxCtrl Regvalue %08x\n", tx_control);

    std::uint32_t sci_low = 0;
    std::uint32_t sci_high = 0;
    AddressWords(adapter, &sci_low, &sci_high);
    Write(adapter, kWsfTxSciLow, sci_low);
    HwlDebugPrint(kDetailTrace, "WSFTXSCL = %08X\n", sci_low);
    Write(adapter, kWsfTxSciHigh, sci_high);
    HwlDebugPrint(kDetailTrace, "WSFTXSCH = %08X\n", sci_high);

    std::uint32_t tx_sa = Read(adapter, kWsfTxSa) | 0x8;
    SetBit(tx_sa, 0x10, r.tx_sa_select == 2);
    Write(adapter, kWsfTxSa, tx_sa);
    HwlDebugPrint(kDetailTrace, "WSFTXSA = %08X\n", tx_sa);

    const std::uint32_t packet_number = __builtin_bswap32(r.tx_packet_number);
    Write(adapter, kWsfTxPn0, packet_number);
    HwlDebugPrint(kDetailTrace, "WSFTXPN0 = %08X\n", packet_number);
    for (std::uint32_t i = 0; i < 4; ++i) {
      Write(adapter, kWsfTxKey + 4 * i, r.tx_key[i]);
      HwlDebugPrint(kDetailTrace, "WSFTXKEY0[%u] = %08X\n", i, r.tx_key[i]);
    }

    std::uint32_t rx_control = Read(adapter, kWsfRxCtrl) & ~0x3Cu;
    if (r.rx_flag_a == 1) rx_control |= 0x40;
    rx_control |= (r.rx_validation_mode & 0x3) << 2;
    SetBit(rx_control, 0x80, (r.rx_flag_b & 1) != 0);
    Write(adapter, kWsfRxCtrl, rx_control);
    HwlDebugPrint(kDetailTrace, "WsfRxCtrl Regvalue %x\n", rx_control);

    Write(adapter, kWsfRxSciLow, r.rx_sci_low);
    HwlDebugPrint(kDetailTrace, "WSFRXSCL = %08X\n", r.rx_sci_low);
    const std::uint32_t rx_sci_high = r.rx_port << 16 | (r.rx_sci_high & 0xFFFF);
    Write(adapter, kWsfRxSciHigh, rx_sci_high);
    HwlDebugPrint(kDetailTrace, "WSFRXSCH = %08X\n", rx_sci_high);

    const std::uint32_t rx_sa = (r.rx_association & 0x3) | (r.rx_sa_valid == 1 ? 0x4 : 0);
    Write(adapter, kWsfRxSa, rx_sa);
    Write(adapter, kWsfRxSa1, 1);
    HwlDebugPrint(kDetailTrace, "WSFRXSA(0) = %08X\n", rx_sa);
    Write(adapter, kWsfRxPn, kWsfRxFirstPacketNumber);
    HwlDebugPrint(kDetailTrace, "WSFRXPN(0) = %08X\n", kWsfRxFirstPacketNumber);

    for (std::uint32_t i = 0; i < 4; ++i) {
      Write(adapter, kWsfRxKey + 4 * i, r.rx_key[i]);
      // The third word's label is spelt so in every trace of it.
      HwlDebugPrint(kDetailTrace, "%s[%u] = %08X\n", i == 2 ? "WSFrXKEY0" : "WSFRXKEY0", i, r.rx_key[i]);
    }
  });
  HwlDebugPrint(kOffloadTrace, "Wiresafe initialization complete.\n");
}

// ---- IPsec index registers ----------------------------------------------------------------------------

// One command through an index register; a command that never completes
// only traces.
void Command(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t fields, std::uint32_t field_mask,
             std::uint32_t command, const char* timeout) {
  // A command an earlier timeout left set is not issued again.
  std::uint32_t value = Read(adapter, offset) & ~(field_mask | kReadCommand | kWriteCommand);
  value |= (fields & field_mask) | command;
  Write(adapter, offset, value);
  for (std::uint32_t poll = 0; poll < gLan10gModulePolls.IpsecCommand; ++poll) {
    if ((Read(adapter, offset) & command) == 0) return;
    HwlDelayMicroseconds(kPollMicroseconds);
  }
  HwlDebugPrint(kOffloadTrace, "%s", timeout);
}

std::uint32_t RxFields(std::uint32_t index, std::uint32_t table) { return index << kIndexShift | (table & kTableField); }

// ---- IPsec programming ----------------------------------------------------------------------------------

Lan10gIpsecSa LoadSa(const HwlIpsecSa& entry) {
  Lan10gIpsecSa sa{};
  std::memcpy(&sa, &entry, sizeof(sa));
  return sa;
}
void StoreSa(HwlIpsecSa& entry, const Lan10gIpsecSa& sa) { std::memcpy(&entry, &sa, sizeof(sa)); }

bool KeyIsZero(const Lan10gIpsecSa& sa) { return (sa.key[0] | sa.key[1] | sa.key[2] | sa.key[3]) == 0; }

// SAs the walk may reach: the library's count, never past the hardware's table.
std::uint32_t SaLimit(HwlAdapter* adapter) {
  const std::uint32_t count = HwlGetIpsecSaCount(adapter);
  return count < LAN10G_IPSEC_SA_ENTRIES ? count : LAN10G_IPSEC_SA_ENTRIES;
}

void WriteTransmitSa(HwlAdapter* adapter, std::uint32_t index, HwlIpsecSa& entry) {
  Lan10gIpsecSa sa = LoadSa(entry);
  if (sa.remove == 1) {
    std::memset(sa.key, 0, sizeof(sa.key));
    sa.salt = 0;
    StoreSa(entry, sa);
  }
  for (std::uint32_t i = 0; i < 4; ++i) Write(adapter, kTxKey + 4 * i, sa.key[i]);
  Write(adapter, kTxSalt, sa.salt);
  HwlIpSecStoreTxSaTableEntry(adapter, index);
}

// Key, salt and mode of receive key entry `j`; `clear` empties it.
void ProgramKey(HwlAdapter* adapter, std::uint32_t j, const Lan10gIpsecSa& sa, bool clear) {
  for (std::uint32_t i = 0; i < 4; ++i) Write(adapter, kRxKey + 4 * i, clear ? 0 : sa.key[i]);
  Write(adapter, kRxSalt, clear ? 0 : sa.salt);
  if (clear) {
    Write(adapter, kRxMode, 0);
  } else {
    std::uint32_t mode = Read(adapter, kRxMode);
    SetBit(mode, kModeBit4, sa.mode_bit4 != 0);
    SetBit(mode, kModeBit2, sa.mode != 0);
    SetBit(mode, kModeBit3, sa.mode == 2);
    Write(adapter, kRxMode, mode | kModeValid);
  }
  HwlIpSecStoreRxSaTableEntry(adapter, j, kKeyTable);
}

void WriteSpiEntry(HwlAdapter* adapter, std::uint32_t j, std::uint32_t spi, std::uint32_t ip_index) {
  Write(adapter, kRxSpi, spi);
  Write(adapter, kRxIpIndex, ip_index);
  HwlIpSecStoreRxSaTableEntry(adapter, j, kSpiTable);
}

struct SpiEntry {
  std::uint32_t spi;
  std::uint32_t ip_index;
};
SpiEntry ReadSpiEntry(HwlAdapter* adapter, std::uint32_t j) {
  HwlIpSecLoadRxSaTableEntry(adapter, j, kSpiTable);
  return {Read(adapter, kRxSpi), Read(adapter, kRxIpIndex)};
}

struct IpLookup {
  bool found = false;
  std::uint32_t index = 0;  // where it is
  bool free_found = false;
  std::uint32_t free = 0;  // the lowest empty entry
};

// An entry holds no address while all its words are zero.
IpLookup FindAddress(HwlAdapter* adapter, const std::uint32_t (&address)[4]) {
  IpLookup lookup;
  for (std::uint32_t e = 0; e < LAN10G_IPSEC_IP_ENTRIES; ++e) {
    HwlIpSecLoadRxSaTableEntry(adapter, e, kIpTable);
    std::uint32_t held[4];
    for (std::uint32_t i = 0; i < 4; ++i) held[i] = __builtin_bswap32(Read(adapter, kRxAddress + 4 * i));
    if (std::memcmp(held, address, sizeof(held)) == 0) {
      lookup.found = true;
      lookup.index = e;
      return lookup;
    }
    if (!lookup.free_found && (held[0] | held[1] | held[2] | held[3]) == 0) {
      lookup.free_found = true;
      lookup.free = e;
    }
  }
  return lookup;
}

void WriteAddress(HwlAdapter* adapter, std::uint32_t e, const std::uint32_t (&address)[4]) {
  for (std::uint32_t i = 0; i < 4; ++i) Write(adapter, kRxAddress + 4 * i, __builtin_bswap32(address[i]));
  Write(adapter, kRxIpIndex, e);
  HwlIpSecStoreRxSaTableEntry(adapter, e, kIpTable);
}

HWL_STATUS AddReceiveSa(HwlAdapter* adapter, const Lan10gIpsecSa& sa) {
  // A new address takes the lowest empty entry, so an entry freed by a
  // removal is used again and no address in use is overwritten.
  const IpLookup lookup = FindAddress(adapter, sa.address);
  std::uint32_t ip_index = lookup.index;
  if (!lookup.found) {
    if (!lookup.free_found) {
      HwlDebugPrint(kOffloadTrace, "Ipaddress table is full. No more IP addresses will be added.\n");
      return HwlStatus(kHwlNotEnoughSpace);
    }
    ip_index = lookup.free;
    WriteAddress(adapter, ip_index, sa.address);
  }

  // One walk finds the SA's entry and the lowest free one besides.
  bool free_found = false;
  std::uint32_t free = 0;
  for (std::uint32_t j = 0; j < LAN10G_IPSEC_SA_ENTRIES; ++j) {
    const SpiEntry entry = ReadSpiEntry(adapter, j);
    if (entry.spi == 0 && !free_found) {
      free_found = true;
      free = j;
    }
    if (entry.ip_index != ip_index || entry.spi == 0) continue;
    if (entry.spi == sa.spi) {
      ProgramKey(adapter, j, sa, false);
      return HWL_SUCCESS;
    }
    // An entry left pointing at an address that was not there is taken over.
    if (lookup.found) continue;
    WriteSpiEntry(adapter, j, sa.spi, ip_index);
    ProgramKey(adapter, j, sa, false);
    return HWL_SUCCESS;
  }
  if (!free_found) return HwlStatus(kHwlNotEnoughSpace);
  WriteSpiEntry(adapter, free, sa.spi, ip_index);
  ProgramKey(adapter, free, sa, false);
  return HWL_SUCCESS;
}

void RemoveReceiveSa(HwlAdapter* adapter, HwlIpsecSa& entry) {
  const Lan10gIpsecSa sa = LoadSa(entry);
  const IpLookup lookup = FindAddress(adapter, sa.address);
  if (!lookup.found) return;
  // Free entries (SPI 0) point nowhere, whatever IP index they hold.
  std::uint32_t users = 0;
  for (std::uint32_t j = 0; j < LAN10G_IPSEC_SA_ENTRIES && users < 2; ++j) {
    const SpiEntry spi = ReadSpiEntry(adapter, j);
    if (spi.spi != 0 && spi.ip_index == lookup.index) ++users;
  }
  if (users == 1) {
    const std::uint32_t zero[4] = {};
    WriteAddress(adapter, lookup.index, zero);
  }
  for (std::uint32_t j = 0; j < LAN10G_IPSEC_SA_ENTRIES; ++j) {
    const SpiEntry spi = ReadSpiEntry(adapter, j);
    if (spi.spi == 0 || spi.ip_index != lookup.index || spi.spi != sa.spi) continue;
    entry = HwlIpsecSa{};
    WriteSpiEntry(adapter, j, 0, 0);
    ProgramKey(adapter, j, Lan10gIpsecSa{}, true);
  }
}

void ClearTables(HwlAdapter* adapter, std::uint32_t limit) {
  for (std::uint32_t i = 0; i < 4; ++i) Write(adapter, kRxAddress + 4 * i, 0);
  for (std::uint32_t e = 0; e < LAN10G_IPSEC_IP_ENTRIES; ++e) HwlIpSecStoreRxSaTableEntry(adapter, e, kIpTable);
  for (std::uint32_t j = 0; j < limit; ++j) {
    WriteSpiEntry(adapter, j, 0, 0);
    ChangeBit(adapter, kRxMode, kModeValid, false);
    for (std::uint32_t i = 0; i < 4; ++i) Write(adapter, kRxKey + 4 * i, 0);
    Write(adapter, kRxSalt, 0);
    HwlIpSecStoreRxSaTableEntry(adapter, j, kKeyTable);
    for (std::uint32_t i = 0; i < 4; ++i) Write(adapter, kTxKey + 4 * i, 0);
    Write(adapter, kTxSalt, 0);
    HwlIpSecStoreTxSaTableEntry(adapter, j);
  }
}

HWL_STATUS ProgramIpsec(HwlAdapter* adapter) {
  HwlIpsecConfiguration& config = adapter->IpsecConfiguration;
  // No table to walk (no defaults, none set): nothing can be programmed.
  if (config.SaTable == nullptr) return HwlStatus(kHwlInitializationFailed);
  HwlDebugPrint(kOffloadTrace, "Initializing IpSec configuration settings:\n");
  HWL_STATUS result = HWL_SUCCESS;
  WithDetailTrace([adapter, &config, &result] {
    ChangeBit(adapter, kTxIndex, kEngineEnable, config.Settings[LAN10G_IPSEC_TX_ENABLE] != 0);
    ChangeBit(adapter, kRxIndex, kEngineEnable, config.Settings[LAN10G_IPSEC_RX_ENABLE] != 0);
    const std::uint32_t limit = SaLimit(adapter);
    if (config.Settings[LAN10G_IPSEC_CLEAR_TABLES] == 1) ClearTables(adapter, limit);
    for (std::uint32_t i = 0; i < limit; ++i) {
      HwlIpsecSa& entry = config.SaTable[i];
      if (KeyIsZero(LoadSa(entry))) break;
      WriteTransmitSa(adapter, i, entry);
      HWL_STATUS status = HWL_SUCCESS;
      if (LoadSa(entry).remove == 1) {
        RemoveReceiveSa(adapter, entry);
      } else {
        status = AddReceiveSa(adapter, LoadSa(entry));
      }
      // The first failure stays the answer; the SAs after it still go in.
      if (result == HWL_SUCCESS) result = status;
    }
  });
  HwlDebugPrint(kOffloadTrace, "IpSec initialization complete.\n");
  return result;
}

}  // namespace

// ---- index-register accesses ------------------------------------------------------------------------------

void HwlIpSecStoreRxSaTableEntry(HwlAdapter* adapter, std::uint32_t index, std::uint32_t table) {
  Command(adapter, kRxIndex, RxFields(index, table), kIndexField | kTableField, kWriteCommand,
          "Write Incomplete in HwlIpSecStoreRxSaTableEntry function");
}

void HwlIpSecLoadRxSaTableEntry(HwlAdapter* adapter, std::uint32_t index, std::uint32_t table) {
  Command(adapter, kRxIndex, RxFields(index, table), kIndexField | kTableField, kReadCommand,
          "Read Incomplete in HwlIpSecLoadRxSaTableEntry function");
}

void HwlIpSecStoreTxSaTableEntry(HwlAdapter* adapter, std::uint32_t index) {
  Command(adapter, kTxIndex, index << kIndexShift, kIndexField, kWriteCommand,
          "Write Incomplete in HwlIpSecStoreTxSaTableEntry function");
}

void HwlIpSecLoadTxSaTableEntry(HwlAdapter* adapter, std::uint32_t index) {
  Command(adapter, kTxIndex, index << kIndexShift, kIndexField, kReadCommand,
          "Read Incomplete in HwlIpSecLoadTxSaTableEntry function");
}

// ---- link security ----------------------------------------------------------------------------------------

HWL_STATUS _HwlLan10gSetDefaultWiresafeConfiguration(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  Lan10gWiresafeRecord r{};
  r.rx_validation_mode = 2;
  r.tx_mode = 2;
  r.include_sci = 1;
  r.rx_flag_a = 0;
  r.rx_flag_b = 1;
  r.pn_threshold = 0x00FFFFFF;
  r.tx_sa_select = 1;
  r.tx_packet_number = 1;
  r.second_packet_word = 1;
  r.rx_sa_valid = 1;
  r.rx_association = 0;
  std::uint8_t mac[6] = {};
  (void)HwlReadAdapterMacAddress(adapter, mac);  // an unreadable address leaves zeros
  HwlDebugPrint(kOffloadTrace, "Permanent mac %x %x %x %x %x %x\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  r.rx_sci_low = std::uint32_t{mac[0]} | std::uint32_t{mac[1]} << 8 | std::uint32_t{mac[2]} << 16 |
                 std::uint32_t{mac[3]} << 24;
  r.rx_sci_high = std::uint32_t{mac[4]} | std::uint32_t{mac[5]} << 8;
  for (std::uint32_t i = 0; i < 4; ++i) r.tx_key[i] = r.rx_key[i] = kWiresafeDefaultKeyWord;
  std::memset(adapter->WiresafeConfiguration.Data, 0, sizeof(adapter->WiresafeConfiguration.Data));
  std::memcpy(adapter->WiresafeConfiguration.Data, &r, sizeof(r));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gSetupWiresafe(HwlAdapter* adapter, bool set_defaults, bool enable) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!Lan10gIsVelnikOrLater(adapter->MacType)) {
    return enable ? HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature) : HWL_SUCCESS;
  }
  if (set_defaults) (void)_HwlLan10gSetDefaultWiresafeConfiguration(adapter);  // always 0 on a valid handle
  if (!enable) {
    ChangeBit(adapter, kWsfTxCtrl, 0x3, false);
    ChangeBit(adapter, kWsfRxCtrl, 0xC, false);
    return HWL_SUCCESS;
  }
  Write(adapter, kTxSecurityControl, 0);
  Write(adapter, kRxSecurityControl, 0);
  const Lan10gWiresafeRecord r = LoadWiresafe(adapter);
  if (r.programmed == 0) ProgramWiresafe(adapter, r);
  return HWL_SUCCESS;
}

// ---- IPsec ----------------------------------------------------------------------------------------------

HWL_STATUS _HwlLan10gSetupIpsec(HwlAdapter* adapter, bool set_defaults, bool enable) {
  if (!IsValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t code = adapter->MacType;
  if (!Lan10gIsVelnikOrLater(code) || Lan10gIsVirtualWord(code)) {
    return enable ? HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature) : HWL_SUCCESS;
  }
  if (set_defaults) (void)_HwlSetDefaultIpsecConfiguration(adapter);  // a refusal keeps the configuration
  if (!enable) {
    ChangeBit(adapter, kTxIndex, kEngineEnable, false);
    ChangeBit(adapter, kRxIndex, kEngineEnable, false);
    return HWL_SUCCESS;
  }
  Write(adapter, kTxSecurityControl, 0x4);
  Write(adapter, kTxSecurityBuffer, 0x15);
  Write(adapter, kRxSecurityControl, 0);
  if (adapter->IpsecConfiguration.Settings[LAN10G_IPSEC_PROGRAMMED] != 0) return HWL_SUCCESS;
  return ProgramIpsec(adapter);
}

std::uint32_t _HwlLan10gGetIpsecSaCount(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  return Lan10gIsDorran(adapter->MacType) ? 0 : LAN10G_IPSEC_SA_ENTRIES;
}

std::uint32_t _HwlLan10gFindFreeIpsecSa(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  const std::uint32_t limit = SaLimit(adapter);
  const HwlIpsecSa* table = adapter->IpsecConfiguration.SaTable;
  // Without a table every SA is still free.
  if (table == nullptr) return 0;
  for (std::uint32_t i = 0; i < limit; ++i) {
    const Lan10gIpsecSa sa = LoadSa(table[i]);
    if (KeyIsZero(sa) && sa.salt == 0) return i;
  }
  return limit;
}

// ---- transmit offload record -------------------------------------------------------------------------------

HWL_STATUS _HwlLan10gSetTxOffloadConfiguration(HwlAdapter* adapter, void* record) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (record == nullptr) return HWL_INVALID_PARAMETER;
  HwlTxOffloadConfiguration wanted{};
  std::memcpy(&wanted, record, sizeof(wanted));
  // Flags, payload length and the changed flag itself do not count as a change.
  HwlTxOffloadConfiguration current = adapter->TxOffloadConfiguration;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&current);
  const auto* given = reinterpret_cast<const std::uint8_t*>(&wanted);
  std::memcpy(bytes + kOffloadFlagsField, given + kOffloadFlagsField, 2);
  std::memcpy(bytes + kOffloadPayloadField, given + kOffloadPayloadField, 2);
  current.Changed = wanted.Changed;
  const bool changed = std::memcmp(&current, &wanted, sizeof(wanted)) != 0;
  adapter->TxOffloadConfiguration = wanted;
  if (changed) adapter->TxOffloadConfiguration.Changed = 1;
  return HWL_SUCCESS;
}
