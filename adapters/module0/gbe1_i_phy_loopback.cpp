// PHY loopback: the dispatcher that picks a script by MAC code and PHY
// type, one register script per PHY kind, and the PHY loopback switch of
// slot 207.
#include <algorithm>
#include <iterator>
#include <span>

#include "gbe1_i_phy_loopback.h"
#include "gbe1_context.h"
#include "gbe1_polls.h"
#include "gbe1_register_access.h"
#include "hwl_status.h"
#include "lan1g_api.h"

namespace {

using namespace gbe1_access;

constexpr HWL_DEBUG_MASK kTrace = 0x1000;
constexpr HWL_DEBUG_MASK kLinkTrace = 0x101000;

constexpr std::uint32_t kControl = 0x0000;
constexpr std::uint32_t kStatus = 0x0008;
constexpr std::uint32_t kExtendedControl = 0x0018;
constexpr std::uint32_t kPcsLinkControl = 0x4208;
constexpr std::uint32_t kHostInterfaceControl = 0x8F00;

constexpr std::uint32_t kMediaCopper = 0;
constexpr std::uint32_t kMediaSerdes = 3;
constexpr std::uint32_t kLayerSgmii = 3;
constexpr std::uint32_t kLoopbackPhy = 2;
constexpr const char* kInvalidSpeed = "Invalid speed value loopback mode \"%d\"\n";
constexpr const char* kM88Trace = "Enabling M88LAN1G loopback mode.\n";
constexpr const char* kRuddockTrace = "Enabling Ruddock loopback mode.\n";
constexpr const char* kUnsupported = "lan1g_set_phy_loopback called on non-supported adapter.  No action.\n";


struct PhyWrite {
  std::uint32_t reg;
  std::uint16_t value;
};
void WritePhys(HwlAdapter* adapter, std::span<const PhyWrite> writes) {
  for (const PhyWrite& write : writes) WritePhy(adapter, write.reg, write.value);
}

// Device control := (value AND NOT speed) OR pattern.
std::uint32_t WithSpeedPattern(std::uint32_t control, std::uint32_t pattern) {
  return (control & ~std::uint32_t{0x300}) | pattern;
}

void ClearAutoneg(HwlAdapter* adapter) { Gbe1Hw(adapter)->mac.autoneg = false; }

// ---- Ruddock ---------------------------------------------------------------------------------
struct RuddockRow {
  std::uint16_t speed;
  const char* trace;
  std::uint16_t control;
  std::uint32_t settle_ms;
  std::uint16_t phy16_set;
  std::uint32_t pattern;
};
constexpr RuddockRow kRuddock[] = {
    {.speed = 1000, .trace = "Setting Ruddock PHY into loopback at 1000 Mbps\n", .control = 0x4140, .settle_ms = 250,
     .phy16_set = 0, .pattern = 0x1A01},
    {.speed = 100, .trace = "Setting Ruddock PHY into loopback at 100 Mbps\n", .control = 0x6100, .settle_ms = 0,
     .phy16_set = 0, .pattern = 0x1901},
    {.speed = 10, .trace = "Setting Ruddock PHY into loopback at 10 Mbps\n", .control = 0x4100, .settle_ms = 0,
     .phy16_set = 0x4000, .pattern = 0x1801},
};

// ---- m88 --------------------------------------------------------------------------------------
// The parts that loop with a plain forced write.
constexpr std::uint32_t kM88ShortPathIds[] = {0x01410DC0, 0x01410DF0, 0x01410C00, 0x01410EA0};

constexpr PhyWrite kM88Long1000[] = {{16, 0x0808}, {0, 0x9140}, {0, 0x8140}, {0, 0x4140}};
constexpr PhyWrite kM88Long100[] = {{16, 0x0808}, {0, 0x9140}, {0, 0x8140}, {0, 0x8100},
                                    {20, 0x0C14}, {0, 0xE100}, {0, 0x6100}};
constexpr PhyWrite kM88Long10[] = {{16, 0x0808}, {0, 0x9140}, {0, 0x8140}, {0, 0x8100},
                                   {20, 0x0C04}, {0, 0x8100}, {0, 0x4100}};

struct M88Row {
  std::uint16_t speed;
  const char* trace;
  std::uint32_t pcs_speed;  // PCS link control's low six bits on an SGMII layer
  std::uint16_t control;    // the short path's forced control
  std::span<const PhyWrite> long_path;
  std::uint32_t pattern;
};
constexpr M88Row kM88[] = {
    {.speed = 1000, .trace = "Setting M88LAN1G PHY into loopback at 1000 Mbps\n", .pcs_speed = 0x3D,
     .control = 0x4140, .long_path = kM88Long1000, .pattern = 0x1A01},
    {.speed = 100, .trace = "Setting M88LAN1G PHY into loopback at 100 Mbps\n", .pcs_speed = 0x3B,
     .control = 0x6100, .long_path = kM88Long100, .pattern = 0x19C1},
    {.speed = 10, .trace = "Setting M88LAN1G PHY into loopback at 10 Mbps\n", .pcs_speed = 0x39,
     .control = 0x4100, .long_path = kM88Long10, .pattern = 0x18C1},
};

// ---- Tarvik -------------------------------------------------------------------------------------
constexpr PhyWrite kTarvik1000[] = {{0x55, 0x1046}, {0, 0x4140}};
constexpr PhyWrite kTarvik100[] = {{0x55, 0x1045}, {0, 0xA100}, {0, 0x6100}};
constexpr PhyWrite kTarvik10[] = {{0x55, 0x1044}, {0, 0x8100}, {0, 0x4100}};
struct ScriptRow {
  std::uint16_t speed;
  const char* trace;
  std::span<const PhyWrite> writes;
};
constexpr ScriptRow kTarvik[] = {
    {.speed = 1000, .trace = "Setting Tarvik PHY into loopback at 1000 Mbps\n", .writes = kTarvik1000},
    {.speed = 100, .trace = "Setting Tarvik PHY into loopback at 100 Mbps\n", .writes = kTarvik100},
    {.speed = 10, .trace = "Setting Tarvik PHY into loopback at 10 Mbps\n", .writes = kTarvik10},
};

// ---- Cridley --------------------------------------------------------------------------------------
struct CridleyRow {
  std::uint16_t speed;  // 0: any other
  const char* trace;
  std::uint16_t speed_select;  // the loopback speed field, page 2 register 21 bits 2:0
};
constexpr CridleyRow kCridley[] = {
    {.speed = 1000, .trace = "Setting Cridley PHY into loopback at 1000 Mbps\n", .speed_select = 6},
    {.speed = 100, .trace = "Setting Cridley PHY into loopback at 100 Mbps\n", .speed_select = 5},
    {.speed = 0, .trace = "Setting Cridley PHY into loopback at 10 Mbps\n", .speed_select = 4},
};

// ---- Ostrand ----------------------------------------------------------------------------------------
struct OstrandRow {
  std::uint16_t speed;  // 0: any other
  const char* detected;
  std::uint32_t link_bit;  // STATUS bit that shows the speed; 0: none awaited
};
constexpr OstrandRow kOstrand[] = {
    {.speed = 1000, .detected = "Ostrand 1gb loopback link detected after %d iterations\n", .link_bit = 0x80},
    {.speed = 100, .detected = "Ostrand 100mbit loopback link detected after %d iterations\n", .link_bit = 0x40},
    {.speed = 0, .detected = "Ostrand 10mbit loopback link detected after %d iterations\n", .link_bit = 0},
};
constexpr std::uint32_t kOstrandPollMs = 5000;
constexpr std::uint32_t kOstrandStepMs = 10;

// ---- Ardley ------------------------------------------------------------------------------------------
constexpr PhyWrite kArdleyTestRegisters[] = {{0x29, 0}, {0x11, 0}, {0x0B, 0}, {0x03, 0x03FF}};

// ---- Fennick -----------------------------------------------------------------------------------------
struct FennickRow {
  std::uint16_t speed;
  const char* trace;
  std::uint16_t control;
  std::uint16_t copper_speed_select;
  std::uint32_t speed_bits;
};
constexpr FennickRow kFennick[] = {
    {.speed = 1000, .trace = "Setting Fennick PHY into loopback at 1000 Mbps\n", .control = 0x4140,
     .copper_speed_select = 6, .speed_bits = 0x200},
    {.speed = 100, .trace = "Setting Fennick PHY into loopback at 100 Mbps\n", .control = 0x6100,
     .copper_speed_select = 5, .speed_bits = 0x100},
    {.speed = 10, .trace = "Setting Fennick PHY into loopback at 10 Mbps\n", .control = 0x4100,
     .copper_speed_select = 4, .speed_bits = 0},
};

template <typename Row, std::size_t N>
const Row* FindSpeed(const Row (&rows)[N], std::uint16_t speed) {
  for (const Row& row : rows) {
    if (row.speed == speed) return &row;
  }
  return nullptr;
}

// Rows ending in a catch-all (speed 0).
template <typename Row, std::size_t N>
const Row& FindSpeedOrLast(const Row (&rows)[N], std::uint16_t speed) {
  const Row* row = FindSpeed(rows, speed);
  return row != nullptr ? *row : rows[N - 1];
}

bool IsM88ShortPath(std::uint32_t id) {
  for (const std::uint32_t short_id : kM88ShortPathIds) {
    if (short_id == id) return true;
  }
  return false;
}

bool RunPlimsbyWorkaround(HwlAdapter* adapter) {
  for (std::uint32_t attempt = 0; attempt < gGbe1Polls.PlimsbyLoopback; ++attempt) {
    if (_HwlGbe1PlimsbyPhyLoopbackAttempt(adapter)) return true;
  }
  return false;
}

bool RunChipsetScript(HwlAdapter* adapter, std::uint16_t speed) {
  const lan1g_phy_type type = Gbe1Hw(adapter)->phy.type;
  HwlDebugPrint(kTrace, "Enabling Besolt loopback mode for phy %d.\n", static_cast<int>(type));
  switch (type) {
    case lan1g_phy_grunde: return _HwlGbe1SetCridleyPhyLoopback(adapter, speed);
    case lan1g_phy_harbold:
    case lan1g_phy_lindle:
    case lan1g_phy_ambry:
    case lan1g_phy_trevant: return _HwlGbe1SetQuenbyPhyLoopback(adapter, speed);
    case lan1g_phy_kestow: return _HwlGbe1SetArdleyPhyLoopback(adapter, speed);
    default: return _HwlGbe1SetBesoltPhyLoopback(adapter, speed);
  }
}

bool Dispatch(HwlAdapter* adapter, std::uint16_t speed, std::uint32_t media) {
  const lan1g_phy_type type = Gbe1Hw(adapter)->phy.type;
  const std::uint32_t code = Gbe1MacCode(adapter);
  const bool copper = media == kMediaCopper;
  switch (code) {
    case GBE1_CODE_PLIMSBY:
      if (!copper) break;
      HwlDebugPrint(kTrace, "Enabling Plimsby-{GC,PC} PHYloopback workaround\n");
      return RunPlimsbyWorkaround(adapter);
    case GBE1_CODE_COBBET:
      if (!copper) break;
      HwlDebugPrint(kTrace, "%s", kM88Trace);
      return _HwlGbe1SetM88PhyLoopback(adapter, speed);
    case GBE1_CODE_LOMREY:
    case GBE1_CODE_FENLOW:
    case GBE1_CODE_OMBREY:
      HwlDebugPrint(kTrace, "%s", kM88Trace);
      return _HwlGbe1SetM88PhyLoopback(adapter, speed);
    case GBE1_CODE_SARROW:
    case GBE1_CODE_NESSIL:
    case GBE1_CODE_DUNVICK:
      HwlDebugPrint(kTrace, "%s", kRuddockTrace);
      return _HwlGbe1SetRuddockPhyLoopback(adapter, speed);
    case GBE1_CODE_RALVO:
      HwlDebugPrint(kTrace, "Enabling Cridley for Moldane loopback mode.\n");
      return _HwlGbe1SetCridleyPhyLoopback(adapter, speed);
    case GBE1_CODE_PRATTONLAN:
      if (type == lan1g_phy_quarn3) {
        HwlDebugPrint(kTrace, "%s", kRuddockTrace);
        return _HwlGbe1SetRuddockPhyLoopback(adapter, speed);
      }
      // The m88 message stands for the Tarvik script on these parts.
      HwlDebugPrint(kTrace, "%s", kM88Trace);
      return _HwlGbe1SetTarvikPhyLoopback(adapter, speed);
    case GBE1_CODE_PELLAM:
    case GBE1_CODE_CALBRIN:
      HwlDebugPrint(kTrace, "Enabling Marloth/Brindle/Yarrow/Ostrand loopback mode.\n");
      return _HwlGbe1SetOstrandPhyLoopback(adapter, speed);
    case GBE1_CODE_FENNICK:
    case GBE1_CODE_WRENBY:
      HwlDebugPrint(kTrace, "Enabling Wistow/Ketterby loopback mode.\n");
      return _HwlGbe1SetFennickPhyLoopback(adapter, speed);
    default:
      if (Gbe1IsChipset(code)) return RunChipsetScript(adapter, speed);
      HwlDebugPrint(kTrace, "Falling to DEFAULT PHY LB enable\n");
      if (type == lan1g_phy_m88) {
        HwlDebugPrint(kTrace, "%s", kM88Trace);
        return _HwlGbe1SetM88PhyLoopback(adapter, speed);
      }
      HwlDebugPrint(kTrace, "%s", kRuddockTrace);
      return _HwlGbe1SetRuddockPhyLoopback(adapter, speed);
  }
  HwlDebugPrint(kTrace, "%s", kUnsupported);
  return false;
}

}  // namespace

