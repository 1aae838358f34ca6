// Link security (the 802.1AE block) and the IPsec SA tables: their set-up
// from the adapter's configuration records, and the IPsec slots.
#include <cstring>

#include "gbe1_i_offloads.h"
#include "gbe1_context.h"
#include "gbe1_i_rx_filters.h"
#include "gbe1_polls.h"
#include "gbe1_register_access.h"
#include "hwl_status.h"
#include "lan1g_api.h"

namespace {

using namespace gbe1_access;

constexpr HWL_DEBUG_MASK kOffloadTrace = 0x18;
constexpr HWL_DEBUG_MASK kDetailTrace = 0x4;
constexpr HWL_DEBUG_MASK kSaSearchTrace = 0x100000;

// The one validation board whose link-security set-up takes extra steps.
constexpr std::uint16_t kWiresafeFpgaDevice = 0x116F;
constexpr std::uint8_t kFpgaReceiveAddress[6] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
// The default transmit and receive keys are four copies of this word.
constexpr std::uint32_t kWiresafeDefaultKeyWord = 0x5A3C96E1;

constexpr std::uint32_t kExtendedControl = 0x0018;
constexpr std::uint32_t kExtendedControlBit12 = 1u << 12;

// Link-security registers.
constexpr std::uint32_t kTxControl = 0xB004;
constexpr std::uint32_t kTxSciLow = 0xB008;
constexpr std::uint32_t kTxSciHigh = 0xB00C;
constexpr std::uint32_t kTxSa = 0xB010;
constexpr std::uint32_t kTxPacketNumber0 = 0xB018;
constexpr std::uint32_t kTxPacketNumber1 = 0xB01C;
constexpr std::uint32_t kTxKey = 0xB020;
constexpr std::uint32_t kRxControl = 0xB304;
constexpr std::uint32_t kRxSa0 = 0xB310;
constexpr std::uint32_t kRxSa1 = 0xB314;
constexpr std::uint32_t kRxPacketNumber0 = 0xB330;
constexpr std::uint32_t kRxKey = 0xB350;
constexpr std::uint32_t kRxSciLow = 0xB3D0;
constexpr std::uint32_t kRxSciHigh = 0xB3E0;

// IPsec registers.
constexpr std::uint32_t kRxSaIndex = 0xB400;
constexpr std::uint32_t kRxSaReadCommand = 0x80000000;
constexpr std::uint32_t kRxSaTag = 0xB404;
constexpr std::uint32_t kRxSaControl = 0xB408;
constexpr std::uint32_t kRxSaBusy = 0x80000000;
constexpr std::uint32_t kRxSaWrite = 0x40000000;
constexpr std::uint32_t kRxSaCountShift = 8;
constexpr std::uint32_t kRxSaCountMask = 0x1FF;  // bits 8-16
constexpr std::uint32_t kRxSaWord = 0xB40C;
constexpr std::uint32_t kRxSaSelector = 0xB410;
constexpr std::uint32_t kRxSaKey = 0xB420;
constexpr std::uint32_t kIpsecControl = 0xB430;
constexpr std::uint32_t kTxSaIndex = 0xB450;
constexpr std::uint32_t kTxSaTag = 0xB454;
constexpr std::uint32_t kTxSaSelector = 0xB460;

constexpr std::uint32_t kIpsecSaEntries = 256;
constexpr HWL_STATUS kNoReceiveCounterpart = 1;  // a removal found no receive SA
constexpr std::uint32_t kBusyPollMicroseconds = 100;

void SetBit(std::uint32_t& word, std::uint32_t bit, bool on) { word = on ? word | bit : word & ~bit; }

Gbe1WiresafeRecord LoadWiresafe(const HwlAdapter* adapter) {
  Gbe1WiresafeRecord record{};
  std::memcpy(&record, adapter->WiresafeConfiguration.Data, sizeof(record));
  return record;
}
void StoreWiresafe(HwlAdapter* adapter, const Gbe1WiresafeRecord& record) {
  std::memcpy(adapter->WiresafeConfiguration.Data, &record, sizeof(record));
}

// Pushes the detail category for the span of one set-up.
class DetailTrace {
 public:
  DetailTrace() { pushed_ = HwlPushDebugMaskIf(kOffloadTrace, kDetailTrace, &level_, 1) == HWL_SUCCESS; }
  ~DetailTrace() {
    if (pushed_ && level_ != 0) (void)HwlPopDebugMaskIf(kOffloadTrace, level_);  // the mask it gives back: unused
  }
  DetailTrace(const DetailTrace&) = delete;
  DetailTrace& operator=(const DetailTrace&) = delete;

