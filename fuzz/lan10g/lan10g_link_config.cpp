// The 10-gigabit shared code's link configuration under any register
// values: the PHY set-up, media, link capabilities, supported physical
// layers, link set-up (direct, multispeed fiber, smart speed, copper, as the
// generation's slots choose), the MAC link start and a link check of the
// first and second generations.
//
// Input: the settings byte (bit 0 the generation: dorran, velnik; bit 1 a
// reset has kept the boot link configuration; bit 2 the MAC resource is
// refused; bit 3 the NVM says the link firmware runs; bit 4 the calls wait
// for negotiation; bit 5 the firmware keeps the link; bits 6-7 the
// downshift mode), the device ID (modulo the generation's IDs), the PHY
// type (modulo the table below), the module kind (above 16 unknown, 0xFE
// not present), the requested speeds, then four little-endian dwords: the
// link control (AUTOC), the second link control, the pins and the boot
// link control a reset kept. The rest is a stream: every read of LINKS or
// of the partner's ability word takes the next four bytes, every PHY
// register read the next two (the first generation's module bytes come
// through the nl PHY's window on them), every second-generation module byte
// the next one (0 once it runs out).
//
// The link control is written only with a mode the set-up rules give from
// the values it starts from (the pipeline restart's write with one mode bit
// flipped being put back at once); no call reads more registers than its
// poll counts allow; each status is among its operation's; speeds are
// made of the speed bits; a set-up refused for its speed writes nothing.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "lan10g_context.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_common.h"
#include "shared/lan10g/lan10g_device_ids.h"
#include "shared/lan10g/lan10g_dorran.h"
#include "shared/lan10g/lan10g_dorran_link.h"
#include "shared/lan10g/lan10g_phy.h"
#include "shared/lan10g/lan10g_polls.h"
#include "shared/lan10g/lan10g_velnik.h"
#include "shared/lan10g/lan10g_velnik_link.h"

namespace {

using fuzz::Check;

constexpr std::size_t kHeader = 21;
constexpr std::uint32_t kSpeedBits = LAN10G_SPEED_100_FULL | LAN10G_SPEED_1GB_FULL | LAN10G_SPEED_10GB_FULL;
constexpr std::uint32_t kLayerBits = 0x7FFF;
constexpr std::uint32_t kModeShift = 13;
constexpr std::uint32_t kFlipMode = LAN10G_AUTOC_FLIP_BIT >> kModeShift;
// No call of these reaches this many reads: a loop that does has no end.
constexpr std::uint32_t kRunaway = 5000;

constexpr lan10g_phy_kind kPhyTypes[] = {lan10g_phy_none,         lan10g_phy_tn,      lan10g_phy_cu_unknown,
                                         lan10g_phy_optical_xcvr, lan10g_phy_nl,      lan10g_phy_generic,
                                         lan10g_phy_sfp_unknown,  lan10g_phy_cu_integrated};

struct Device {
  const std::uint8_t* stream = nullptr;
  std::size_t left = 0;
  std::uint32_t autoc = 0;
  std::uint32_t autoc2 = 0;
  std::uint32_t esdp = 0;
  std::array<std::uint32_t, 32> other_offsets{};
  std::array<std::uint32_t, 32> other_values{};
  std::uint32_t others = 0;
  bool firmware = false;
  bool refused = false;
  std::uint32_t modes = 0;  // bit m: link mode m may be written
  bool may_flip = false;
  bool flip_pending = false;
  std::uint32_t flip_restore = 0;
  std::uint32_t reads = 0;  // register reads of the current call
  std::uint32_t phy_reads = 0;
  std::uint32_t writes = 0;
};
Device* gDevice = nullptr;

std::uint32_t Next(std::size_t bytes) {
  Device& d = *gDevice;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes && d.left > 0; ++i, --d.left) value |= std::uint32_t{*d.stream++} << (8 * i);
  return value;
}

