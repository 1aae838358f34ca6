// The 10-gigabit shared code's readers of a pluggable module and of what
// the NVM and the firmware say about it: module identification over any
// module bytes, the lookup of the module's script in any NVM and the nl
// PHY's reset that runs it, the board thermal sensor block of that NVM read
// and limited over the same I2C bytes, and host-interface replies of any
// header.
//
// Input: the settings byte (bits 0-1 the MAC type: dorran, velnik, tessal,
// orvik; bit 2 port 1; bit 3 any module accepted by the user; bit 4 the PHY
// is the `nl` PHY; bits 5-6 the media: fiber, QSFP, copper, fiber; bit 7
// no module answers), the module kind before identification (values above
// 16 are 0xFFFF), the device ID's low byte (of the generation's IDs),
// the reply's header dword (4 bytes, little-endian), the caller's buffer
// in dwords (1 to 64, with the byte modulo 64 plus 1), 64 module bytes
// (device 0xA0; also the thermal chip's registers at 0xF8), then at most
// 4096 NVM words, little-endian, which the NVM holds exactly.
//
// Identification must give its statuses and the kinds and types of its
// rules; the script lookup must stop inside the NVM and find only a pair
// of the list, and the nl reset's script no more than the NVM holds; the thermal reads must read only the first three sensors
// and fill three records at most; a reply must never be read past the
// caller's buffer and must give the status its length byte asks for.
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
#include "shared/lan10g/lan10g_host_interface.h"
#include "shared/lan10g/lan10g_osdep.h"
#include "shared/lan10g/lan10g_phy.h"
#include "shared/lan10g/lan10g_polls.h"
#include "shared/lan10g/lan10g_sfp.h"

namespace {

constexpr std::size_t kHeader = 8;
constexpr std::size_t kModuleBytes = 64;
constexpr std::size_t kMostWords = 4096;
using fuzz::Check;

struct Input {
  std::array<std::uint8_t, 256> module{};  // bytes past the input's read 0
  bool present = true;
  lan10g_media media = lan10g_media_fiber;
  std::vector<std::uint16_t> words;
  std::uint32_t words_read = 0;
  bool read_outside = false;
  std::uint32_t reply_header = 0;
  std::uint32_t status_register = 0;  // the port's LAN function in bit 2
  std::array<std::uint32_t, LAN10G_HI_MAX_BLOCK_BYTE_LENGTH / 4> ram{};
  std::uint32_t hicr = LAN10G_HICR_EN;
  std::uint32_t ram_reads_past = 0;  // reads of the RAM past what the reply covers
  std::uint32_t i2c_reads = 0;
  std::uint32_t i2c_writes = 0;
  std::uint32_t phy_writes = 0;
};
Input* gInput = nullptr;

// ---- the slots and registers the code reaches --------------------------------------------
std::int32_t ReadModule(lan10g_hw*, std::uint8_t offset, std::uint8_t* value) {
  if (!gInput->present) return LAN10G_ERR_I2C;
  *value = gInput->module[offset];
  return LAN10G_SUCCESS;
}
std::int32_t ReadI2c(lan10g_hw*, std::uint8_t offset, std::uint8_t device, std::uint8_t* value) {
  Check(device == LAN10G_THERMAL_SENSOR_ADDRESS, "thermal: a device other than the sensor read");
  ++gInput->i2c_reads;
  *value = gInput->module[offset];
  return offset == 0x2A ? LAN10G_ERR_I2C : LAN10G_SUCCESS;  // one register that does not answer
}
std::int32_t WriteI2c(lan10g_hw*, std::uint8_t, std::uint8_t device, std::uint8_t) {
  Check(device == LAN10G_THERMAL_SENSOR_ADDRESS, "thermal: a device other than the sensor written");
  ++gInput->i2c_writes;
  return LAN10G_SUCCESS;
}
std::int32_t ReadWord(lan10g_hw*, std::uint16_t offset, std::uint16_t* value) {
  ++gInput->words_read;
  if (offset >= gInput->words.size()) {
    gInput->read_outside = true;
    return LAN10G_ERR_EEPROM;
  }
  *value = gInput->words[offset];
  return LAN10G_SUCCESS;
}
// The nl PHY: out of reset at once, its script's writes counted.
std::int32_t ReadPhy(lan10g_hw*, std::uint32_t, std::uint32_t, std::uint16_t* value) {
  *value = 0;
  return LAN10G_SUCCESS;
}
std::int32_t WritePhy(lan10g_hw*, std::uint32_t, std::uint32_t, std::uint16_t) {
  ++gInput->phy_writes;
  return LAN10G_SUCCESS;
}
lan10g_media Media(lan10g_hw*) { return gInput->media; }
void SetLanId(lan10g_hw* hw) { hw->bus.port_index = hw->bus.function = (gInput->status_register >> 2) & 1; }
std::int32_t TakeResource(lan10g_hw*, std::uint16_t) { return LAN10G_SUCCESS; }
void GiveResource(lan10g_hw*, std::uint16_t) {}

HWL_STATUS ReadRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  Input& in = *gInput;
  *value = 0;
  if (offset == LAN10G_STATUS) *value = in.status_register;
  if (offset == LAN10G_HICR) *value = in.hicr;
  if (offset >= LAN10G_FLEX_MNG && offset < LAN10G_FLEX_MNG + LAN10G_HI_MAX_BLOCK_BYTE_LENGTH) {
    const std::uint32_t dword = (offset - LAN10G_FLEX_MNG) / 4;
    *value = dword == 0 ? in.reply_header : 0xA0000000 | dword;
    const std::uint32_t covered = 1 + (((in.reply_header >> 8) & 0xFF) + 3) / 4;
    if (dword >= covered) ++in.ram_reads_past;
  }
  return 0;
}
HWL_STATUS WriteRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t value) {
  Input& in = *gInput;
  if (offset == LAN10G_HICR) in.hicr = (value & ~LAN10G_HICR_C) | LAN10G_HICR_SV;  // taken at once
  if (offset >= LAN10G_FLEX_MNG && offset < LAN10G_FLEX_MNG + LAN10G_HI_MAX_BLOCK_BYTE_LENGTH) {
    in.ram[(offset - LAN10G_FLEX_MNG) / 4] = value;
  }
  return 0;
}

