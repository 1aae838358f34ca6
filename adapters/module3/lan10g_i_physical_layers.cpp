// The 10-gigabit module's physical layers: read from and forced into the
// MAC's auto-negotiation control (link mode, the 1 Gb/s KX bit and the
// 10 Gb/s parallel mode in AUTOC, the serial kind in 0x42A8), and the
// layers each MAC supports. Codes are the values the library's name table
// gives back for each name.
#include "lan10g_i_physical_layers.h"

#include <cstdint>
#include <optional>
#include <span>

#include "hwl_defaults.h"
#include "hwl_status.h"
#include "lan10g_common.h"
#include "lan10g_context.h"
#include "lan10g_mac_codes.h"
#include "lan10g_velnik_link.h"

namespace {

constexpr std::uint32_t kUnknown = 0;

struct LayerName {
  std::uint32_t code;
  const char* name;
};
constexpr LayerName kLayerNames[] = {
    {.code = 0, .name = "Unknown"},
    {.code = 6, .name = "XAUI 10gb No AN"},
    {.code = 7, .name = "CX4 10gb No AN"},
    {.code = 8, .name = "KX/KX4 1gb/10gb"},
    {.code = 9, .name = "KX/KX4 1g/10g with Clause 37 1gb AN "},
    {.code = 10, .name = "BX 1gb"},
    {.code = 11, .name = "BX 1gb with Clause 37 AN"},
    {.code = 12, .name = "KX4 10gb No AN"},
    {.code = 13, .name = "KX 1gb"},
    {.code = 14, .name = "SFI 1gb"},
    {.code = 15, .name = "SFI 1gb with Clause 37 AN"},
    {.code = 16, .name = "SFI 10gb Serial No Backplane AN"},
    {.code = 17, .name = "KR 10gb Serial No Backplane AN"},
    {.code = 18, .name = "XFI 10gb Serial No Backplane AN"},
    {.code = 19, .name = "KR/KX4/KX 1gb/10gb No 1gb AN"},
    {.code = 20, .name = "KR/KX4/KX with Clause 37 1gb AN"},
    {.code = 21, .name = "KR/KX4/KX/SGMII 100mb/1gb/10gb"},
    {.code = 22, .name = "SGMII KX 100mb/1gb"},
    {.code = 23, .name = "SGMII SFI 100mb/1gb"},
    {.code = 24, .name = "KX/BX 1gb"},
    {.code = 25, .name = "KX/BX 1gb with Clause 37 AN"},
};

// The code of `code`'s name as the name table has it, the name registered
// on the way.
std::uint32_t Registered(std::uint32_t code) {
  for (const LayerName& layer : kLayerNames) {
    if (layer.code == code) return HwlRegisterPhysicalLayerName(layer.code, layer.name);
  }
  return code;
}

// AUTOC and 0x42A8 bits that make a layer.
constexpr std::uint32_t kLinkMode = 0xE000;      // AUTOC bits 13-15
constexpr std::uint32_t kKx = 0x200;             // AUTOC bit 9: 1 Gb/s KX
constexpr std::uint32_t kParallel = 0x180;       // AUTOC bits 7-8: 10 Gb/s parallel mode
constexpr std::uint32_t kParallelKx4 = 0x80;     // bit 7
constexpr std::uint32_t kParallelCx4 = 0x100;    // bit 8
constexpr std::uint32_t kSerial = 0x30000;       // 0x42A8 bits 16-17: 10 Gb/s serial mode
constexpr std::uint32_t kRestart = 0x1000;       // AUTOC bit 12
constexpr std::uint32_t kLayerBits = kLinkMode | kKx | kParallel | kSerial;

// Which MACs a decoding row holds for.
enum class Macs : std::uint8_t { kBoth, kDorran, kVelnik };

// A layer as read: the first row whose bits (AUTOC's mode, KX and parallel
// bits with 0x42A8's serial bits, one word) match gives the code.
struct Reading {
  Macs macs;
  std::uint32_t mask;
  std::uint32_t value;
  std::uint32_t code;
};
constexpr Reading kReadings[] = {
    {.macs = Macs::kBoth, .mask = kLinkMode | kParallel, .value = 0x2000 | kParallelCx4, .code = 7},
    {.macs = Macs::kBoth, .mask = kLinkMode | kParallel, .value = 0x2000, .code = 6},
    {.macs = Macs::kBoth, .mask = kLinkMode | kParallel, .value = 0x2000 | kParallelKx4, .code = 12},
    {.macs = Macs::kDorran, .mask = kLinkMode | kKx, .value = kKx, .code = 13},
    {.macs = Macs::kDorran, .mask = kLinkMode | kKx | kParallel, .value = 0xC000 | kKx | kParallelKx4, .code = 9},
    {.macs = Macs::kDorran, .mask = kLinkMode | kKx | kParallel, .value = 0x8000 | kKx | kParallelKx4, .code = 8},
    {.macs = Macs::kDorran, .mask = kLinkMode | kKx, .value = 0x4000, .code = 11},
    {.macs = Macs::kDorran, .mask = kLinkMode | kKx, .value = 0, .code = 10},
    {.macs = Macs::kVelnik, .mask = kLinkMode | kKx, .value = 0x4000 | kKx, .code = 25},
    {.macs = Macs::kVelnik, .mask = kLinkMode | kKx, .value = 0x4000, .code = 15},
    {.macs = Macs::kVelnik, .mask = kLinkMode | kKx, .value = 0xA000 | kKx, .code = 22},
    {.macs = Macs::kVelnik, .mask = kLinkMode | kKx, .value = 0xA000, .code = 23},
    {.macs = Macs::kVelnik, .mask = kLinkMode | kSerial, .value = 0x6000 | 0x20000, .code = 16},
    {.macs = Macs::kVelnik, .mask = kLinkMode | kSerial, .value = 0x6000 | 0x10000, .code = 18},
    {.macs = Macs::kVelnik, .mask = kLinkMode | kSerial, .value = 0x6000, .code = 17},
    {.macs = Macs::kVelnik, .mask = kLayerBits, .value = 0x8000 | kKx | kParallelKx4, .code = 19},
    {.macs = Macs::kVelnik, .mask = kLayerBits, .value = 0xC000 | kKx | kParallelKx4, .code = 20},
    {.macs = Macs::kVelnik, .mask = kLayerBits, .value = 0xE000 | kKx | kParallelKx4, .code = 21},
    {.macs = Macs::kVelnik, .mask = kLinkMode | kKx, .value = kKx, .code = 24},
    {.macs = Macs::kVelnik, .mask = kLinkMode | kKx, .value = 0, .code = 14},
};

// A layer forced: AUTOC loses its link mode and `clear`, gains `set`; the
// serial bits become `serial` where the row has them.
struct Forcing {
  std::uint32_t code;
  std::uint32_t clear;
  std::uint32_t set;
  std::optional<std::uint32_t> serial;
};
constexpr Forcing kForcings[] = {
    {.code = 6, .clear = kParallel, .set = 0x2000, .serial = {}},
    {.code = 7, .clear = kParallel, .set = 0x2000 | kParallelCx4, .serial = {}},
    {.code = 12, .clear = kParallel, .set = 0x2000 | kParallelKx4, .serial = {}},
    {.code = 8, .clear = kParallel | kKx, .set = 0x8000 | kParallelKx4 | kKx, .serial = {}},
    {.code = 9, .clear = kParallel | kKx, .set = 0xC000 | kParallelKx4 | kKx, .serial = {}},
    {.code = 13, .clear = 0, .set = kKx, .serial = {}},
    {.code = 24, .clear = 0, .set = kKx, .serial = {}},
    {.code = 10, .clear = kKx, .set = 0, .serial = {}},
    {.code = 14, .clear = kKx, .set = 0, .serial = {}},
    {.code = 11, .clear = kKx, .set = 0x4000, .serial = {}},
    {.code = 15, .clear = kKx, .set = 0x4000, .serial = {}},
    {.code = 16, .clear = 0, .set = 0x6000, .serial = 0x20000},
    {.code = 17, .clear = 0, .set = 0x6000, .serial = 0},
    {.code = 18, .clear = 0, .set = 0x6000, .serial = 0x10000},
    {.code = 19, .clear = kParallel | kKx, .set = 0x8000 | kParallelKx4 | kKx, .serial = 0},
    {.code = 20, .clear = kParallel | kKx, .set = 0xC000 | kParallelKx4 | kKx, .serial = 0},
    {.code = 21, .clear = kParallel | kKx, .set = 0xE000 | kParallelKx4 | kKx, .serial = 0},
    {.code = 22, .clear = 0, .set = 0xA000 | kKx, .serial = {}},
    {.code = 23, .clear = kKx, .set = 0xA000, .serial = {}},
    {.code = 25, .clear = 0, .set = 0x4000 | kKx, .serial = {}},
};

constexpr std::uint32_t kDorranLayers[] = {6, 7, 8, 9, 10, 11, 12, 13};
constexpr std::uint32_t kVelnikLayers[] = {6, 7, 22, 23, 24, 25, 14, 15, 16, 17, 18, 19, 20, 21, 12};

bool Holds(Macs macs, std::uint32_t mac_code) {
  if (macs == Macs::kDorran) return Lan10gIsDorran(mac_code);
  if (macs == Macs::kVelnik) return Lan10gIsVelnik(mac_code);
  return true;
}

void Write(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMacRegister32(adapter, offset, value);  // the link shows what the MAC took
}

}  // namespace