std::uint32_t& Other(std::uint32_t offset) {
  Device& d = *gDevice;
  for (std::uint32_t i = 0; i < d.others; ++i) {
    if (d.other_offsets[i] == offset) return d.other_values[i];
  }
  Check(d.others < d.other_offsets.size(), "more registers written than the link code has");
  d.other_offsets[d.others] = offset;
  d.other_values[d.others] = 0;
  return d.other_values[d.others++];
}

HWL_STATUS ReadRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  Device& d = *gDevice;
  Check(++d.reads < kRunaway, "a register poll without end");
  switch (offset) {
    case LAN10G_AUTOC:
      *value = d.autoc;
      break;
    case LAN10G_AUTOC2:
      *value = d.autoc2;
      break;
    case LAN10G_ESDP:
      *value = d.esdp;
      break;
    case LAN10G_LINKS:
    case LAN10G_ANLP1:
      *value = Next(4);
      break;
    default:
      *value = Other(offset);
      break;
  }
  return 0;
}

// A link-control write: its mode one the rules give, or the restart's
// flipped write that the next one puts back.
void AutocWritten(std::uint32_t value) {
  Device& d = *gDevice;
  const std::uint32_t mode = (value & LAN10G_AUTOC_LMS_MASK) >> kModeShift;
  if (d.flip_pending) {
    Check(value == d.flip_restore, "AUTOC: the flipped mode not put back at once");
    d.flip_pending = false;
    return;
  }
  if ((d.modes >> mode & 1) != 0) return;
  Check(d.may_flip && (d.modes >> (mode ^ kFlipMode) & 1) != 0, "AUTOC: written with a mode of no set-up rule");
  d.flip_pending = true;
  d.flip_restore = value ^ LAN10G_AUTOC_FLIP_BIT;
}

HWL_STATUS WriteRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t value) {
  Device& d = *gDevice;
  ++d.writes;
  switch (offset) {
    case LAN10G_AUTOC:
      AutocWritten(value);
      d.autoc = value;
      break;
    case LAN10G_AUTOC2:
      d.autoc2 = value;
      break;
    case LAN10G_ESDP:
      d.esdp = value;
      break;
    default:
      Other(offset) = value;
      break;
  }
  return 0;
}

// ---- the slots the link code reaches beyond the registers ----
std::int32_t ReadPhy(lan10g_hw*, std::uint32_t, std::uint32_t, std::uint16_t* value) {
  Check(++gDevice->phy_reads < kRunaway, "a PHY poll without end");
  *value = static_cast<std::uint16_t>(Next(2));
  return LAN10G_SUCCESS;
}
std::int32_t WritePhy(lan10g_hw*, std::uint32_t, std::uint32_t, std::uint16_t) { return LAN10G_SUCCESS; }
std::int32_t ReadModule(lan10g_hw*, std::uint8_t, std::uint8_t* value) {
  *value = static_cast<std::uint8_t>(Next(1));
  return LAN10G_SUCCESS;
}
// The module's rate select: only its two rate-select bytes.
std::int32_t ReadI2c(lan10g_hw*, std::uint8_t offset, std::uint8_t device, std::uint8_t* value) {
  Check(device == LAN10G_I2C_EEPROM_DEV_ADDR2 &&
            (offset == LAN10G_SFF_SFF_8472_OSCB || offset == LAN10G_SFF_SFF_8472_ESCB),
        "I2C: a read other than rate select");
  *value = static_cast<std::uint8_t>(Next(1));
  return LAN10G_SUCCESS;
}
std::int32_t WriteI2c(lan10g_hw*, std::uint8_t offset, std::uint8_t device, std::uint8_t) {
  Check(device == LAN10G_I2C_EEPROM_DEV_ADDR2 &&
            (offset == LAN10G_SFF_SFF_8472_OSCB || offset == LAN10G_SFF_SFF_8472_ESCB),
        "I2C: a write other than rate select");
  return LAN10G_SUCCESS;
}
// The NVM: the link firmware's pointers (word 0x0F, then word 2 of its
// block, then word 1 of the next) and its enable bit; every other word erased.
std::int32_t ReadWord(lan10g_hw*, std::uint16_t offset, std::uint16_t* value) {
  switch (offset) {
    case 0x0F:
      *value = 0x0020;
      break;
    case 0x0022:
      *value = 0x0030;
      break;
    case 0x0031:
      *value = gDevice->firmware ? 0x8000 : 0x0000;
      break;
    default:
      *value = 0xFFFF;
      break;
  }
  return LAN10G_SUCCESS;
}
std::int32_t TakeResource(lan10g_hw*, std::uint16_t) {
  return gDevice->refused ? LAN10G_ERR_SWFW_SYNC : LAN10G_SUCCESS;
}
void GiveResource(lan10g_hw*, std::uint16_t) {}

