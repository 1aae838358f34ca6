#include "lan40g_commands.h"

#include "lan40g_aq_command.h"
#include "lan40g_osdep.h"

namespace {

using Command = lan40g_aq_command;

constexpr std::uint16_t kElementBit = 0x8000;  // the SEID of a filter command is marked as an element ID

// The shapes many commands share.

// A count of fixed-size entries as the buffer's size (wide: the send refuses
// what its 16-bit length cannot carry).
std::uint64_t EntryBytes(std::uint32_t count, std::uint32_t entry_bytes) {
  return static_cast<std::uint64_t>(count) * entry_bytes;
}

// Two optional u16 results at the given offsets, on success.
std::int32_t SendWithTwoWords(lan40g_hw* hw, Command& command, std::uint32_t offset1, std::uint16_t* result1,
                              std::uint32_t offset2, std::uint16_t* result2, lan40g_aq_send_options* options) {
  const std::int32_t status = command.send(hw, options);
  if (status != LAN40G_SUCCESS) return status;
  Command::out(result1, command.get16(offset1));
  Command::out(result2, command.get16(offset2));
  return status;
}

// The written-back data length as an optional result, on success.
std::int32_t SendWithLength(lan40g_hw* hw, Command& command, std::uint16_t* written,
                            lan40g_aq_send_options* options) {
  const std::int32_t status = command.send(hw, options);
  if (status == LAN40G_SUCCESS) Command::out(written, command.desc.datalen);
  return status;
}

// The NVM commands: last-command bit, module pointer, length and a 24-bit
// offset, with the buffer (or, for the erase, only its length) as `attach` puts it.
enum class NvmBuffer { kLengthOnly, kFromFirmware, kToFirmware };
std::int32_t SendNvmCommand(lan40g_hw* hw, std::uint16_t opcode, std::uint8_t module_pointer, std::uint32_t offset,
                            std::uint16_t length, void* data, bool last, NvmBuffer attach,
                            lan40g_aq_send_options* options) {
  if (offset >= LAN40G_NVM_OFFSET_LIMIT) return LAN40G_ERR_PARAM;
  Command command(opcode);
  command.put8(16, last ? 1 : 0).put8(17, module_pointer).put16(18, length).put32(20, offset);
  if (attach == NvmBuffer::kFromFirmware) {
    command.from_firmware(data, length);
  } else if (attach == NvmBuffer::kToFirmware) {
    command.to_firmware(data, length);
  } else {
    // No buffer goes with an erase, but its length is the send's size and meets the same limit.
    command.with_buffer(nullptr, length, 0);
  }
  return command.send(hw, options);
}

// A 48-bit value: low 32 bits at 16, bits 32-47 at 20.
std::uint64_t Read48(const Command& command) {
  return static_cast<std::uint64_t>(command.get16(20)) << 32 | command.get32(16);
}

std::int32_t Read48Command(lan40g_hw* hw, std::uint16_t opcode, std::uint64_t* value,
                           lan40g_aq_send_options* options) {
  Command command(opcode);
  const std::int32_t status = command.send(hw, options);
  if (status == LAN40G_SUCCESS) Command::out(value, Read48(command));
  return status;
}

std::int32_t MacVlanCommand(lan40g_hw* hw, std::uint16_t opcode, std::uint16_t seid, void* list,
                            std::uint32_t count, std::uint32_t entry_bytes, lan40g_aq_send_options* options) {
  if (count == 0 || list == nullptr) return LAN40G_ERR_PARAM;
  Command command(opcode);
  command.put16(16, static_cast<std::uint16_t>(count))
      .put16(18, static_cast<std::uint16_t>(seid | kElementBit))
      .to_firmware(list, EntryBytes(count, entry_bytes));
  return command.send(hw, options);
}

// Element commands write the record's ID and three result words back.
void ReadElementResults(const Command& command, lan40g_aq_element* element) {
  element->element_id = command.get16(16);
  for (std::uint32_t i = 0; i < 3; ++i) element->result[i] = command.get16(18 + 2 * i);
}

// The table commands: which opcodes give the table to the firmware and which take it.
struct TableOpcode {
  std::uint16_t opcode;
  bool to_firmware;
};
constexpr TableOpcode kTableOpcodes[] = {
    {0x0406, true},  {0x0407, true},  {0x0413, true},  {0x0414, true},  {0x0415, true},  {0x0416, true},
    {0x0417, true},  {0x0408, false}, {0x040A, false}, {0x0418, false}, {0x0419, false}, {0x041A, false},
};

}  // namespace

// ---- versions, resources, capabilities, MAC address ----