bool lan1g_set_phy_loopback(HwlAdapter* adapter, std::uint16_t speed) {
  const std::uint32_t media = HwlGetMediaType(adapter);
  const std::uint8_t stopped = adapter->Stopped;
  adapter->Stopped = 0;
  const bool result = Dispatch(adapter, speed, media);
  adapter->Stopped = stopped;
  if (result) Gbe1Context(adapter)->loopback_mode = kLoopbackPhy;
  return result;
}

bool _HwlGbe1SetRuddockPhyLoopback(HwlAdapter* adapter, std::uint16_t speed) {
  ClearAutoneg(adapter);
  const std::uint32_t media = HwlGetMediaType(adapter);
  const RuddockRow* row = FindSpeed(kRuddock, speed);
  if (row == nullptr) {
    HwlDebugPrint(kTrace, kInvalidSpeed, speed);
    HwlDelayMicroseconds(500);
    return false;
  }
  HwlDebugPrint(kTrace, "%s", row->trace);
  WritePhy(adapter, 0, row->control);
  if (row->settle_ms != 0) HwlDelayMilliseconds(row->settle_ms);
  if (row->phy16_set != 0) ModifyPhy(adapter, 16, 0xFFFF, row->phy16_set);
  std::uint32_t control = WithSpeedPattern(ReadMac(adapter, kControl), row->pattern);
  if (Gbe1IsChipset(Gbe1MacCode(adapter))) control |= 0x40;
  WriteMac(adapter, kControl, control);
  if (media != kMediaCopper && (ReadMac(adapter, kStatus) & 0x1) == 0) control |= 0xC0;
  WriteMac(adapter, kControl, control);
  HwlDelayMicroseconds(500);
  return true;
}