 private:
  std::uint32_t level_ = 0;
  bool pushed_ = false;
};

void EnableWiresafe(HwlAdapter* adapter) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  const bool fpga = adapter->DeviceId == kWiresafeFpgaDevice;
  Gbe1WiresafeRecord r = LoadWiresafe(adapter);
  HwlDebugPrint(kOffloadTrace, "Initializing Wiresafe configuration settings:\n");
  {
    DetailTrace detail;
    if (Gbe1NeedsJumboWorkaround(code)) (void)HwlGbe1SetJumboFrameWorkaround(adapter, 0);  // best effort
    if (fpga) WriteMac(adapter, kExtendedControl, ReadMac(adapter, kExtendedControl) & ~kExtendedControlBit12);

    std::uint32_t control = r.tx_mode & 0x3;
    SetBit(control, 1u << 5, r.tx_control_bit5 == 1);
    if (code == GBE1_CODE_TOLLANDLAN) {
      control |= 1u << 7;
      HwlDebugPrint(kDetailTrace, "Regvalue %x\n", control);
    }
    // The stored threshold shrinks at every enabling call, as stored images expect.
    r.threshold >>= 8;
    StoreWiresafe(adapter, r);
    control |= r.threshold << 8;
    WriteMac(adapter, kTxControl, control);

    if (fpga) {
      std::uint8_t address[6];
      std::memcpy(address, kFpgaReceiveAddress, sizeof(address));
      lan1g_rar_set(Gbe1Hw(adapter), address, 0);
    }

    std::uint8_t mac[6] = {};
    (void)HwlReadAdapterMacAddress(adapter, mac);  // an unreadable address programs zeros
    WriteMac(adapter, kTxSciLow, std::uint32_t{mac[0]} | std::uint32_t{mac[1]} << 8 | std::uint32_t{mac[2]} << 16 |
                                  std::uint32_t{mac[3]} << 24);
    WriteMac(adapter, kTxSciHigh, std::uint32_t{mac[4]} | std::uint32_t{mac[5]} << 8);

    std::uint32_t tx_sa = ReadMac(adapter, kTxSa) | 0x08;
    SetBit(tx_sa, 1u << 4, r.tx_sa_select == 2);
    WriteMac(adapter, kTxSa, tx_sa);

    WriteMac(adapter, kTxPacketNumber0, __builtin_bswap32(r.tx_packet_number_low));
    WriteMac(adapter, kTxPacketNumber1, __builtin_bswap32(r.tx_packet_number_high));
    for (std::uint32_t i = 0; i < 4; ++i) WriteMac(adapter, kTxKey + 4 * i, r.tx_key[i]);

    std::uint32_t rx_control = ReadMac(adapter, kRxControl) | 0x30;
    if (r.rx_control_bit6 == 1) rx_control |= 0x40;
    rx_control = (rx_control & ~0xCu) | (r.rx_validate_mode & 0x3) << 2;
    SetBit(rx_control, 1u << 7, r.rx_control_bit7 == 1);
    WriteMac(adapter, kRxControl, rx_control);

    WriteMac(adapter, kRxSciLow, r.tx_sci_low);
    WriteMac(adapter, kRxSciHigh, r.rx_port << 16 | (r.tx_sci_high & 0xFFFF));

    std::uint32_t rx_sa = ReadMac(adapter, kRxSa0) | (r.rx_sa_mode & 0x3);
    SetBit(rx_sa, 1u << 2, r.rx_sa_enable == 1);
    WriteMac(adapter, kRxSa0, rx_sa);
    WriteMac(adapter, kRxSa1, 1);
    WriteMac(adapter, kRxPacketNumber0, 0x01000000);
    for (std::uint32_t i = 0; i < 4; ++i) WriteMac(adapter, kRxKey + 4 * i, r.rx_key[i]);
  }
  HwlDebugPrint(kOffloadTrace, "Wiresafe initialization complete.\n");
}

// Waits for the receive SA engine; false when it stays busy.
bool WaitSaEngine(HwlAdapter* adapter) {
  for (std::uint32_t poll = 0; poll < gGbe1Polls.SaEngine; ++poll) {
    if ((ReadMac(adapter, kRxSaControl) & kRxSaBusy) == 0) return true;
    HwlDelayMicroseconds(kBusyPollMicroseconds);
  }
  return (ReadMac(adapter, kRxSaControl) & kRxSaBusy) == 0;
}

