// The firmware's commands, one wrapper each: a default descriptor with the
// wrapper's opcode, its arguments in the parameter area, a buffer where the
// command has one, the send, and the results out of the write-back. And the
// capability discovery with its parser.
//
// Every wrapper takes the context first and returns the send's status; the
// argument checks it names (LAN40G_ERR_PARAM) are made before anything is
// sent. Outputs are written only on success unless a wrapper says otherwise;
// an output pointer may be none where it is marked optional.
#pragma once

#include <cstdint>

#include "lan40g_hw.h"

// Opcodes the module and the other routines name.
constexpr std::uint16_t LAN40G_AQC_GET_VERSION = 0x0001;
constexpr std::uint16_t LAN40G_AQC_REQUEST_RESOURCE = 0x0008;
constexpr std::uint16_t LAN40G_AQC_RELEASE_RESOURCE = 0x0009;
constexpr std::uint16_t LAN40G_AQC_LIST_FUNCTION_CAPS = 0x000A;
constexpr std::uint16_t LAN40G_AQC_LIST_DEVICE_CAPS = 0x000B;
constexpr std::uint16_t LAN40G_AQC_MAC_ADDRESS = 0x0106;
constexpr std::uint16_t LAN40G_AQC_GET_SWITCH_CONFIG = 0x0200;
constexpr std::uint16_t LAN40G_AQC_GET_ELEMENT_PARAMETERS = 0x0212;
constexpr std::uint16_t LAN40G_AQC_ADD_MACVLAN = 0x0250;
constexpr std::uint16_t LAN40G_AQC_REMOVE_MACVLAN = 0x0251;
constexpr std::uint16_t LAN40G_AQC_GET_LINK_STATUS = 0x0607;
constexpr std::uint16_t LAN40G_AQC_RUN_TEST = 0x0618;
constexpr std::uint16_t LAN40G_AQC_READ_NVM = 0x0701;
constexpr std::uint16_t LAN40G_AQC_ERASE_NVM = 0x0702;
constexpr std::uint16_t LAN40G_AQC_UPDATE_NVM = 0x0703;
constexpr std::uint16_t LAN40G_AQC_WRITE_ALT_RAM = 0x0900;
constexpr std::uint16_t LAN40G_AQC_WRITE_ALT_RAM_BUFFER = 0x0901;
constexpr std::uint16_t LAN40G_AQC_READ_ALT_RAM = 0x0902;
constexpr std::uint16_t LAN40G_AQC_READ_ALT_RAM_BUFFER = 0x0903;
constexpr std::uint16_t LAN40G_AQC_ALT_RAM_WRITE_DONE = 0x0904;

// Firmware return codes the shared code tells apart.
constexpr std::uint32_t LAN40G_AQ_RC_EBUSY = 12;  // the resource is held by another owner

// Resource request parameters.
constexpr std::uint16_t LAN40G_NVM_RESOURCE_ID = 1;
constexpr std::uint16_t LAN40G_RESOURCE_READ = 1;
constexpr std::uint16_t LAN40G_RESOURCE_WRITE = 2;

constexpr std::uint32_t LAN40G_CAPABILITY_ELEMENT_BYTES = 32;
constexpr std::uint32_t LAN40G_CAPABILITY_RECORD_VERSION = 5;
constexpr std::uint32_t LAN40G_SWITCH_CONFIG_HEADER_BYTES = 16;
constexpr std::uint32_t LAN40G_SWITCH_ELEMENT_BYTES = 16;
constexpr std::uint32_t LAN40G_ELEMENT_PARAMETER_BYTES = 128;
constexpr std::uint32_t LAN40G_PHY_ABILITIES_BYTES = 532;
constexpr std::uint32_t LAN40G_NVM_OFFSET_LIMIT = 0x1000000;   // NVM offsets are 24 bits
constexpr std::uint32_t LAN40G_NO_SECOND_ADDRESS = 0xFFFFFFFF;  // alternate RAM: one address only

// A switch element's record for the commands 0x0210 to 0x0212.
struct lan40g_aq_element {
  std::uint16_t element_id;
  std::uint16_t first_word;
  std::uint16_t result[3];
  std::uint16_t second_word;
  std::uint8_t first_byte;
  std::uint8_t second_byte;
  std::uint8_t* buffer;  // 128 bytes
};

// One MAC/VLAN filter entry of 0x0250 and 0x0251.
struct lan40g_aq_macvlan_entry {
  std::uint8_t mac[6];
  std::uint16_t vlan;
  std::uint16_t flags;
  std::uint16_t queue;
  std::uint8_t reserved[4];
};
static_assert(sizeof(lan40g_aq_macvlan_entry) == 16);