bool _HwlGbe1SetM88PhyLoopback(HwlAdapter* adapter, std::uint16_t speed) {
  const lan1g_hw* hw = Gbe1Hw(adapter);
  ClearAutoneg(adapter);
  const std::uint32_t media = HwlGetMediaType(adapter);
  const M88Row* row = FindSpeed(kM88, speed);
  bool result = false;
  if (row == nullptr) {
    HwlDebugPrint(kTrace, kInvalidSpeed, speed);
  } else {
    HwlDebugPrint(kTrace, "%s", row->trace);
    if (HwlGetPhysicalLayer(adapter) == kLayerSgmii) ModifyMac(adapter, kPcsLinkControl, ~std::uint32_t{0x3F}, row->pcs_speed);
    if (IsM88ShortPath(hw->phy.id)) {
      WritePhy(adapter, 22, 0);
      WritePhy(adapter, 0, row->control);
    } else {
      WritePhys(adapter, row->long_path);
    }
    std::uint32_t control = WithSpeedPattern(ReadMac(adapter, kControl), row->pattern);
    if (speed == 1000) {
      if (media == kMediaSerdes) {
        WriteMac(adapter, kControl, control);
        HwlDelayMilliseconds(100);
        control = ReadMac(adapter, kControl);
      }
      if (media == kMediaCopper && hw->phy.type == lan1g_phy_m88) {
        control |= 0x80;
      } else if (media != kMediaCopper && (ReadMac(adapter, kStatus) & 0x1) == 0) {
        HwlDebugPrint(kTrace, "Link seems unstable in PHY Loopback setup\n");
        control |= 0xC0;
      }
    }
    WriteMac(adapter, kControl, control);
    result = true;
  }
  (void)ReadPhy(adapter, 0);  // a step of the script: the value is not used
  _HwlGbe1SetPhyTestPair(adapter);
  HwlDelayMicroseconds(500);
  (void)ReadPhy(adapter, 16);  // a step of the script: the value is not used
  (void)ReadPhy(adapter, 20);  // a step of the script: the value is not used
  return result;
}