// Removes the receive SA that carries the transmit entry's old tag and
// selector. False when none does.
bool RemoveReceiveSa(HwlAdapter* adapter, std::uint32_t old_tag, const std::uint32_t (&old_selector)[4]) {
  const std::uint32_t count = (ReadMac(adapter, kRxSaControl) >> kRxSaCountShift) & kRxSaCountMask;
  for (std::uint32_t index = 0; index < count && index < kIpsecSaEntries; ++index) {
    // Each read names its own index, not the ones before it.
    ModifyMac(adapter, kRxSaIndex, ~(0xFFu | kRxSaReadCommand), index | kRxSaReadCommand);
    HwlDelayMicroseconds(kBusyPollMicroseconds);
    if (ReadMac(adapter, kRxSaTag) != old_tag) continue;
    bool same = true;
    for (std::uint32_t i = 0; i < 4; ++i) same = same && ReadMac(adapter, kRxSaSelector + 4 * i) == old_selector[i];
    if (!same) continue;
    HwlDebugPrint(kSaSearchTrace, "Found a match to delete from Rx SA entry\n");
    WriteMac(adapter, kRxSaControl, ReadMac(adapter, kRxSaControl) & ~kRxSaWrite);
    return true;
  }
  HwlDebugPrint(kSaSearchTrace, "Error Found no match in Rx table\n");
  return false;
}

// Programs one entry; 0, 1 (a removal without a receive counterpart) or
// the timeout of a busy engine.
HWL_STATUS ProgramSa(HwlAdapter* adapter, std::uint32_t index, Gbe1IpsecSaEntry& entry) {
  WriteMac(adapter, kTxSaIndex, (ReadMac(adapter, kTxSaIndex) & 0xFFFFFF00) | index);
  const bool remove = entry.remove != 0;
  if (remove) std::memset(entry.selector, 0, sizeof(entry.selector));
  std::uint32_t old_selector[4];
  for (std::uint32_t i = 0; i < 4; ++i) {
    old_selector[i] = ReadMac(adapter, kTxSaSelector + 4 * i);
    WriteMac(adapter, kTxSaSelector + 4 * i, entry.selector[i]);
  }
  if (remove) entry.selector_tag = 0;
  const std::uint32_t old_tag = ReadMac(adapter, kTxSaTag);
  WriteMac(adapter, kTxSaTag, entry.selector_tag);

  if (remove) {
    if (!RemoveReceiveSa(adapter, old_tag, old_selector)) return kNoReceiveCounterpart;
  } else {
    if (!WaitSaEngine(adapter)) return HwlStatus(kHwlTimeoutError);
    for (std::uint32_t i = 0; i < 4; ++i) WriteMac(adapter, kRxSaSelector + 4 * i, entry.selector[i]);
    WriteMac(adapter, kRxSaTag, entry.selector_tag);
    WriteMac(adapter, kRxSaWord, __builtin_bswap32(entry.rx_sa_word));
    for (std::uint32_t i = 0; i < 4; ++i) WriteMac(adapter, kRxSaKey + 4 * i, __builtin_bswap32(entry.rx_key[i]));
    std::uint32_t control = ReadMac(adapter, kRxSaControl);
    SetBit(control, 1u << 4, entry.rx_control_bit4 != 0);
    SetBit(control, 1u << 2, entry.mode != 0);
    SetBit(control, 1u << 3, entry.mode == 2);
    WriteMac(adapter, kRxSaControl, control | kRxSaWrite);
  }
  if (!WaitSaEngine(adapter)) return HwlStatus(kHwlTimeoutError);
  return HWL_SUCCESS;
}

HWL_STATUS EnableIpsec(HwlAdapter* adapter) {
  const HwlIpsecConfiguration& config = adapter->IpsecConfiguration;
  // No table to walk: nothing is programmed.
  if (config.SaTable == nullptr) return HwlStatus(kHwlInitializationFailed);
  HwlDebugPrint(kOffloadTrace, "Initializing IpSec configuration settings:\n");
  HWL_STATUS result = HWL_SUCCESS;
  {
    DetailTrace detail;
    _HwlGbe1SetIpsecEnableBits(adapter, config.Settings[GBE1_IPSEC_ENABLE_BIT0] != 0,
                               config.Settings[GBE1_IPSEC_ENABLE_BIT1] != 0);
    if (config.Settings[GBE1_IPSEC_CONTROL_BIT2] == 1) SetMacBits(adapter, kIpsecControl, 4);
    // The library's table holds as many entries as the count slot gives.
    const std::uint32_t entries = HwlGbe1GetIpsecSaCount(adapter);
    for (std::uint32_t index = 0; index < entries && index < kIpsecSaEntries; ++index) {
      Gbe1IpsecSaEntry entry{};
      std::memcpy(&entry, &config.SaTable[index], sizeof(entry));
      if ((entry.selector[0] | entry.selector[1] | entry.selector[2] | entry.selector[3]) == 0) break;
      result = ProgramSa(adapter, index, entry);
      std::memcpy(&config.SaTable[index], &entry, sizeof(entry));  // a removal stays as a zeroed selector
      if (result != HWL_SUCCESS) break;
    }
  }
  HwlDebugPrint(kOffloadTrace, "IPSec initialization complete.\n");
  return result;
}

}  // namespace