bool OneOf(std::int32_t status, std::initializer_list<std::int32_t> set) {
  return std::find(set.begin(), set.end(), status) != set.end();
}

// ---- module identification ---------------------------------------------------------------
void CheckIdentification(lan10g_hw* hw, const Input& in, std::int32_t kind_before, bool nl) {
  const std::uint32_t id_before = hw->phy.id;
  const std::int32_t status = lan10g_identify_module_generic(hw);
  Check(OneOf(status, {LAN10G_SUCCESS, LAN10G_ERR_SFP_NOT_SUPPORTED, LAN10G_ERR_SFP_NOT_PRESENT}),
        "identify: status outside its set");
  const std::int32_t kind = hw->phy.module_kind;
  if (in.media == lan10g_media_qsfp) {
    Check(status == LAN10G_SUCCESS && kind == kind_before, "identify: QSFP media not left as it was");
    return;
  }
  if (in.media != lan10g_media_fiber || !in.present) {
    Check(status == LAN10G_ERR_SFP_NOT_PRESENT && kind == lan10g_module_not_present, "identify: no module not said");
    if (in.media == lan10g_media_fiber && !nl) {
      Check(hw->phy.type == lan10g_phy_unknown && hw->phy.id == 0, "identify: a gone module's type kept");
    }
    return;
  }
  if (in.module[LAN10G_SFF_IDENTIFIER] != LAN10G_SFF_IDENTIFIER_SFP) {
    Check(status == LAN10G_ERR_SFP_NOT_SUPPORTED && hw->phy.type == lan10g_phy_sfp_unsupported &&
              kind == kind_before,
          "identify: not an SFP but not refused as it");
    return;
  }
  Check(kind == kind_before || kind == lan10g_module_unknown || (kind >= 0 && kind <= lan10g_module_er_port1),
        "identify: a kind of no rule");
  if (hw->mac.type == lan10g_mac_dorran) Check(kind <= lan10g_module_lr || kind == lan10g_module_unknown, "identify: a later generation's kind on the first");
  if (hw->mac.type == lan10g_mac_velnik && kind != lan10g_module_unknown) {
    Check(kind >= lan10g_module_da_cu_port0 && (kind - lan10g_module_da_cu_port0) % 2 == hw->bus.port_index,
          "identify: the kind of the other port");
  }
  if (nl) {
    // A refusal marks even the nl PHY's module unsupported.
    const std::int32_t type = status == LAN10G_SUCCESS ? lan10g_phy_nl : lan10g_phy_sfp_unsupported;
    Check(hw->phy.type == type && hw->phy.id == id_before, "identify: the nl PHY's type changed");
  } else {
    Check(hw->phy.id == LAN10G_SFF_IDENTIFIER_SFP, "identify: the identifier not kept");
    Check(hw->phy.type == lan10g_phy_unknown ||
              (hw->phy.type >= lan10g_phy_sfp_passive_oui_a && hw->phy.type <= lan10g_phy_sfp_unsupported),
          "identify: a type of no module");
  }
  const bool cable = (in.module[LAN10G_SFF_CABLE_TECHNOLOGY] & 0x0C) != 0;
  if (cable || hw->mac.type == lan10g_mac_dorran) Check(status == LAN10G_SUCCESS, "identify: a cable refused");
  if (status == LAN10G_ERR_SFP_NOT_SUPPORTED) {
    Check(hw->phy.type == lan10g_phy_sfp_unsupported, "identify: refused without its type");
  }
}