std::uint32_t _HwlLan10gGetPhysicalLayer(HwlAdapter* adapter) {
  if (Lan10gContext(adapter) == nullptr) return kUnknown;
  const std::uint32_t bits = (HwlReadRegister32(adapter, LAN10G_AUTOC) & (kLinkMode | kKx | kParallel)) |
                             (HwlReadRegister32(adapter, LAN10G_AUTOC2) & kSerial);
  std::uint32_t code = kUnknown;
  for (const Reading& row : kReadings) {
    if (Holds(row.macs, adapter->MacType) && (bits & row.mask) == row.value) {
      code = row.code;
      break;
    }
  }
  return Registered(code);
}

HWL_STATUS _HwlLan10gSetPhysicalLayer(HwlAdapter* adapter, std::uint32_t code) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const Forcing* forcing = nullptr;
  for (const Forcing& row : kForcings) {
    if (Registered(row.code) == code) forcing = &row;
  }
  // A code with no row of its own would clear the link mode and restart the
  // link: refused, nothing written.
  if (forcing == nullptr) return HWL_INVALID_PARAMETER;
  const bool velnik = Lan10gIsVelnik(adapter->MacType);
  const bool saved = hw->mac.link_config_saved != 0;
  std::uint32_t autoc = saved ? hw->mac.stored_autoc : HwlReadRegister32(adapter, LAN10G_AUTOC);
  std::uint32_t serial_control =
      saved && velnik ? hw->mac.stored_an_control2 : HwlReadRegister32(adapter, LAN10G_AUTOC2);
  autoc = (autoc & ~(kLinkMode | forcing->clear | kRestart)) | forcing->set;
  if (forcing->serial) serial_control = (serial_control & ~kSerial) | *forcing->serial;
  if (velnik) {
    hw->mac.stored_an_control2 = serial_control;
    Write(adapter, LAN10G_AUTOC2, serial_control);
  }
  // Kept as both copies: a reset puts the stored one back, and the pipeline
  // restart writes the current one.
  hw->mac.stored_autoc = autoc;
  hw->mac.last_autoc = autoc;
  Write(adapter, LAN10G_AUTOC, autoc | kRestart);
  if (velnik) (void)lan10g_reset_pipeline_velnik(hw);  // the link state shows how it went
  hw->mac.link_config_saved = 1;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gGetSupportedPhysicalLayers(HwlAdapter* adapter, std::uint32_t* codes, std::uint32_t* count) {
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  *count = 0;
  std::span<const std::uint32_t> layers;
  if (Lan10gContext(adapter) != nullptr && Lan10gIsDorran(adapter->MacType)) layers = kDorranLayers;
  if (Lan10gContext(adapter) != nullptr && Lan10gIsVelnik(adapter->MacType)) layers = kVelnikLayers;
  if (layers.empty()) return HwlStatus(kHwlTheAdapterDoesNotSupportThisFeature);
  for (const std::uint32_t layer : layers) {
    const std::uint32_t code = Registered(layer);
    if (codes != nullptr) codes[*count] = code;
    ++*count;
  }
  return HWL_SUCCESS;
}