HWL_STATUS _HwlGbe1SetDefaultWiresafeConfiguration(HwlAdapter* adapter) {
  Gbe1WiresafeRecord r{};
  r.rx_validate_mode = 2;
  r.tx_mode = 2;
  r.tx_control_bit5 = 1;
  r.rx_control_bit6 = 0;
  r.threshold = 0x00FFFFFF;
  r.tx_sa_select = 1;
  r.tx_packet_number_low = 1;
  r.tx_packet_number_high = 1;
  r.rx_sa_mode = 0;
  r.rx_sa_enable = 1;
  r.rx_control_bit7 = 1;
  for (std::uint32_t i = 0; i < 4; ++i) r.tx_key[i] = r.rx_key[i] = kWiresafeDefaultKeyWord;
  std::uint8_t mac[6] = {};
  (void)HwlReadAdapterMacAddress(adapter, mac);  // an unreadable address leaves zeros
  r.tx_sci_low = std::uint32_t{mac[0]} | std::uint32_t{mac[1]} << 8 | std::uint32_t{mac[2]} << 16 |
                 std::uint32_t{mac[3]} << 24;
  r.tx_sci_high = std::uint32_t{mac[4]} | std::uint32_t{mac[5]} << 8;
  std::memset(adapter->WiresafeConfiguration.Data, 0, sizeof(adapter->WiresafeConfiguration.Data));
  StoreWiresafe(adapter, r);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SetupWiresafe(HwlAdapter* adapter, std::uint8_t load_defaults, std::uint8_t enable) {
  if (load_defaults != 0) (void)_HwlGbe1SetDefaultWiresafeConfiguration(adapter);  // always 0
  if (enable != 0) {
    if (LoadWiresafe(adapter).skip_setup == 0) EnableWiresafe(adapter);
  } else {
    WriteMac(adapter, kTxControl, ReadMac(adapter, kTxControl) & ~0x3u);
    WriteMac(adapter, kRxControl, ReadMac(adapter, kRxControl) & ~0xCu);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SetupIpsec(HwlAdapter* adapter, std::uint8_t load_defaults, std::uint8_t enable) {
  if (!Gbe1HasIpsec(Gbe1MacCode(adapter))) {
    return enable != 0 ? HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature) : HWL_SUCCESS;
  }
  HWL_STATUS result = HWL_SUCCESS;
  if (load_defaults != 0) (void)_HwlSetDefaultIpsecConfiguration(adapter);  // a refusal keeps the settings
  if (enable != 0) {
    if (adapter->IpsecConfiguration.Settings[GBE1_IPSEC_SKIP_SETUP] == 0) result = EnableIpsec(adapter);
  } else {
    _HwlGbe1SetIpsecEnableBits(adapter, false, false);
  }
  return result;
}

void _HwlGbe1SetIpsecEnableBits(HwlAdapter* adapter, bool bit0, bool bit1) {
  std::uint32_t control = ReadMac(adapter, kIpsecControl);
  SetBit(control, 1u << 0, bit0);
  SetBit(control, 1u << 1, bit1);
  WriteMac(adapter, kIpsecControl, control);
}

bool HwlGbe1IsIpsecOffloadCapable(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return false;
  const std::uint32_t code = Gbe1MacCode(adapter);
  return code == GBE1_CODE_TOLLANDLAN || Gbe1IsCalbrinOrLater(code);
}

std::uint32_t HwlGbe1GetIpsecSaCount(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  return Gbe1IsCalbrinOrLater(Gbe1MacCode(adapter)) ? kIpsecSaEntries : 0;
}

std::uint32_t HwlGbe1FindFreeIpsecSa(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  return (ReadMac(adapter, kRxSaControl) >> kRxSaCountShift) & kRxSaCountMask;
}