// ---- script lookup ------------------------------------------------------------------------
void CheckScriptLookup(lan10g_hw* hw, Input& in) {
  in.words_read = 0;
  std::uint16_t list = 0, data = 0;
  const std::int32_t status = lan10g_get_sfp_init_sequence_offsets(hw, &list, &data);
  Check(OneOf(status, {LAN10G_SUCCESS, LAN10G_ERR_PHY, LAN10G_ERR_SFP_NOT_SUPPORTED, LAN10G_ERR_SFP_NOT_PRESENT,
                       LAN10G_ERR_SFP_NO_INIT_SEQ}),
        "script: status outside its set");
  // A pair at a time: the walk cannot read more words than the list holds
  // to the end of the NVM, and one past it.
  Check(in.words_read <= in.words.size() / 2 + 3, "script: the walk read more than the NVM");
  if (status != LAN10G_SUCCESS) return;
  Check(!in.read_outside, "script: a success read outside the NVM");
  Check(list < in.words.size() && in.words[list] == data && data != 0 && data != 0xFFFF,
        "script: not a script word of the list");
  Check(list >= 2 && in.words[list - 1] != 0xFFFF, "script: no type before the script word");
}

// ---- the nl PHY's reset: the lookup, then the script ----------------------------------------
void CheckNlReset(lan10g_hw* hw, Input& in) {
  in.words_read = 0;
  in.phy_writes = 0;
  const std::int32_t status = lan10g_reset_phy_nl(hw);
  Check(OneOf(status, {LAN10G_SUCCESS, LAN10G_ERR_PHY, LAN10G_ERR_SFP_NOT_SUPPORTED, LAN10G_ERR_SFP_NOT_PRESENT,
                       LAN10G_ERR_SFP_NO_INIT_SEQ}),
        "nl reset: status outside its set");
  // The reset's own write, then one register a script word at most.
  Check(in.phy_writes <= in.words.size() + 1, "nl reset: more writes than script words");
  Check(in.words_read <= in.words.size() + in.words.size() / 2 + 4, "nl reset: the walks read more than the NVM");
}

// ---- thermal sensors ------------------------------------------------------------------------
void CheckThermal(lan10g_hw* hw, Input& in) {
  in.i2c_reads = 0;
  const std::int32_t data = lan10g_get_thermal_sensor_data_generic(hw);
  Check(OneOf(data, {LAN10G_SUCCESS, LAN10G_NOT_IMPLEMENTED, LAN10G_ERR_EEPROM, LAN10G_ERR_I2C}),
        "thermal data: status outside its set");
  Check(in.i2c_reads <= LAN10G_MAX_SENSORS, "thermal data: more than three sensors read");
  const bool sensor_port = hw->mac.type == lan10g_mac_velnik && (in.status_register & 0x4) == 0;
  if (!sensor_port) Check(data == LAN10G_NOT_IMPLEMENTED, "thermal data: read on a port without the sensor");

  in.i2c_writes = 0;
  hw->mac.thermal_sensors[0] = {0xEE, 0xEE, 0xEE, 0xEE};
  const std::int32_t limits = lan10g_init_thermal_sensor_thresh_generic(hw);
  Check(OneOf(limits, {LAN10G_SUCCESS, LAN10G_NOT_IMPLEMENTED}), "thresholds: status outside its set");
  Check(in.i2c_writes <= LAN10G_ETS_NUM_SENSORS_MASK, "thresholds: more limits than sensors");
  Check(hw->mac.thermal_sensors[0].temperature == 0, "thresholds: a record not cleared");
  if (limits != LAN10G_SUCCESS) {
    for (const lan10g_thermal_sensor& record : hw->mac.thermal_sensors) {
      Check(record.location == 0 && record.caution_threshold == 0, "thresholds: a record filled without a block");
    }
  }
}