// The board's PHY, module and rate-select bus answer from the input; the
// first generation reads its module through the nl PHY's window, on the
// same PHY registers.
void UseBoard(lan10g_hw* hw, bool velnik) {
  lan10g_phy_ops& phy = hw->phy.ops;
  phy.read_phy_reg = ReadPhy;
  phy.write_phy_reg = WritePhy;
  phy.read_phy_reg_mdi = ReadPhy;
  phy.write_phy_reg_mdi = WritePhy;
  phy.read_i2c_byte = ReadI2c;
  phy.write_i2c_byte = WriteI2c;
  if (velnik) phy.read_i2c_eeprom = ReadModule;
}

bool OneOf(std::int32_t status, std::initializer_list<std::int32_t> set) {
  return std::find(set.begin(), set.end(), status) != set.end();
}

// Each call starts its own count of reads.
void BeginCall() {
  gDevice->reads = 0;
  gDevice->phy_reads = 0;
}

// The modes a set-up may write: those it starts from, and on a serial
// 10 Gb/s port the 1 Gb/s and serial modes it switches between.
std::uint32_t AllowedModes(std::uint32_t autoc, const lan10g_hw* hw, std::uint32_t autoc2, bool velnik) {
  std::uint32_t modes = 1u << ((autoc & LAN10G_AUTOC_LMS_MASK) >> kModeShift);
  if (hw->mac.link_config_saved != 0) modes |= 1u << ((hw->mac.stored_autoc & LAN10G_AUTOC_LMS_MASK) >> kModeShift);
  constexpr std::uint32_t kSwitching = 1u << 0 | 1u << 2 | 1u << 3;
  const bool sfi = (autoc2 & LAN10G_AUTOC2_10G_SERIAL_PMA_MASK) == LAN10G_AUTOC2_10G_SFI;
  if (velnik && sfi && (modes & kSwitching) != 0) modes |= kSwitching;
  return modes;
}

// ---- the calls, with what each may read ----
void CheckMedia(lan10g_hw* hw) {
  BeginCall();
  const lan10g_media media = lan10g_get_media_type(hw);
  Check(media >= lan10g_media_unknown && media <= lan10g_media_fiber_7, "media: none of the kinds");
  Check(gDevice->reads == 0, "media: registers read");
}

void CheckCapabilities(lan10g_hw* hw, bool dorran) {
  BeginCall();
  std::uint32_t speed = 0xDEAD;
  bool autoneg = true;
  const std::int32_t status = lan10g_get_link_capabilities(hw, &speed, &autoneg);
  Check(OneOf(status, {LAN10G_SUCCESS, LAN10G_ERR_LINK_SETUP}), "capabilities: status outside its set");
  Check(gDevice->reads <= 1 && gDevice->phy_reads <= 1, "capabilities: more than the mode read");
  if (status != LAN10G_SUCCESS) {
    Check(dorran && speed == 0xDEAD, "capabilities: a refusal filled the outputs");
    return;
  }
  Check((speed & ~kSpeedBits) == 0, "capabilities: a speed of no bit");
}