bool _HwlGbe1SetTarvikPhyLoopback(HwlAdapter* adapter, std::uint16_t speed) {
  ClearAutoneg(adapter);
  WritePhy(adapter, 0x1830, 0x01CC);
  const ScriptRow* row = FindSpeed(kTarvik, speed);
  if (row == nullptr) {
    HwlDebugPrint(kTrace, kInvalidSpeed, speed);
  } else {
    HwlDebugPrint(kTrace, "%s", row->trace);
    WritePhys(adapter, row->writes);
  }
  (void)ReadPhy(adapter, 0);  // a step of the script: the value is not used
  return row != nullptr;
}

namespace {

constexpr std::uint32_t kLoopbackInterconnect[] = {2, 3, 0x1F};

}  // namespace

void _HwlGbe1KeepInterconnectForLoopback(HwlAdapter* adapter) {
  auto& kept = Gbe1Context(adapter)->interconnect_before_loopback;
  if (kept.held) return;  // a loopback is in force already: what it found is kept
  std::uint16_t values[std::size(kLoopbackInterconnect)] = {};
  for (std::size_t i = 0; i < std::size(kLoopbackInterconnect); ++i) {
    // A register that cannot be read cannot be put back: nothing is kept.
    if (lan1g_read_pvln_reg_api(Gbe1Hw(adapter), kLoopbackInterconnect[i], &values[i]) != LAN1G_SUCCESS) return;
  }
  std::copy(std::begin(values), std::end(values), kept.value);
  kept.held = true;
}