// ---- host interface -------------------------------------------------------------------------
void CheckReply(lan10g_hw* hw, Input& in, std::uint32_t dwords) {
  std::vector<std::uint32_t> buffer(dwords + 1, 0x5EED5EED);  // the last one is past the caller's buffer
  buffer[0] = 0x000000DD;
  in.ram_reads_past = 0;
  const std::int32_t status = lan10g_host_interface_command(hw, buffer.data(), dwords * 4);
  const std::uint32_t length = (in.reply_header >> 8) & 0xFF;
  const std::int32_t want = length + 4 > dwords * 4 && length != 0 ? LAN10G_ERR_HOST_INTERFACE_COMMAND : LAN10G_SUCCESS;
  Check(status == want, "reply: not the status its length asks for");
  Check(buffer[0] == in.reply_header, "reply: not its header");
  Check(buffer[dwords] == 0x5EED5EED, "reply: read past the caller's buffer");
  Check(in.ram_reads_past == 0, "reply: read past what the reply covers");
  for (std::uint32_t i = 1; i < dwords; ++i) {
    const bool read = status == LAN10G_SUCCESS && i <= (length + 3) / 4;
    Check(buffer[i] == (read ? (0xA0000000 | i) : 0x5EED5EED), "reply: a dword it does not cover");
  }

  hw->bus.function = 0;
  const std::int32_t version = lan10g_set_fw_drv_ver_generic(hw, 1, 2, 3, 4);
  const bool fits = length + 4 <= 12 || length == 0;
  const bool done = ((in.reply_header >> 16) & 0xFF) == LAN10G_HI_RESPONSE_SUCCESS;
  Check(version == (fits && done ? LAN10G_SUCCESS : LAN10G_ERR_HOST_INTERFACE_COMMAND),
        "driver version: not what the reply says");
  Check(in.ram[0] == 0x140005DDu && in.ram[1] == 0x02030400u && in.ram[2] == 1, "driver version: not its message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader + kModuleBytes) return 0;
  static fuzz::MachineForRun* const run = new fuzz::MachineForRun;
  static fuzz::Lan10gContext* const context = [] {
    auto* made = new fuzz::Lan10gContext(ReadRegister, WriteRegister);
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    run->Keep();
    return made;
  }();
  run->BeginInput();

  const std::uint8_t settings = data[0];
  constexpr lan10g_mac_type kTypes[] = {lan10g_mac_dorran, lan10g_mac_velnik, lan10g_mac_tessal, lan10g_mac_orvik};
  constexpr std::uint16_t kFirstIds[] = {0x5100, 0x5200, 0x5400, 0x5600};
  constexpr lan10g_media kMedia[] = {lan10g_media_fiber, lan10g_media_qsfp, lan10g_media_copper, lan10g_media_fiber};

  Input in;
  in.present = (settings & 0x80) == 0;
  in.media = kMedia[(settings >> 5) & 0x3];
  in.status_register = (settings & 0x04) != 0 ? 0x4 : 0;
  in.reply_header = static_cast<std::uint32_t>(data[3] | data[4] << 8 | data[5] << 16 | std::uint32_t{data[6]} << 24);
  const std::uint32_t dwords = data[7] % 64 + 1;
  std::copy_n(data + kHeader, kModuleBytes, in.module.begin());
  const std::size_t words = std::min((size - kHeader - kModuleBytes) / 2, kMostWords);
  in.words.resize(words);
  for (std::size_t i = 0; i < words; ++i) {
    const std::size_t at = kHeader + kModuleBytes + 2 * i;
    in.words[i] = static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
  }
  gInput = &in;

  // A context as the generation's filler leaves these slots, on the input's board.
  lan10g_hw* const hw = context->hw();
  HwlAdapter* const adapter = hw->adapter;
  *hw = {};
  hw->adapter = adapter;
  hw->vendor_id = LAN10G_VENDOR_ID;
  hw->mac.type = kTypes[settings & 0x3];
  hw->device_id = static_cast<std::uint16_t>(kFirstIds[settings & 0x3] | data[2] % 12);
  hw->accept_any_module = (settings & 0x08) != 0 ? 1 : 0;
  const bool nl = (settings & 0x10) != 0;
  if (nl) {
    hw->phy.type = lan10g_phy_nl;
    hw->phy.id = 0x03429050;
  }
  const std::int32_t kind_before = data[1] <= lan10g_module_er_port1 ? data[1] : lan10g_module_unknown;
  hw->phy.module_kind = kind_before;
  hw->mac.ops.get_media_type = Media;
  hw->mac.ops.set_lan_id = SetLanId;
  hw->mac.ops.get_device_caps = lan10g_get_device_caps_generic;
  hw->mac.ops.acquire_swfw_sync = TakeResource;
  hw->mac.ops.release_swfw_sync = GiveResource;
  hw->eeprom.ops.read_eeprom = ReadWord;
  hw->phy.ops.read_i2c_eeprom = ReadModule;
  hw->phy.ops.read_i2c_byte = ReadI2c;
  hw->phy.ops.write_i2c_byte = WriteI2c;
  hw->phy.ops.read_phy_reg = ReadPhy;
  hw->phy.ops.write_phy_reg = WritePhy;

  CheckIdentification(hw, in, kind_before, nl);
  CheckScriptLookup(hw, in);
  CheckNlReset(hw, in);
  CheckThermal(hw, in);
  CheckReply(hw, in, dwords);

  gInput = nullptr;
  run->CheckNothingLeftOnRun();
  return 0;
}