void CheckLayers(lan10g_hw* hw) {
  BeginCall();
  // The mode registers and the few registers and module bytes a module's
  // identification reads (it has no loop over them); a module byte through
  // the nl PHY's window is a command, its polls and the data.
  const std::uint32_t module_phy = hw->phy.type == lan10g_phy_nl ? 16 * (1 + lan10g_polls.nl_i2c_read) : 0;
  const std::uint32_t layers = lan10g_get_supported_physical_layer(hw);
  Check((layers & ~kLayerBits) == 0, "layers: a layer of no bit");
  Check(gDevice->reads <= 2 + 8 && gDevice->phy_reads <= 1 + module_phy,
        "layers: more than the mode and the module read");
}

void CheckLink(lan10g_hw* hw, bool wait) {
  BeginCall();
  std::uint32_t speed = 0;
  bool up = false;
  const std::int32_t status = lan10g_check_link(hw, &speed, &up, wait);
  Check(status == LAN10G_SUCCESS, "link check: not 0");
  Check(speed == 0 || speed == LAN10G_SPEED_100_FULL || speed == LAN10G_SPEED_1GB_FULL ||
            speed == LAN10G_SPEED_10GB_FULL,
        "link check: not one speed");
  const std::uint32_t polls = wait ? lan10g_polls.link_up : 0;
  Check(gDevice->reads <= 2 + polls, "link check: LINKS read past its count");
  // The nl PHY's latched status twice and its fault, a pair a poll; the
  // copper part's link-ready polls.
  Check(gDevice->phy_reads <= 3 + 2 * polls + lan10g_polls.link_ready, "link check: PHY read past its count");
}

// Register reads of one direct set-up: the second control, the mode (for
// the capabilities and the set-up), the pipeline restart's polls and the
// negotiation's.
std::uint32_t SetupReads() { return 6 + lan10g_polls.pipeline_restart + lan10g_polls.mac_autoneg; }
// PHY reads of the copper set-up: the abilities, three advertisements, the
// control register and the negotiation polls.
std::uint32_t CopperPhyReads() { return 5 + lan10g_polls.autoneg_complete; }

void CheckSetupVelnik(lan10g_hw* hw, std::uint32_t speed, bool wait) {
  BeginCall();
  const std::uint32_t writes = gDevice->writes;
  const auto setup = hw->mac.ops.setup_link;
  const std::int32_t status = lan10g_setup_link(hw, speed, wait);
  const lan10g_poll_counts& p = lan10g_polls;
  std::uint32_t most = SetupReads();
  std::uint32_t most_phy = 0;
  if (setup == lan10g_setup_copper_link_velnik) {
    Check(OneOf(status, {LAN10G_SUCCESS, LAN10G_ERR_PHY, LAN10G_ERR_LINK_SETUP}),
          "copper set-up: status outside its set");
    most_phy = CopperPhyReads();
  } else {
    Check(OneOf(status, {LAN10G_SUCCESS, LAN10G_ERR_LINK_SETUP, LAN10G_ERR_AUTONEG_NOT_COMPLETE,
                         LAN10G_ERR_RESET_FAILED, LAN10G_ERR_SWFW_SYNC}),
          "set-up: status outside its set");
    if (setup == lan10g_setup_mac_link_velnik && status == LAN10G_ERR_LINK_SETUP) {
      Check(gDevice->writes == writes, "set-up: a speed refused but registers written");
    }
  }
  if (setup == lan10g_setup_mac_link_multispeed_fiber) {
    // Each speed once, then the highest once more; a link look is two reads.
    most = 3 * SetupReads() + 2 * (2 * p.multispeed_link + 4) + 8;
    Check((hw->phy.advertised_speeds & ~(speed & kSpeedBits)) == 0, "multispeed: advertised a speed not asked");
  } else if (setup == lan10g_setup_mac_link_smartspeed) {
    most = (p.smartspeed_attempts + 2) * SetupReads() +
           2 * (p.smartspeed_attempts * p.smartspeed_link + p.smartspeed_downshift_link) + 2;
    Check((hw->phy.advertised_speeds & ~(speed & kSpeedBits)) == 0, "smart speed: advertised a speed not asked");
  }
  Check(gDevice->reads <= most, "set-up: registers read past the poll counts");
  Check(gDevice->phy_reads <= most_phy, "set-up: PHY read past the poll counts");
  Check(!gDevice->flip_pending, "set-up: the flipped mode left");
}