void _HwlGbe1RestoreInterconnectAfterLoopback(HwlAdapter* adapter) {
  auto& kept = Gbe1Context(adapter)->interconnect_before_loopback;
  if (!kept.held) return;
  for (std::size_t i = std::size(kLoopbackInterconnect); i-- > 0;) {
    WriteInterconnect(Gbe1Hw(adapter), kLoopbackInterconnect[i], kept.value[i]);
  }
  kept.held = false;
}

bool _HwlGbe1SetBesoltPhyLoopback(HwlAdapter* adapter, std::uint16_t speed) {
  lan1g_hw* hw = Gbe1Hw(adapter);
  const lan1g_phy_type type = hw->phy.type;
  const bool pavlen_phy = type == lan1g_phy_quarn3 || type == lan1g_phy_grunde;
  if (pavlen_phy) {
    HwlDebugPrint(kTrace, "Enabling Besolt Pavlen phy loopback mode.\n");
    _HwlGbe1KeepInterconnectForLoopback(adapter);
    const std::uint16_t speed_word = speed == 100 ? 0x2390 : speed == 1000 ? 0x2590 : 0x2190;
    WriteInterconnect(hw, 0x1F, speed_word);
    ModifyInterconnect(hw, 2, static_cast<std::uint16_t>(~0x0002), 0);
    ModifyInterconnect(hw, 3, static_cast<std::uint16_t>(~0x1000), 0);
    if (speed < 1000) ModifyPhy(adapter, 16, 0xFFFF, 0x4000);
  }
  bool result = false;
  if (pavlen_phy) {
    result = _HwlGbe1SetOstrandPhyLoopback(adapter, speed);
  } else if (type == lan1g_phy_vexa) {
    result = _HwlGbe1SetVexaPhyLoopback(adapter, speed);
  }
  if (result) ModifyMac(adapter, kExtendedControl, 0xFFF7FFFF, 0x8000);
  return result;
}