std::int32_t lan40g_aq_get_firmware_version(lan40g_hw* hw, std::uint16_t* fw_major, std::uint16_t* fw_minor,
                                            std::uint16_t* api_major, std::uint16_t* api_minor,
                                            lan40g_aq_send_options* options) {
  Command command(LAN40G_AQC_GET_VERSION);
  const std::int32_t status = command.send(hw, options);
  if (status != LAN40G_SUCCESS) return status;
  Command::out(fw_major, command.get16(24));
  Command::out(fw_minor, command.get16(26));
  Command::out(api_major, command.get16(28));
  Command::out(api_minor, command.get16(30));
  return status;
}

std::int32_t lan40g_aq_cmd_0002(lan40g_hw* hw, const std::uint8_t* record, lan40g_aq_send_options* options) {
  if (record == nullptr) return LAN40G_ERR_PARAM;
  Command command(0x0002);
  for (std::uint32_t i = 0; i < 4; ++i) command.put8(16 + i, record[i]);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_request_resource(lan40g_hw* hw, std::uint16_t resource, std::uint16_t access,
                                        std::uint8_t sdp, std::uint64_t* timeout, lan40g_aq_send_options* options) {
  LAN40G_TRACE_ENTER();
  Command command(LAN40G_AQC_REQUEST_RESOURCE);
  command.put16(16, resource).put16(18, access).put32(24, sdp);
  const std::int32_t status = command.send(hw, options);
  // A refusal because another owner holds the resource still says for how long.
  if (status == LAN40G_SUCCESS || hw->asq_last_status == LAN40G_AQ_RC_EBUSY) {
    Command::out(timeout, static_cast<std::uint64_t>(command.get32(20)));
  }
  return status;
}

std::int32_t lan40g_aq_release_resource(lan40g_hw* hw, std::uint16_t resource, std::uint8_t sdp,
                                        lan40g_aq_send_options* options) {
  LAN40G_TRACE_ENTER();
  Command command(LAN40G_AQC_RELEASE_RESOURCE);
  command.put16(16, resource).put32(24, sdp);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_access_mac_address(lan40g_hw* hw, bool write, std::uint8_t* address,
                                          lan40g_aq_send_options* options) {
  if (address == nullptr) return LAN40G_ERR_PARAM;
  Command command(LAN40G_AQC_MAC_ADDRESS);
  if (write) {
    command.put16(16, 0x8000);
    for (std::uint32_t i = 0; i < 6; ++i) command.put8(20 + i, address[i]);
  }
  const std::int32_t status = command.send(hw, options);
  if (!write) {
    for (std::uint32_t i = 0; i < 6; ++i) address[i] = command.get8(20 + i);
  }
  return status;
}

// ---- switch ----

std::int32_t lan40g_aq_get_switch_config(lan40g_hw* hw, void* buffer, std::uint16_t size,
                                         lan40g_aq_send_options* options) {
  Command command(LAN40G_AQC_GET_SWITCH_CONFIG);
  command.from_firmware(buffer, size);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_cmd_0201(lan40g_hw* hw, std::uint16_t first, std::uint16_t second, std::uint16_t* result,
                                lan40g_aq_send_options* options) {
  if (first == 0 || result == nullptr) return LAN40G_ERR_PARAM;
  Command command(0x0201);
  command.put16(16, first).put16(18, second);
  const std::int32_t status = command.send(hw, options);
  if (status == LAN40G_SUCCESS) *result = command.get16(20);
  return status;
}

std::int32_t lan40g_aq_cmd_0202(lan40g_hw* hw, std::uint16_t first, std::uint16_t second, std::uint16_t third,
                                lan40g_aq_send_options* options) {
  if (first == 0) return LAN40G_ERR_PARAM;
  Command command(0x0202);
  command.put16(16, first).put16(18, second).put16(20, third);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_cmd_0203(lan40g_hw* hw, std::uint16_t value, bool bit0, bool bit1, bool bit2,
                                lan40g_aq_send_options* options) {
  Command command(0x0203);
  command.put16(16, static_cast<std::uint16_t>((bit0 ? 1 : 0) | (bit1 ? 2 : 0) | (bit2 ? 4 : 0))).put16(18, value);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_cmd_0204(lan40g_hw* hw, void* buffer, std::uint16_t count, std::uint8_t* result,
                                lan40g_aq_send_options* options) {
  Command command(0x0204);
  command.from_firmware(buffer, EntryBytes(count, 16));
  const std::int32_t status = command.send(hw, options);
  if (status == LAN40G_SUCCESS) Command::out(result, command.get8(16));
  return status;
}

std::int32_t lan40g_aq_cmd_0210(lan40g_hw* hw, lan40g_aq_element* element, lan40g_aq_send_options* options) {
  if (element == nullptr) return LAN40G_ERR_PARAM;
  Command command(0x0210);
  command.put16(16, element->first_word)
      .put8(18, element->second_byte)
      .put8(20, element->first_byte)
      .put16(22, element->second_word)
      .to_firmware(element->buffer, LAN40G_ELEMENT_PARAMETER_BYTES);
  const std::int32_t status = command.send(hw, options);
  if (status == LAN40G_SUCCESS) ReadElementResults(command, element);
  return status;
}

std::int32_t lan40g_aq_cmd_0211(lan40g_hw* hw, lan40g_aq_element* element, lan40g_aq_send_options* options) {
  if (element == nullptr) return LAN40G_ERR_PARAM;
  Command command(0x0211);
  command.put16(16, element->element_id).to_firmware(element->buffer, LAN40G_ELEMENT_PARAMETER_BYTES);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_get_element_parameters(lan40g_hw* hw, lan40g_aq_element* element) {
  if (element == nullptr) return LAN40G_ERR_PARAM;
  Command command(LAN40G_AQC_GET_ELEMENT_PARAMETERS);
  command.put16(16, element->element_id).from_firmware(element->buffer, LAN40G_ELEMENT_PARAMETER_BYTES);
  const std::int32_t status = command.send(hw, nullptr);
  if (status == LAN40G_SUCCESS) ReadElementResults(command, element);
  return status;
}

std::int32_t lan40g_aq_cmd_0220(lan40g_hw* hw, std::uint16_t first, std::uint16_t second, std::uint16_t third,
                                std::uint16_t* result) {
  if (third == 0) return LAN40G_ERR_PARAM;
  Command command(0x0220);
  command.put16(16, first).put16(18, second).put16(20, third);
  const std::int32_t status = command.send(hw, nullptr);
  if (status == LAN40G_SUCCESS) Command::out(result, command.get16(16));
  return status;
}

std::int32_t lan40g_aq_cmd_0230(lan40g_hw* hw, std::uint16_t a, std::uint16_t b, std::uint8_t byte, bool flag,
                                std::uint16_t* result, lan40g_aq_send_options* options) {
  if ((a == 0) != (b == 0)) return LAN40G_ERR_PARAM;
  std::uint16_t flags = a == 0 ? 1 : 0;
  flags = static_cast<std::uint16_t>(flags | (flag ? 2 : 4));
  Command command(0x0230);
  command.put16(16, a).put16(18, b).put16(20, flags).put8(22, byte);
  const std::int32_t status = command.send(hw, options);
  if (status == LAN40G_SUCCESS) Command::out(result, command.get16(24));
  return status;
}

std::int32_t lan40g_aq_cmd_0232(lan40g_hw* hw, std::uint16_t value, std::uint16_t* word18, std::uint16_t* word22,
                                std::uint16_t* word24, std::uint16_t* word26, bool* flag,
                                lan40g_aq_send_options* options) {
  if (value == 0) return LAN40G_ERR_PARAM;
  Command command(0x0232);
  command.put16(16, value);
  const std::int32_t status = command.send(hw, options);
  if (status != LAN40G_SUCCESS) return status;
  Command::out(word18, command.get16(18));
  Command::out(word22, command.get16(22));
  Command::out(word24, command.get16(24));
  Command::out(word26, command.get16(26));
  Command::out(flag, (command.get16(20) & 1) != 0);
  return status;
}

std::int32_t lan40g_aq_cmd_0243(lan40g_hw* hw, std::uint16_t value, lan40g_aq_send_options* options) {
  if (value == 0) return LAN40G_ERR_PARAM;
  Command command(0x0243);
  command.put16(16, value);
  return command.send(hw, options);
}

// ---- MAC/VLAN filters and switch modes ----

std::int32_t lan40g_aq_add_macvlan(lan40g_hw* hw, std::uint16_t seid, lan40g_aq_macvlan_entry* list,
                                   std::uint16_t count, lan40g_aq_send_options* options) {
  return MacVlanCommand(hw, LAN40G_AQC_ADD_MACVLAN, seid, list, count, sizeof(lan40g_aq_macvlan_entry), options);
}

std::int32_t lan40g_aq_remove_macvlan(lan40g_hw* hw, std::uint16_t seid, lan40g_aq_macvlan_entry* list,
                                      std::uint16_t count, lan40g_aq_send_options* options) {
  return MacVlanCommand(hw, LAN40G_AQC_REMOVE_MACVLAN, seid, list, count, sizeof(lan40g_aq_macvlan_entry), options);
}

std::int32_t lan40g_aq_add_vlan(lan40g_hw* hw, std::uint16_t seid, void* list, std::uint8_t count,
                                lan40g_aq_send_options* options) {
  return MacVlanCommand(hw, 0x0252, seid, list, count, 8, options);
}

std::int32_t lan40g_aq_remove_vlan(lan40g_hw* hw, std::uint16_t seid, void* list, std::uint8_t count,
                                   lan40g_aq_send_options* options) {
  return MacVlanCommand(hw, 0x0253, seid, list, count, 8, options);
}

std::int32_t lan40g_aq_set_mode_bit3(lan40g_hw* hw, std::uint16_t seid, lan40g_aq_send_options* options) {
  Command command(0x0254);
  command.put16(16, 8).put16(18, 8).put16(20, seid);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_set_promiscuous(lan40g_hw* hw, std::uint16_t seid, bool unicast, bool multicast,
                                       lan40g_aq_send_options* options) {
  Command command(0x0254);
  command.put16(16, static_cast<std::uint16_t>((unicast ? 1 : 0) | (multicast ? 2 : 0))).put16(18, 3).put16(20, seid);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_set_broadcast(lan40g_hw* hw, std::uint16_t seid, bool enable, lan40g_aq_send_options* options) {
  Command command(0x0254);
  command.put16(16, enable ? 4 : 0).put16(18, 4).put16(20, seid);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_cmd_0255(lan40g_hw* hw, std::uint16_t first, std::uint16_t second, bool flag,
                                std::uint16_t third, std::uint16_t* result28, std::uint16_t* result30,
                                lan40g_aq_send_options* options) {
  if (first == 0) return LAN40G_ERR_PARAM;
  Command command(0x0255);
  command.put16(18, first).put16(20, second);
  if (flag) command.put16(16, 1).put16(22, third);
  return SendWithTwoWords(hw, command, 28, result28, 30, result30, options);
}

std::int32_t lan40g_aq_cmd_0256(lan40g_hw* hw, std::uint16_t first, std::uint16_t second, std::uint16_t* result28,
                                std::uint16_t* result30, lan40g_aq_send_options* options) {
  if (first == 0) return LAN40G_ERR_PARAM;
  Command command(0x0256);
  command.put16(16, first).put16(18, second);
  return SendWithTwoWords(hw, command, 28, result28, 30, result30, options);
}

std::int32_t lan40g_aq_cmd_0257(lan40g_hw* hw, std::uint16_t first, std::uint16_t second, void* buffer,
                                std::uint8_t count, std::uint16_t* result20, std::uint16_t* result22,
                                lan40g_aq_send_options* options) {
  if (first == 0 || buffer == nullptr || count == 0) return LAN40G_ERR_PARAM;
  Command command(0x0257);
  command.put16(16, first).put16(18, second).put8(20, count).to_firmware(buffer, EntryBytes(count, 2));
  return SendWithTwoWords(hw, command, 20, result20, 22, result22, options);
}

std::int32_t lan40g_aq_cmd_0258(lan40g_hw* hw, std::uint16_t first, std::uint16_t second, std::uint16_t* result20,
                                std::uint16_t* result22, lan40g_aq_send_options* options) {
  if (first == 0) return LAN40G_ERR_PARAM;
  Command command(0x0258);
  command.put16(16, first).put16(18, second);
  return SendWithTwoWords(hw, command, 20, result20, 22, result22, options);
}

std::int32_t lan40g_aq_cmd_0259(lan40g_hw* hw, std::uint16_t first, std::uint16_t second, std::uint16_t third,
                                std::uint16_t* result28, std::uint16_t* result30, lan40g_aq_send_options* options) {
  if (first == 0) return LAN40G_ERR_PARAM;
  Command command(0x0259);
  command.put16(16, first).put16(18, second).put16(20, third);
  return SendWithTwoWords(hw, command, 28, result28, 30, result30, options);
}

std::int32_t lan40g_aq_cmd_025a(lan40g_hw* hw, bool add, const std::uint8_t* address, std::uint16_t first,
                                std::uint16_t second, std::uint16_t third, std::uint16_t fourth,
                                std::uint16_t* results, lan40g_aq_send_options* options) {
  if (third == 0) return LAN40G_ERR_PARAM;
  Command command(add ? 0x025A : 0x025B);
  if (address != nullptr) {
    for (std::uint32_t i = 0; i < 6; ++i) command.put8(16 + i, address[i]);
  }
  command.put16(22, first).put16(24, second).put16(26, third);
  if (add) command.put16(28, fourth);
  const std::int32_t status = command.send(hw, options);
  if (status == LAN40G_SUCCESS && results != nullptr) {
    for (std::uint32_t i = 0; i < 4; ++i) results[i] = command.get16(16 + 2 * i);
  }
  return status;
}

std::int32_t lan40g_aq_cmd_025c(lan40g_hw* hw, void* buffer, std::uint8_t count, std::uint16_t value) {
  Command command(0x025C);
  command.put8(16, count).put16(18, value).with_buffer(buffer, EntryBytes(count, 16), 0);
  return command.send(hw, nullptr);
}

std::int32_t lan40g_aq_cmd_025d(lan40g_hw* hw, void* buffer, std::uint8_t count, std::uint16_t value) {
  Command command(0x025D);
  command.put8(16, count).put16(18, value).with_buffer(buffer, EntryBytes(count, 16), 0);
  return command.send(hw, nullptr);
}

// ---- 0x03xx to 0x05xx ----

std::int32_t lan40g_aq_cmd_0301(lan40g_hw* hw, std::uint8_t value, bool flag, std::uint8_t* result,
                                lan40g_aq_send_options* options) {
  Command command(0x0301);
  command.put8(16, value).put8(17, flag ? 0x80 : 0);
  const std::int32_t status = command.send(hw, options);
  if (status == LAN40G_SUCCESS) Command::out(result, command.get8(16));
  return status;
}

std::int32_t lan40g_aq_cmd_0302(lan40g_hw* hw, lan40g_aq_send_options* options) {
  Command command(0x0302);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_cmd_0400(lan40g_hw* hw, std::uint16_t word16, std::uint16_t word20, std::uint8_t byte24,
                                lan40g_aq_send_options* options) {
  Command command(0x0400);
  command.put16(16, word16).put16(20, word20).put8(24, byte24);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_cmd_0410(lan40g_hw* hw, std::uint16_t word16, std::uint16_t word20, std::uint8_t byte24,
                                lan40g_aq_send_options* options) {
  Command command(0x0410);
  command.put16(16, word16).put16(20, word20).put8(24, byte24);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_send_table(lan40g_hw* hw, std::uint16_t opcode, void* buffer, std::uint16_t size,
                                  std::uint16_t value, lan40g_aq_send_options* options) {
  for (const TableOpcode& row : kTableOpcodes) {
    if (row.opcode != opcode) continue;
    Command command(opcode);
    command.put16(16, value);
    if (row.to_firmware) {
      command.to_firmware(buffer, size);
    } else {
      command.from_firmware(buffer, size);
    }
    return command.send(hw, options);
  }
  return LAN40G_ERR_PARAM;
}

#define LAN40G_TABLE_MEMBER(name, opcode, bytes)                                                         \
  std::int32_t name(lan40g_hw* hw, void* table, std::uint16_t value, lan40g_aq_send_options* options) { \
    return lan40g_aq_send_table(hw, opcode, table, bytes, value, options);                              \
  }
LAN40G_TABLE_MEMBER(lan40g_aq_table_0406, 0x0406, 64)
LAN40G_TABLE_MEMBER(lan40g_aq_table_0407, 0x0407, 32)
LAN40G_TABLE_MEMBER(lan40g_aq_table_0416, 0x0416, 64)
LAN40G_TABLE_MEMBER(lan40g_aq_table_0417, 0x0417, 32)
LAN40G_TABLE_MEMBER(lan40g_aq_table_0408, 0x0408, 64)
LAN40G_TABLE_MEMBER(lan40g_aq_table_040a, 0x040A, 32)
LAN40G_TABLE_MEMBER(lan40g_aq_table_0418, 0x0418, 64)
LAN40G_TABLE_MEMBER(lan40g_aq_table_0419, 0x0419, 68)
LAN40G_TABLE_MEMBER(lan40g_aq_table_041a, 0x041A, 32)
#undef LAN40G_TABLE_MEMBER

std::int32_t lan40g_aq_cmd_041b(lan40g_hw* hw, std::uint16_t value, lan40g_aq_send_options* options) {
  Command command(0x041B);
  command.put16(16, value);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_cmd_041c(lan40g_hw* hw, lan40g_aq_send_options* options) {
  Command command(0x041C);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_cmd_0500(lan40g_hw* hw, std::uint8_t* low4, std::uint8_t* low6,
                                lan40g_aq_send_options* options) {
  Command command(0x0500);
  const std::int32_t status = command.send(hw, options);
  Command::out(low4, static_cast<std::uint8_t>(command.get8(16) & 0x0F));
  Command::out(low6, static_cast<std::uint8_t>(command.get8(17) & 0x3F));
  return status;
}

std::int32_t lan40g_aq_cmd_0501(lan40g_hw* hw, std::uint8_t first, std::uint8_t second,
                                lan40g_aq_send_options* options) {
  Command command(0x0501);
  command.put8(16, first).put8(17, second);
  return command.send(hw, options);
}

// ---- PHY and link ----

std::int32_t lan40g_aq_get_phy_abilities(lan40g_hw* hw, void* abilities, lan40g_aq_send_options* options,
                                         std::uint16_t* reply_bytes) {
  if (abilities == nullptr) return LAN40G_ERR_PARAM;
  Command command(0x0600);
  command.from_firmware(abilities, LAN40G_PHY_ABILITIES_BYTES);
  const std::int32_t status = command.send(hw, options);
  Command::out(reply_bytes, command.get16(4));
  return status;
}

std::int32_t lan40g_aq_set_phy_config(lan40g_hw* hw, const std::uint32_t* config, lan40g_aq_send_options* options) {
  if (config == nullptr) return LAN40G_ERR_PARAM;
  Command command(0x0601);
  for (std::uint32_t i = 0; i < 4; ++i) command.put32(16 + 4 * i, config[i]);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_cmd_0603(lan40g_hw* hw, std::uint16_t a, bool flag, std::uint8_t b,
                                lan40g_aq_send_options* options) {
  if (a == 0) return LAN40G_ERR_PARAM;
  Command command(0x0603);
  command.put16(16, a).put8(18, static_cast<std::uint8_t>((b & 0xF) << 3 | (flag ? 4 : 0)));
  return command.send(hw, options);
}

std::int32_t lan40g_aq_restart_link(lan40g_hw* hw, lan40g_aq_send_options* options) {
  Command command(0x0605);
  command.put8(16, 2);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_cmd_0613(lan40g_hw* hw, std::uint16_t value, lan40g_aq_send_options* options) {
  Command command(0x0613);
  command.put16(24, value);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_read_0614(lan40g_hw* hw, std::uint64_t* value, lan40g_aq_send_options* options) {
  return Read48Command(hw, 0x0614, value, options);
}

std::int32_t lan40g_aq_write_0614(lan40g_hw* hw, std::uint64_t value, lan40g_aq_send_options* options) {
  Command command(0x0614);
  command.put32(16, static_cast<std::uint32_t>(value)).put16(20, static_cast<std::uint16_t>(value >> 32));
  return command.send(hw, options);
}

std::int32_t lan40g_aq_read_0616(lan40g_hw* hw, std::uint64_t* value, lan40g_aq_send_options* options) {
  return Read48Command(hw, 0x0616, value, options);
}

std::int32_t lan40g_aq_run_test(lan40g_hw* hw, std::uint32_t mask, lan40g_aq_send_options* options) {
  Command command(LAN40G_AQC_RUN_TEST);
  command.put16(16, static_cast<std::uint16_t>(mask));
  return command.send(hw, options);
}

std::int32_t lan40g_aq_cmd_0622(lan40g_hw* hw, lan40g_aq_send_options* options) {
  Command command(0x0622);
  return command.send(hw, options);
}

// ---- NVM ----

std::int32_t lan40g_aq_read_nvm(lan40g_hw* hw, std::uint8_t module_pointer, std::uint32_t offset,
                                std::uint16_t length, void* data, bool last, lan40g_aq_send_options* options) {
  LAN40G_TRACE_ENTER();
  return SendNvmCommand(hw, LAN40G_AQC_READ_NVM, module_pointer, offset, length, data, last, NvmBuffer::kFromFirmware,
                        options);
}

std::int32_t lan40g_aq_erase_nvm(lan40g_hw* hw, std::uint8_t module_pointer, std::uint32_t offset,
                                 std::uint16_t length, bool last, lan40g_aq_send_options* options) {
  return SendNvmCommand(hw, LAN40G_AQC_ERASE_NVM, module_pointer, offset, length, nullptr, last,
                        NvmBuffer::kLengthOnly, options);
}

std::int32_t lan40g_aq_update_nvm(lan40g_hw* hw, std::uint8_t module_pointer, std::uint32_t offset,
                                  std::uint16_t length, void* data, bool last, lan40g_aq_send_options* options) {
  LAN40G_TRACE_ENTER();
  return SendNvmCommand(hw, LAN40G_AQC_UPDATE_NVM, module_pointer, offset, length, data, last, NvmBuffer::kToFirmware,
                        options);
}

std::int32_t lan40g_aq_cmd_0802(lan40g_hw* hw, std::uint16_t value, std::uint32_t cookie_high,
                                std::uint32_t cookie_low, void* buffer, std::uint16_t size,
                                lan40g_aq_send_options* options) {
  Command command(0x0802);
  command.put32(16, value).put32(8, cookie_high).put32(12, cookie_low);
  if (buffer != nullptr) {
    command.with_buffer(buffer, size, Command::large(size, LAN40G_AQ_FLAG_SI | LAN40G_AQ_FLAG_BUF | LAN40G_AQ_FLAG_RD));
  }
  return command.send(hw, options);
}

// ---- alternate RAM ----

std::int32_t lan40g_aq_write_alt_ram(lan40g_hw* hw, std::uint32_t address1, std::uint32_t value1,
                                     std::uint32_t address2, std::uint32_t value2, lan40g_aq_send_options* options) {
  Command command(LAN40G_AQC_WRITE_ALT_RAM);
  command.put32(16, address1).put32(20, value1).put32(24, address2).put32(28, value2);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_write_alt_ram_buffer(lan40g_hw* hw, std::uint32_t address, std::uint32_t dwords,
                                            void* buffer) {
  if (buffer == nullptr) return LAN40G_ERR_PARAM;
  Command command(LAN40G_AQC_WRITE_ALT_RAM_BUFFER);
  command.put32(16, address).put32(20, dwords).to_firmware(buffer, EntryBytes(dwords, 4));
  return command.send(hw, nullptr);
}

std::int32_t lan40g_aq_read_alt_ram(lan40g_hw* hw, std::uint32_t address1, std::uint32_t* value1,
                                    std::uint32_t address2, std::uint32_t* value2) {
  if (value1 == nullptr) return LAN40G_ERR_PARAM;
  Command command(LAN40G_AQC_READ_ALT_RAM);
  command.put32(16, address1).put32(24, address2);
  const std::int32_t status = command.send(hw, nullptr);
  if (status != LAN40G_SUCCESS) return status;
  *value1 = command.get32(20);
  if (value2 != nullptr && address2 != LAN40G_NO_SECOND_ADDRESS) *value2 = command.get32(28);
  return status;
}

std::int32_t lan40g_aq_read_alt_ram_buffer(lan40g_hw* hw, std::uint32_t address, std::uint32_t dwords,
                                           void* buffer) {
  if (buffer == nullptr) return LAN40G_ERR_PARAM;
  Command command(LAN40G_AQC_READ_ALT_RAM_BUFFER);
  // Flags 0x1400 as a buffer the firmware reads, though it comes back with the firmware's data.
  command.put32(16, address).put32(20, dwords).to_firmware(buffer, EntryBytes(dwords, 4));
  return command.send(hw, nullptr);
}

std::int32_t lan40g_aq_alt_ram_write_done(lan40g_hw* hw, lan40g_aq_send_options* options) {
  Command command(LAN40G_AQC_ALT_RAM_WRITE_DONE);
  return command.send(hw, options);
}

// ---- 0x0Axx ----

std::int32_t lan40g_aq_cmd_0a00(lan40g_hw* hw, std::uint8_t first_selector, std::uint8_t second_selector,
                                void* buffer, std::uint16_t size, std::uint16_t* result18, std::uint16_t* result20,
                                lan40g_aq_send_options* options) {
  if (size == 0 || buffer == nullptr) return LAN40G_ERR_PARAM;
  Command command(0x0A00);
  command.put8(16, static_cast<std::uint8_t>((second_selector & 3) + 4 * (first_selector & 3)))
      .from_firmware(buffer, size);
  return SendWithTwoWords(hw, command, 18, result18, 20, result20, options);
}

std::int32_t lan40g_aq_cmd_0a01(lan40g_hw* hw, bool enable, lan40g_aq_send_options* options) {
  Command command(0x0A01);
  command.put8(16, enable ? 0 : 1);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_cmd_0a02(lan40g_hw* hw, std::uint8_t selector, std::uint16_t value, void* buffer,
                                std::uint16_t size, std::uint16_t* written, lan40g_aq_send_options* options) {
  if (size == 0 || buffer == nullptr || value == 0) return LAN40G_ERR_PARAM;
  Command command(0x0A02);
  command.put8(16, static_cast<std::uint8_t>(4 * (selector & 3))).put16(18, value).to_firmware(buffer, size);
  return SendWithLength(hw, command, written, options);
}

std::int32_t lan40g_aq_cmd_0a03(lan40g_hw* hw, std::uint8_t selector, std::uint16_t first, std::uint16_t second,
                                std::uint16_t third, void* buffer, std::uint16_t size, std::uint16_t* written,
                                lan40g_aq_send_options* options) {
  if (size == 0 || buffer == nullptr || first == 0 || second == 0 || third == 0) return LAN40G_ERR_PARAM;
  Command command(0x0A03);
  command.put8(16, static_cast<std::uint8_t>(4 * (selector & 3)))
      .put16(18, first)
      .put16(20, second)
      .put16(22, third)
      .to_firmware(buffer, size);
  return SendWithLength(hw, command, written, options);
}

std::int32_t lan40g_aq_cmd_0a04(lan40g_hw* hw, std::uint8_t selector, std::uint16_t value, void* buffer,
                                std::uint16_t size, std::uint16_t* written, lan40g_aq_send_options* options) {
  if (size == 0 || buffer == nullptr) return LAN40G_ERR_PARAM;
  Command command(0x0A04);
  command.put8(16, static_cast<std::uint8_t>(4 * (selector & 3))).put16(18, value).to_firmware(buffer, size);
  return SendWithLength(hw, command, written, options);
}

std::int32_t lan40g_aq_cmd_0a05(lan40g_hw* hw, bool enable, lan40g_aq_send_options* options) {
  Command command(0x0A05);
  command.put8(16, enable ? 1 : 0);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_cmd_0a06(lan40g_hw* hw, lan40g_aq_send_options* options) {
  Command command(0x0A06);
  command.put8(16, 1);
  return command.send(hw, options);
}

// ---- 0xFFxx ----

std::int32_t lan40g_aq_cmd_ff03(lan40g_hw* hw, std::uint32_t value, std::uint64_t* result,
                                lan40g_aq_send_options* options) {
  if (result == nullptr) return LAN40G_ERR_PARAM;
  Command command(0xFF03);
  command.put32(20, value);
  const std::int32_t status = command.send(hw, options);
  if (status == LAN40G_SUCCESS) *result = static_cast<std::uint64_t>(command.get32(24)) << 32 | command.get32(28);
  return status;
}

std::int32_t lan40g_aq_cmd_ff04(lan40g_hw* hw, std::uint32_t value, std::uint64_t wide,
                                lan40g_aq_send_options* options) {
  Command command(0xFF04);
  command.put32(20, value).put32(24, static_cast<std::uint32_t>(wide >> 32)).put32(28, static_cast<std::uint32_t>(wide));
  return command.send(hw, options);
}

std::int32_t lan40g_aq_cmd_ff05(lan40g_hw* hw, void* buffer, std::uint16_t count, lan40g_aq_send_options* options) {
  Command command(0xFF05);
  command.with_buffer(buffer, EntryBytes(count, 8), 0);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_cmd_ff06(lan40g_hw* hw, void* buffer, std::uint16_t count, lan40g_aq_send_options* options) {
  Command command(0xFF06);
  command.with_buffer(buffer, EntryBytes(count, 8), LAN40G_AQ_FLAG_BUF | LAN40G_AQ_FLAG_RD);
  return command.send(hw, options);
}

std::int32_t lan40g_aq_cmd_ff07(lan40g_hw* hw, std::uint32_t word16, std::uint32_t word24, std::uint32_t word28,
                                std::uint32_t* result, lan40g_aq_send_options* options) {
  Command command(0xFF07);
  command.put32(16, word16).put32(24, word24).put32(28, word28);
  const std::int32_t status = command.send(hw, options);
  if (status == LAN40G_SUCCESS) Command::out(result, command.get32(20));
  return status;
}

std::int32_t lan40g_aq_cmd_ff08(lan40g_hw* hw, std::uint8_t byte16, std::uint8_t byte17, std::uint32_t word20,
                                void* buffer, std::uint16_t size, std::uint16_t* written, std::uint8_t* result17,
                                std::uint16_t* result20, lan40g_aq_send_options* options) {
  if (size == 0 || buffer == nullptr) return LAN40G_ERR_PARAM;
  Command command(0xFF08);
  command.put8(16, byte16).put8(17, byte17).put32(20, word20).from_firmware(buffer, size);
  const std::int32_t status = command.send(hw, options);
  if (status != LAN40G_SUCCESS) return status;
  Command::out(written, command.desc.datalen);
  Command::out(result17, command.get8(17));
  Command::out(result20, command.get16(20));
  return status;
}