void CheckStartVelnik(lan10g_hw* hw, bool wait) {
  BeginCall();
  const std::int32_t status = lan10g_start_mac_link_velnik(hw, wait);
  Check(OneOf(status, {LAN10G_SUCCESS, LAN10G_ERR_AUTONEG_NOT_COMPLETE, LAN10G_ERR_SWFW_SYNC}),
        "start: status outside its set");
  Check(gDevice->reads <= 4 + lan10g_polls.pipeline_restart + lan10g_polls.mac_autoneg,
        "start: registers read past the poll counts");
  Check(!gDevice->flip_pending, "start: the flipped mode left");
}

void CheckSetupDorran(lan10g_hw* hw, std::uint32_t speed, bool wait) {
  BeginCall();
  const std::uint32_t writes = gDevice->writes;
  const bool copper = hw->mac.ops.setup_link == lan10g_setup_copper_link_dorran;
  const std::int32_t status = lan10g_setup_link(hw, speed, wait);
  if (copper) {
    Check(OneOf(status, {LAN10G_SUCCESS, LAN10G_ERR_PHY, LAN10G_ERR_LINK_SETUP}),
          "copper set-up: status outside its set");
  } else {
    Check(OneOf(status, {LAN10G_SUCCESS, LAN10G_ERR_LINK_SETUP, LAN10G_ERR_AUTONEG_NOT_COMPLETE}),
          "set-up: status outside its set");
    if (status == LAN10G_ERR_LINK_SETUP) {
      Check(gDevice->writes == writes, "set-up: a speed refused but registers written");
    }
  }
  Check(gDevice->reads <= 4 + lan10g_polls.mac_autoneg, "set-up: registers read past the poll counts");
  Check(gDevice->phy_reads <= (copper ? CopperPhyReads() : 0), "set-up: PHY read past the poll counts");
}

void CheckStartDorran(lan10g_hw* hw, bool wait) {
  BeginCall();
  const std::int32_t status = lan10g_start_mac_link_dorran(hw, wait);
  Check(OneOf(status, {LAN10G_SUCCESS, LAN10G_ERR_AUTONEG_NOT_COMPLETE}), "start: status outside its set");
  Check(gDevice->reads <= 1 + lan10g_polls.mac_autoneg, "start: registers read past the poll counts");
}

// Every wait short: an input that meets them all costs a few polls each.
void ShortenPolls() {
  lan10g_poll_counts& p = lan10g_polls;
  p.link_up = 3;
  p.eerd_eewr_done = 2;  // the filler's NVM reads, before the input's NVM answers
  p.eeprom_grant = 2;
  p.eeprom_ready = 2;
  p.swfw_sync = 2;
  p.mdio_busy = 2;
  p.phy_reset = 2;
  p.autoneg_complete = 2;
  p.tnx_link = 2;
  p.nl_reset = 2;
  p.i2c_read_attempts = 1;
  p.pipeline_restart = 3;
  p.mac_autoneg = 3;
  p.multispeed_link = 2;
  p.smartspeed_attempts = 2;
  p.smartspeed_link = 2;
  p.smartspeed_downshift_link = 2;
  p.link_ready = 2;
  p.nl_i2c_read = 2;
}

const std::vector<std::uint16_t>& IdsOf(lan10g_mac_type type) {
  static const auto* const ids = [] {
    auto* made = new std::array<std::vector<std::uint16_t>, 2>{};
    for (const lan10g_device_id_entry& entry : lan10g_device_ids) {
      if (entry.type == lan10g_mac_dorran) (*made)[0].push_back(entry.device_id);
      if (entry.type == lan10g_mac_velnik) (*made)[1].push_back(entry.device_id);
    }
    return made;
  }();
  return (*ids)[type == lan10g_mac_dorran ? 0 : 1];
}