bool _HwlGbe1SetCridleyPhyLoopback(HwlAdapter* adapter, std::uint16_t speed) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (code == GBE1_CODE_RALVO) ModifyMac(adapter, kControl, 0xFFFFFFFF, 0x80);
  const CridleyRow& row = FindSpeedOrLast(kCridley, speed);
  HwlDebugPrint(kTrace, "%s", row.trace);
  ModifyPaged(adapter, 2, 21, static_cast<std::uint16_t>(~0x7), row.speed_select);
  ModifyPhy(adapter, 0, 0xFFFF, 0x8000);
  HwlDelayMilliseconds(1);
  if (code != GBE1_CODE_RALVO) {
    ModifyPaged(adapter, 0x301, 0x10, 0xFFFF, 0x000C);
    ModifyPaged(adapter, 0x308, 0x10, 0xFFFF, 0x0040);
    ModifyPaged(adapter, 0x301, 0x10, 0xFFFF, 0x0040);
    ModifyPaged(adapter, 0x301, 0x14, 0xFFFF, 0x0400);
  }
  return _HwlGbe1SetRuddockPhyLoopback(adapter, speed);
}

bool _HwlGbe1SetOstrandPhyLoopback(HwlAdapter* adapter, std::uint16_t speed) {
  if (speed == 1000) {
    HwlDebugPrint(kTrace, "Setting Ostrand PHY into loopback at 1000 Mbps\n");
    WritePhy(adapter, 0, 0x4140);
  } else if (speed == 100) {
    HwlDebugPrint(kTrace, "Setting Ostrand PHY into loopback at 100 Mbps\n");
    WritePhy(adapter, 0, 0x6100);
  }
  const bool result = _HwlGbe1SetRuddockPhyLoopback(adapter, speed);
  // The wait only lets the loopback link settle; not seeing it changes nothing.
  const OstrandRow& row = FindSpeedOrLast(kOstrand, speed);
  for (std::uint32_t elapsed = 0; elapsed < kOstrandPollMs; elapsed += kOstrandStepMs) {
    HwlDelayMilliseconds(kOstrandStepMs);
    const std::uint32_t status = ReadMac(adapter, kStatus);
    if ((status & 0x3) == 0) continue;
    HwlDebugPrint(kLinkTrace, "Ostrand link up indication after %d iterations\n", static_cast<int>(elapsed));
    if (row.link_bit == 0 || (status & row.link_bit) != 0) {
      HwlDebugPrint(kTrace, row.detected, static_cast<int>(elapsed));
      break;
    }
  }
  return result;
}