// ---- versions, resources, capabilities, MAC address ----
// Each version output is optional.
[[nodiscard]] std::int32_t lan40g_aq_get_firmware_version(lan40g_hw* hw, std::uint16_t* fw_major,
                                                          std::uint16_t* fw_minor, std::uint16_t* api_major,
                                                          std::uint16_t* api_minor, lan40g_aq_send_options* options);
// -5 without a record (four bytes, sent in order).
[[nodiscard]] std::int32_t lan40g_aq_cmd_0002(lan40g_hw* hw, const std::uint8_t* record,
                                              lan40g_aq_send_options* options);
// `timeout` (ms, optional) is written on success and when the resource is
// held elsewhere (last send status 12): then it is how long the owner keeps it.
[[nodiscard]] std::int32_t lan40g_aq_request_resource(lan40g_hw* hw, std::uint16_t resource, std::uint16_t access,
                                                      std::uint8_t sdp, std::uint64_t* timeout,
                                                      lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_release_resource(lan40g_hw* hw, std::uint16_t resource, std::uint8_t sdp,
                                                      lan40g_aq_send_options* options);
// List type 0x000A (function) or 0x000B (device); `required` (optional) gets
// the written-back data length whatever the status. On success the list is
// parsed into the function's or the device's record.
[[nodiscard]] std::int32_t lan40g_aq_discover_capabilities(lan40g_hw* hw, void* buffer, std::uint16_t size,
                                                           std::uint16_t* required, std::uint16_t list_type,
                                                           lan40g_aq_send_options* options);
// Walks `count` elements, but no further than `size` bytes hold.
void lan40g_parse_capabilities(lan40g_hw* hw, const void* buffer, std::uint32_t size, std::uint32_t count,
                               std::uint16_t list_type);
// A read copies the six bytes back whatever the status; -5 without an address.
[[nodiscard]] std::int32_t lan40g_aq_access_mac_address(lan40g_hw* hw, bool write, std::uint8_t* address,
                                                        lan40g_aq_send_options* options);

// ---- switch ----
[[nodiscard]] std::int32_t lan40g_aq_get_switch_config(lan40g_hw* hw, void* buffer, std::uint16_t size,
                                                       lan40g_aq_send_options* options);
// -5 when `first` is 0 or there is no output.
[[nodiscard]] std::int32_t lan40g_aq_cmd_0201(lan40g_hw* hw, std::uint16_t first, std::uint16_t second,
                                              std::uint16_t* result, lan40g_aq_send_options* options);
// -5 when `first` is 0.
[[nodiscard]] std::int32_t lan40g_aq_cmd_0202(lan40g_hw* hw, std::uint16_t first, std::uint16_t second,
                                              std::uint16_t third, lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_0203(lan40g_hw* hw, std::uint16_t value, bool bit0, bool bit1, bool bit2,
                                              lan40g_aq_send_options* options);
// `count` 16-byte entries come back in `buffer`; `result` optional.
[[nodiscard]] std::int32_t lan40g_aq_cmd_0204(lan40g_hw* hw, void* buffer, std::uint16_t count,
                                              std::uint8_t* result, lan40g_aq_send_options* options);
// The element commands: -5 without a record.
[[nodiscard]] std::int32_t lan40g_aq_cmd_0210(lan40g_hw* hw, lan40g_aq_element* element,
                                              lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_0211(lan40g_hw* hw, lan40g_aq_element* element,
                                              lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_get_element_parameters(lan40g_hw* hw, lan40g_aq_element* element);
// -5 when `third` is 0; `result` optional.
[[nodiscard]] std::int32_t lan40g_aq_cmd_0220(lan40g_hw* hw, std::uint16_t first, std::uint16_t second,
                                              std::uint16_t third, std::uint16_t* result);
// -5 when exactly one of `a` and `b` is 0; `result` optional.
[[nodiscard]] std::int32_t lan40g_aq_cmd_0230(lan40g_hw* hw, std::uint16_t a, std::uint16_t b, std::uint8_t byte,
                                              bool flag, std::uint16_t* result, lan40g_aq_send_options* options);
// -5 when `value` is 0; every output optional.
[[nodiscard]] std::int32_t lan40g_aq_cmd_0232(lan40g_hw* hw, std::uint16_t value, std::uint16_t* word18,
                                              std::uint16_t* word22, std::uint16_t* word24, std::uint16_t* word26,
                                              bool* flag, lan40g_aq_send_options* options);
// -5 when `value` is 0.
[[nodiscard]] std::int32_t lan40g_aq_cmd_0243(lan40g_hw* hw, std::uint16_t value, lan40g_aq_send_options* options);

// ---- MAC/VLAN filters and switch modes ----
// -5 when the count is 0 or there is no list.
[[nodiscard]] std::int32_t lan40g_aq_add_macvlan(lan40g_hw* hw, std::uint16_t seid, lan40g_aq_macvlan_entry* list,
                                                 std::uint16_t count, lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_remove_macvlan(lan40g_hw* hw, std::uint16_t seid,
                                                    lan40g_aq_macvlan_entry* list, std::uint16_t count,
                                                    lan40g_aq_send_options* options);
// `count` 8-byte entries; -5 when the count is 0 or there is no list.
[[nodiscard]] std::int32_t lan40g_aq_add_vlan(lan40g_hw* hw, std::uint16_t seid, void* list, std::uint8_t count,
                                              lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_remove_vlan(lan40g_hw* hw, std::uint16_t seid, void* list, std::uint8_t count,
                                                 lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_set_mode_bit3(lan40g_hw* hw, std::uint16_t seid,
                                                   lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_set_promiscuous(lan40g_hw* hw, std::uint16_t seid, bool unicast,
                                                     bool multicast, lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_set_broadcast(lan40g_hw* hw, std::uint16_t seid, bool enable,
                                                   lan40g_aq_send_options* options);
// The u16-parameter commands with optional u16 results: -5 when the first
// parameter is 0 (0x025A: when `third` is 0).
[[nodiscard]] std::int32_t lan40g_aq_cmd_0255(lan40g_hw* hw, std::uint16_t first, std::uint16_t second, bool flag,
                                              std::uint16_t third, std::uint16_t* result28, std::uint16_t* result30,
                                              lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_0256(lan40g_hw* hw, std::uint16_t first, std::uint16_t second,
                                              std::uint16_t* result28, std::uint16_t* result30,
                                              lan40g_aq_send_options* options);
// `count` 2-byte entries; -5 also without a buffer or with count 0.
[[nodiscard]] std::int32_t lan40g_aq_cmd_0257(lan40g_hw* hw, std::uint16_t first, std::uint16_t second,
                                              void* buffer, std::uint8_t count, std::uint16_t* result20,
                                              std::uint16_t* result22, lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_0258(lan40g_hw* hw, std::uint16_t first, std::uint16_t second,
                                              std::uint16_t* result20, std::uint16_t* result22,
                                              lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_0259(lan40g_hw* hw, std::uint16_t first, std::uint16_t second,
                                              std::uint16_t third, std::uint16_t* result28, std::uint16_t* result30,
                                              lan40g_aq_send_options* options);
// Opcode 0x025A when `add`, else 0x025B; `address` (six bytes) optional;
// `fourth` goes only with 0x025A; `results` (four words) optional.
[[nodiscard]] std::int32_t lan40g_aq_cmd_025a(lan40g_hw* hw, bool add, const std::uint8_t* address,
                                              std::uint16_t first, std::uint16_t second, std::uint16_t third,
                                              std::uint16_t fourth, std::uint16_t* results,
                                              lan40g_aq_send_options* options);
// `count` 16-byte entries, sent without a buffer flag.
[[nodiscard]] std::int32_t lan40g_aq_cmd_025c(lan40g_hw* hw, void* buffer, std::uint8_t count, std::uint16_t value);
[[nodiscard]] std::int32_t lan40g_aq_cmd_025d(lan40g_hw* hw, void* buffer, std::uint8_t count, std::uint16_t value);

// ---- 0x03xx to 0x05xx ----
[[nodiscard]] std::int32_t lan40g_aq_cmd_0301(lan40g_hw* hw, std::uint8_t value, bool flag, std::uint8_t* result,
                                              lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_0302(lan40g_hw* hw, lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_0400(lan40g_hw* hw, std::uint16_t word16, std::uint16_t word20,
                                              std::uint8_t byte24, lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_0410(lan40g_hw* hw, std::uint16_t word16, std::uint16_t word20,
                                              std::uint8_t byte24, lan40g_aq_send_options* options);
// Opcodes 0x0406, 0x0407 and 0x0413-0x0417 give the table to the firmware,
// 0x0408, 0x040A and 0x0418-0x041A take it from the firmware; -5 for others.
[[nodiscard]] std::int32_t lan40g_aq_send_table(lan40g_hw* hw, std::uint16_t opcode, void* buffer,
                                                std::uint16_t size, std::uint16_t value,
                                                lan40g_aq_send_options* options);
// The members with their fixed opcode and size.
[[nodiscard]] std::int32_t lan40g_aq_table_0406(lan40g_hw* hw, void* table, std::uint16_t value,
                                                lan40g_aq_send_options* options);  // 64 bytes
[[nodiscard]] std::int32_t lan40g_aq_table_0407(lan40g_hw* hw, void* table, std::uint16_t value,
                                                lan40g_aq_send_options* options);  // 32 bytes
[[nodiscard]] std::int32_t lan40g_aq_table_0416(lan40g_hw* hw, void* table, std::uint16_t value,
                                                lan40g_aq_send_options* options);  // 64 bytes
[[nodiscard]] std::int32_t lan40g_aq_table_0417(lan40g_hw* hw, void* table, std::uint16_t value,
                                                lan40g_aq_send_options* options);  // 32 bytes
[[nodiscard]] std::int32_t lan40g_aq_table_0408(lan40g_hw* hw, void* table, std::uint16_t value,
                                                lan40g_aq_send_options* options);  // 64 bytes
[[nodiscard]] std::int32_t lan40g_aq_table_040a(lan40g_hw* hw, void* table, std::uint16_t value,
                                                lan40g_aq_send_options* options);  // 32 bytes
[[nodiscard]] std::int32_t lan40g_aq_table_0418(lan40g_hw* hw, void* table, std::uint16_t value,
                                                lan40g_aq_send_options* options);  // 64 bytes
[[nodiscard]] std::int32_t lan40g_aq_table_0419(lan40g_hw* hw, void* table, std::uint16_t value,
                                                lan40g_aq_send_options* options);  // 68 bytes
[[nodiscard]] std::int32_t lan40g_aq_table_041a(lan40g_hw* hw, void* table, std::uint16_t value,
                                                lan40g_aq_send_options* options);  // 32 bytes
[[nodiscard]] std::int32_t lan40g_aq_cmd_041b(lan40g_hw* hw, std::uint16_t value, lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_041c(lan40g_hw* hw, lan40g_aq_send_options* options);
// Both outputs (optional) are written whatever the status.
[[nodiscard]] std::int32_t lan40g_aq_cmd_0500(lan40g_hw* hw, std::uint8_t* low4, std::uint8_t* low6,
                                              lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_0501(lan40g_hw* hw, std::uint8_t first, std::uint8_t second,
                                              lan40g_aq_send_options* options);

// ---- PHY and link ----
// -5 without a buffer (532 bytes). `reply_bytes` (optional) receives the
// written-back data length: bytes past it are not the firmware's answer.
[[nodiscard]] std::int32_t lan40g_aq_get_phy_abilities(lan40g_hw* hw, void* abilities,
                                                       lan40g_aq_send_options* options,
                                                       std::uint16_t* reply_bytes = nullptr);
// -5 without a record (four 32-bit words).
[[nodiscard]] std::int32_t lan40g_aq_set_phy_config(lan40g_hw* hw, const std::uint32_t* config,
                                                    lan40g_aq_send_options* options);
// -5 when `a` is 0.
[[nodiscard]] std::int32_t lan40g_aq_cmd_0603(lan40g_hw* hw, std::uint16_t a, bool flag, std::uint8_t b,
                                              lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_restart_link(lan40g_hw* hw, lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_0613(lan40g_hw* hw, std::uint16_t value, lan40g_aq_send_options* options);
// 48-bit values; the read's output is optional.
[[nodiscard]] std::int32_t lan40g_aq_read_0614(lan40g_hw* hw, std::uint64_t* value, lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_write_0614(lan40g_hw* hw, std::uint64_t value, lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_read_0616(lan40g_hw* hw, std::uint64_t* value, lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_run_test(lan40g_hw* hw, std::uint32_t mask, lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_0622(lan40g_hw* hw, lan40g_aq_send_options* options);

// ---- NVM ----
// -5 when the offset does not fit 24 bits.
[[nodiscard]] std::int32_t lan40g_aq_read_nvm(lan40g_hw* hw, std::uint8_t module_pointer, std::uint32_t offset,
                                              std::uint16_t length, void* data, bool last,
                                              lan40g_aq_send_options* options);
// The length is also the send's buffer size.
[[nodiscard]] std::int32_t lan40g_aq_erase_nvm(lan40g_hw* hw, std::uint8_t module_pointer, std::uint32_t offset,
                                               std::uint16_t length, bool last, lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_update_nvm(lan40g_hw* hw, std::uint8_t module_pointer, std::uint32_t offset,
                                                std::uint16_t length, void* data, bool last,
                                                lan40g_aq_send_options* options);
// `buffer` optional; the two words go in the descriptor's cookie words.
[[nodiscard]] std::int32_t lan40g_aq_cmd_0802(lan40g_hw* hw, std::uint16_t value, std::uint32_t cookie_high,
                                              std::uint32_t cookie_low, void* buffer, std::uint16_t size,
                                              lan40g_aq_send_options* options);

// ---- alternate RAM ----
[[nodiscard]] std::int32_t lan40g_aq_write_alt_ram(lan40g_hw* hw, std::uint32_t address1, std::uint32_t value1,
                                                   std::uint32_t address2, std::uint32_t value2,
                                                   lan40g_aq_send_options* options);
// -5 without a buffer.
[[nodiscard]] std::int32_t lan40g_aq_write_alt_ram_buffer(lan40g_hw* hw, std::uint32_t address,
                                                          std::uint32_t dwords, void* buffer);
// -5 without `value1`; `value2` is read when asked for and `address2` is not
// LAN40G_NO_SECOND_ADDRESS.
[[nodiscard]] std::int32_t lan40g_aq_read_alt_ram(lan40g_hw* hw, std::uint32_t address1, std::uint32_t* value1,
                                                  std::uint32_t address2, std::uint32_t* value2);
// -5 without a buffer.
[[nodiscard]] std::int32_t lan40g_aq_read_alt_ram_buffer(lan40g_hw* hw, std::uint32_t address, std::uint32_t dwords,
                                                         void* buffer);
[[nodiscard]] std::int32_t lan40g_aq_alt_ram_write_done(lan40g_hw* hw, lan40g_aq_send_options* options);

// ---- 0x0Axx ----
// -5 when the size is 0 or there is no buffer; outputs optional.
[[nodiscard]] std::int32_t lan40g_aq_cmd_0a00(lan40g_hw* hw, std::uint8_t first_selector,
                                              std::uint8_t second_selector, void* buffer, std::uint16_t size,
                                              std::uint16_t* result18, std::uint16_t* result20,
                                              lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_0a01(lan40g_hw* hw, bool enable, lan40g_aq_send_options* options);
// `written` (optional) gets the written-back data length. -5 when the size
// is 0 or there is no buffer, and (0x0A02, 0x0A03) when a word is 0.
[[nodiscard]] std::int32_t lan40g_aq_cmd_0a02(lan40g_hw* hw, std::uint8_t selector, std::uint16_t value,
                                              void* buffer, std::uint16_t size, std::uint16_t* written,
                                              lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_0a03(lan40g_hw* hw, std::uint8_t selector, std::uint16_t first,
                                              std::uint16_t second, std::uint16_t third, void* buffer,
                                              std::uint16_t size, std::uint16_t* written,
                                              lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_0a04(lan40g_hw* hw, std::uint8_t selector, std::uint16_t value,
                                              void* buffer, std::uint16_t size, std::uint16_t* written,
                                              lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_0a05(lan40g_hw* hw, bool enable, lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_0a06(lan40g_hw* hw, lan40g_aq_send_options* options);

// ---- 0xFFxx ----
// -5 without an output.
[[nodiscard]] std::int32_t lan40g_aq_cmd_ff03(lan40g_hw* hw, std::uint32_t value, std::uint64_t* result,
                                              lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_ff04(lan40g_hw* hw, std::uint32_t value, std::uint64_t wide,
                                              lan40g_aq_send_options* options);
// `count` 8-byte entries: 0xFF05 without a buffer flag, 0xFF06 given to the
// firmware.
[[nodiscard]] std::int32_t lan40g_aq_cmd_ff05(lan40g_hw* hw, void* buffer, std::uint16_t count,
                                              lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_ff06(lan40g_hw* hw, void* buffer, std::uint16_t count,
                                              lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_cmd_ff07(lan40g_hw* hw, std::uint32_t word16, std::uint32_t word24,
                                              std::uint32_t word28, std::uint32_t* result,
                                              lan40g_aq_send_options* options);
// -5 when the size is 0 or there is no buffer; outputs optional.
[[nodiscard]] std::int32_t lan40g_aq_cmd_ff08(lan40g_hw* hw, std::uint8_t byte16, std::uint8_t byte17,
                                              std::uint32_t word20, void* buffer, std::uint16_t size,
                                              std::uint16_t* written, std::uint8_t* result17,
                                              std::uint16_t* result20, lan40g_aq_send_options* options);