std::uint32_t Dword(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0] | at[1] << 8 | at[2] << 16 | std::uint32_t{at[3]} << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  static fuzz::MachineForRun* const run = new fuzz::MachineForRun;
  static fuzz::Lan10gContext* const context = [] {
    auto* made = new fuzz::Lan10gContext(ReadRegister, WriteRegister);
    (void)IdsOf(lan10g_mac_dorran);
    run->Keep();
    return made;
  }();
  run->BeginInput();
  const fuzz::Lan10gPollsRestore restore;
  ShortenPolls();

  const std::uint8_t settings = data[0];
  const bool velnik = (settings & 0x01) != 0;
  const lan10g_mac_type type = velnik ? lan10g_mac_velnik : lan10g_mac_dorran;
  const bool wait = (settings & 0x10) != 0;
  const std::uint32_t speed = data[4];

  Device device;
  device.autoc = Dword(data + 5);
  device.autoc2 = Dword(data + 9);
  device.esdp = Dword(data + 13);
  device.firmware = (settings & 0x08) != 0;
  device.refused = (settings & 0x04) != 0;
  device.stream = data + kHeader;
  device.left = size - kHeader;
  gDevice = &device;

  // The generation's filler on a context reset to zero, as a reset leaves it.
  lan10g_hw* const hw = context->hw();
  HwlAdapter* const adapter = hw->adapter;
  *hw = {};
  hw->adapter = adapter;
  hw->vendor_id = LAN10G_VENDOR_ID;
  hw->mac.type = type;
  const std::vector<std::uint16_t>& ids = IdsOf(type);
  hw->device_id = ids[data[1] % ids.size()];
  const std::int32_t filled = velnik ? lan10g_init_ops_velnik(hw) : lan10g_init_ops_dorran(hw);
  Check(filled == LAN10G_SUCCESS, "the filler failed");
  hw->phy.type = kPhyTypes[data[2] % std::size(kPhyTypes)];
  hw->phy.id = 0x0F0F0F0F;  // identified: no PHY scan
  hw->phy.module_kind = data[3] <= lan10g_module_er_port1 ? data[3]
                        : data[3] == 0xFE                 ? lan10g_module_not_present
                                                          : lan10g_module_unknown;
  hw->phy.downshift_mode = settings >> 6;
  hw->mng_fw_keeps_link = (settings & 0x20) != 0 ? 1 : 0;
  hw->mac.last_autoc = device.autoc;
  if ((settings & 0x02) != 0) {
    hw->mac.stored_autoc = Dword(data + 17);
    hw->mac.stored_an_control2 = device.autoc2;
    hw->mac.link_config_saved = 1;
  }
  hw->eeprom.ops.read_eeprom = ReadWord;
  hw->mac.ops.acquire_swfw_sync = TakeResource;
  hw->mac.ops.release_swfw_sync = GiveResource;
  device.modes = AllowedModes(device.autoc, hw, device.autoc2, velnik);
  device.may_flip = velnik;

  // The PHY set-up picks the link slots (copper's where the media say so).
  UseBoard(hw, velnik);
  BeginCall();
  const std::int32_t phy = hw->phy.ops.init_phy_ops(hw);
  Check(OneOf(phy, {LAN10G_SUCCESS, LAN10G_ERR_PHY, LAN10G_ERR_SFP_NOT_SUPPORTED, LAN10G_ERR_SFP_NOT_PRESENT,
                    LAN10G_ERR_SFP_NO_INIT_SEQ}),
        "PHY set-up: status outside its set");
  UseBoard(hw, velnik);  // the set-up may choose a bus of its own
  hw->phy.media = lan10g_get_media_type(hw);

  CheckMedia(hw);
  CheckCapabilities(hw, !velnik);
  CheckLayers(hw);
  if (velnik) {
    CheckSetupVelnik(hw, speed, wait);
    CheckStartVelnik(hw, wait);
  } else {
    CheckSetupDorran(hw, speed, wait);
    CheckStartDorran(hw, wait);
  }
  CheckLink(hw, wait);

  gDevice = nullptr;
  run->CheckNothingLeftOnRun();
  return 0;
}
