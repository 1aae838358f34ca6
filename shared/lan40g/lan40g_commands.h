// The firmware's commands, one wrapper each: a default descriptor with the
// wrapper's opcode, its arguments in the parameter area, a buffer where the
// command has one, the send, and the results out of the write-back. And the
// capability discovery with its parser.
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
constexpr std::uint32_t LAN40G_SWITCH_CONFIG_HEADER_BYTES = 16;
constexpr std::uint32_t LAN40G_SWITCH_ELEMENT_BYTES = 16;
constexpr std::uint32_t LAN40G_ELEMENT_PARAMETER_BYTES = 128;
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

[[nodiscard]] std::int32_t lan40g_aq_get_firmware_version(lan40g_hw* hw, std::uint16_t* fw_major,
                                                          std::uint16_t* fw_minor, std::uint16_t* api_major,
                                                          std::uint16_t* api_minor, lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_request_resource(lan40g_hw* hw, std::uint16_t resource, std::uint16_t access,
                                                      std::uint8_t sdp, std::uint64_t* timeout,
                                                      lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_release_resource(lan40g_hw* hw, std::uint16_t resource, std::uint8_t sdp,
                                                      lan40g_aq_send_options* options);
// `required` gets the written-back data length whatever the status.
[[nodiscard]] std::int32_t lan40g_aq_discover_capabilities(lan40g_hw* hw, void* buffer, std::uint16_t size,
                                                           std::uint16_t* required, std::uint16_t list_type,
                                                           lan40g_aq_send_options* options);
// Walks `count` elements, but no further than `size` bytes hold.
void lan40g_parse_capabilities(lan40g_hw* hw, const void* buffer, std::uint32_t size, std::uint32_t count,
                               std::uint16_t list_type);
[[nodiscard]] std::int32_t lan40g_aq_access_mac_address(lan40g_hw* hw, bool write, std::uint8_t* address,
                                                        lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_get_switch_config(lan40g_hw* hw, void* buffer, std::uint16_t size,
                                                       lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_get_element_parameters(lan40g_hw* hw, lan40g_aq_element* element);
[[nodiscard]] std::int32_t lan40g_aq_add_macvlan(lan40g_hw* hw, std::uint16_t seid, lan40g_aq_macvlan_entry* list,
                                                 std::uint16_t count, lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_remove_macvlan(lan40g_hw* hw, std::uint16_t seid,
                                                    lan40g_aq_macvlan_entry* list, std::uint16_t count,
                                                    lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_write_alt_ram(lan40g_hw* hw, std::uint32_t address1, std::uint32_t value1,
                                                   std::uint32_t address2, std::uint32_t value2,
                                                   lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_write_alt_ram_buffer(lan40g_hw* hw, std::uint32_t address,
                                                          std::uint32_t dwords, void* buffer);
[[nodiscard]] std::int32_t lan40g_aq_read_alt_ram(lan40g_hw* hw, std::uint32_t address1, std::uint32_t* value1,
                                                  std::uint32_t address2, std::uint32_t* value2);
[[nodiscard]] std::int32_t lan40g_aq_read_alt_ram_buffer(lan40g_hw* hw, std::uint32_t address, std::uint32_t dwords,
                                                         void* buffer);
[[nodiscard]] std::int32_t lan40g_aq_alt_ram_write_done(lan40g_hw* hw, lan40g_aq_send_options* options);
[[nodiscard]] std::int32_t lan40g_aq_run_test(lan40g_hw* hw, std::uint32_t mask, lan40g_aq_send_options* options);