bool _HwlGbe1SetArdleyPhyLoopback(HwlAdapter* adapter, std::uint16_t speed) {
  HwlDebugPrint(kTrace, "Enabling Ardley PHY Loopback\n");
  if (speed == 10) {
    WritePhy(adapter, 0, 0x4100);
  } else if (speed == 100) {
    WritePhy(adapter, 0, 0x6100);
  } else {
    WritePhy(adapter, 20, 0x002C);
    WritePhy(adapter, 0, 0x4140);
  }
  for (const PhyWrite& pair : kArdleyTestRegisters) {
    WritePhy(adapter, 29, static_cast<std::uint16_t>(pair.reg));
    WritePhy(adapter, 30, pair.value);
  }
  HwlDelayMilliseconds(250);
  WritePaged(adapter, 0x301, 0x10, 0x21C0);
  WritePaged(adapter, 0x308, 0x10, 0x0440);
  WritePaged(adapter, 0x308, 0x12, 0x0101);
  HwlDelayMilliseconds(500);
  return true;
}

bool _HwlGbe1SetQuenbyPhyLoopback(HwlAdapter* adapter, std::uint16_t speed) {
  if (Gbe1Hw(adapter)->phy.type == lan1g_phy_lindle) {
    HwlDebugPrint(kTrace, "Entering Quenby special PHY setup\n");
    ModifyPhy(adapter, 21, static_cast<std::uint16_t>(~0x8), 0);
    ModifyPaged(adapter, 0x308, 0x12, 0xFFFF, 1);
    WritePaged(adapter, 0, 0x13, 0x8001);
  }
  WritePhy(adapter, 0, speed == 10 ? 0x4100 : speed == 100 ? 0x6100 : 0x4140);
  HwlDelayMilliseconds(500);
  return true;
}

bool _HwlGbe1SetVexaPhyLoopback(HwlAdapter* adapter, std::uint16_t speed) {
  ClearAutoneg(adapter);
  bool result = true;
  if (speed == 100 || speed == 1000) {
    // A 10/100 PHY: asked for 1000 it loops at its best.
    HwlDebugPrint(kTrace, "Setting Vexa PHY into loopback at 100 Mbps\n");
    WritePhy(adapter, 0, 0x6100);
    WriteMac(adapter, kControl, WithSpeedPattern(ReadMac(adapter, kControl), 0x1901 | 0x40));
  } else if (speed == 10) {
    HwlDebugPrint(kTrace, "Setting Vexa PHY into loopback at 10 Mbps\n");
    WritePhy(adapter, 0, 0x4100);
    WriteMac(adapter, kControl, WithSpeedPattern(ReadMac(adapter, kControl), 0x1801 | 0x40));
  } else {
    HwlDebugPrint(kTrace, kInvalidSpeed, speed);
    result = false;
  }
  HwlDelayMicroseconds(500);
  return result;
}

bool _HwlGbe1SetFennickPhyLoopback(HwlAdapter* adapter, std::uint16_t speed) {
  const FennickRow* row = FindSpeed(kFennick, speed);
  if (row != nullptr) {
    HwlDebugPrint(kTrace, "%s", row->trace);
    ModifyMac(adapter, kExtendedControl, 0xFF3FFFFF, 0);
    ModifyMac(adapter, kControl, ~std::uint32_t{0x300}, 0x1801 | row->speed_bits);
    ModifyPaged(adapter, 2, 21, static_cast<std::uint16_t>(~0x7),
                static_cast<std::uint16_t>(0x4000 | row->copper_speed_select));
    WritePaged(adapter, 0, 0, static_cast<std::uint16_t>(row->control | 0x8000));
    HwlDelayMilliseconds(250);
    WritePaged(adapter, 0, 0, row->control);
    HwlDelayMilliseconds(250);
  }
  HwlDelayMicroseconds(500);
  return row != nullptr;
}

void _HwlGbe1PlimsbyPhyTweak(HwlAdapter* adapter) {
  ModifyPhy(adapter, 20, 0xFFFF, 0x0070);
  ModifyPhy(adapter, 16, 0xFFFF, 0x0800);
}

namespace {

constexpr PhyWrite kTestPair[] = {{29, 0x001F}, {30, 0x8FFC}, {29, 0x001A}, {30, 0x8FF0}};
constexpr PhyWrite kTestPairClear[] = {{29, 0x001F}, {30, 0}, {29, 0x001A}, {30, 0}};

}  // namespace

void _HwlGbe1SetPhyTestPair(HwlAdapter* adapter) { WritePhys(adapter, kTestPair); }

void _HwlGbe1ClearPhyTestPair(HwlAdapter* adapter) { WritePhys(adapter, kTestPairClear); }

void _HwlGbe1PulseHostInterfaceControl(HwlAdapter* adapter) {
  if (!Gbe1Hw(adapter)->mac.arc_subsystem_valid) return;
  WriteMac(adapter, kHostInterfaceControl, 0x40);
  HwlDelayMilliseconds(2);
  WriteMac(adapter, kHostInterfaceControl, 0x80);
  HwlDelayMilliseconds(2);
}

bool _HwlGbe1PlimsbyPhyLoopbackAttempt(HwlAdapter* adapter) {
  ModifyMac(adapter, kControl, 0xFFFFFFFF, 0x1A81);
  ModifyPhy(adapter, 16, 0xFF9F, 0);
  (void)lan1g_phy_sw_reset(Gbe1Hw(adapter));  // the read-back below tells whether the attempt took
  _HwlGbe1PlimsbyPhyTweak(adapter);
  WritePhy(adapter, 0, 0x8100);
  HwlDelayMicroseconds(500);
  _HwlGbe1PlimsbyPhyTweak(adapter);
  _HwlGbe1SetPhyTestPair(adapter);
  ModifyPhy(adapter, 0, 0xFFFF, 0x4000);
  _HwlGbe1PlimsbyPhyTweak(adapter);
  return ReadPhy(adapter, 0) == 0x4100 && ReadPhy(adapter, 20) == 0x0070 && ReadPhy(adapter, 29) == 0x001A;
}

HWL_STATUS HwlGbe1SetPhyLoopback(HwlAdapter* adapter, std::uint32_t enable) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HWL_STATUS result = HwlStatus(kHwlNotImplemented);
  if (HwlGetMediaType(adapter) != kMediaCopper) return result;
  const lan1g_phy_type type = Gbe1Hw(adapter)->phy.type;
  std::uint32_t page = 0;
  std::uint32_t reg = 0;
  if (type == lan1g_phy_grunde || type == lan1g_phy_thessby) {
    page = 2;
    reg = 21;
  } else if (Gbe1MacCode(adapter) == GBE1_CODE_OMBREY && type == lan1g_phy_m88) {
    page = 0;
    reg = 20;
  } else {
    return result;
  }
  if (enable != 0) {
    HwlLinkState state{};
    state.Size = sizeof(state);
    (void)HwlGetLinkState(adapter, &state);  // only its loopback mode is looked at
    if (state.LoopbackMode != 0) return result;
  }
  std::uint16_t value = ReadPaged(adapter, page, reg);
  value = static_cast<std::uint16_t>(enable != 0 ? value | 0x4000 : value & ~0x4000);
  return HwlWritePhyRegister16Ex(adapter, page, reg, value);
}
