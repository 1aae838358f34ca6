// The firmware command wrappers through the shared code's header, on a
// context whose admin queue is up over the model: what each wrapper places
// in the descriptor as the firmware's log shows it, what it takes out of the
// write-back, the argument checks that stop a command before it is sent,
// and the capability discovery with its parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "shared/lan40g/lan40g_commands.h"
#include "support/lan40g_context_fixture.h"

namespace lan40g_test {
namespace {

constexpr std::uint8_t k8 = 0xFF;
constexpr std::uint16_t k16 = 0xFFFF;
constexpr std::uint32_t k32 = 0xFFFFFFFF;
constexpr std::uint64_t k64 = std::numeric_limits<std::uint64_t>::max();

// Bytes as the firmware's log prints them, four to a group.
std::string Hex(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0 && i % 4 == 0) text += ' ';
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
    text += digits;
  }
  return text;
}

// The write-back the answering handler leaves in bytes 16-31: byte k holds
// 0x40 + k, so every field read back shows where it came from.
constexpr std::uint8_t B(std::uint32_t offset) { return static_cast<std::uint8_t>(0x40 + offset); }
constexpr std::uint16_t W16(std::uint32_t offset) { return static_cast<std::uint16_t>(B(offset) | B(offset + 1) << 8); }
constexpr std::uint32_t W32(std::uint32_t offset) {
  return static_cast<std::uint32_t>(W16(offset)) | static_cast<std::uint32_t>(W16(offset + 2)) << 16;
}
constexpr std::uint16_t kWrittenLength = 12;

class Lan40gCommands : public Lan40gContextTest {
 protected:
  void SetUp() override {
    Lan40gContextTest::SetUp();
    StartAdminQueue();
    queue().unknown_retval = 0;  // every opcode answered, whether or not the model knows it
    queue().logging = true;
  }

  // Every opcode in `opcodes` answered with the pattern above, the data
  // length kWrittenLength and `retval`; the descriptor as it came is kept.
  void AnswerWithPattern(const std::vector<std::uint16_t>& opcodes, std::uint16_t retval) {
    for (const std::uint16_t opcode : opcodes) {
      queue().Handle(opcode, [this, retval](sim::AdminCommand& command) {
        received_ = command.descriptor;
        for (std::uint32_t k = 16; k < 32; ++k) command.descriptor[k] = B(k);
        command.set_u16(4, kWrittenLength);
        return retval;
      });
    }
  }

  std::uint64_t Commands() { return queue().counters.commands; }

  lan40g_aq_element Element() {
    return {.element_id = 9,
            .first_word = 0x0102,
            .result = {},
            .second_word = 0x0304,
            .first_byte = 5,
            .second_byte = 6,
            .buffer = element_buffer_.data()};
  }

  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(4096);
  std::vector<std::uint8_t> element_buffer_ = std::vector<std::uint8_t>(LAN40G_ELEMENT_PARAMETER_BYTES);
  lan40g_aq_macvlan_entry macvlans_[2] = {};
  std::array<std::uint8_t, 32> received_{};
};

// ---- descriptor layouts ----

struct LayoutRow {
  const char* name;
  std::function<std::int32_t(lan40g_hw*, std::uint8_t* buffer, lan40g_aq_element* element)> call;
  std::uint16_t opcode;
  std::uint16_t flags;
  // Bytes 16-31; with a buffer only 16-23, since 24-31 carry its address.
  const char* params;
  std::uint16_t datalen;
};

const std::uint8_t kMac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const std::uint8_t kRecord[4] = {1, 2, 3, 4};
const std::uint32_t kPhyConfigWords[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};

const LayoutRow kLayouts[] = {
    {"version", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_get_firmware_version(hw, nullptr, nullptr, nullptr, nullptr, nullptr); },
     0x0001, 0x6000, "00000000 00000000 00000000 00000000", 0},
    {"0002", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0002(hw, kRecord, nullptr); },
     0x0002, 0x6000, "01020304 00000000 00000000 00000000", 0},
    {"request resource", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_request_resource(hw, 1, 2, 0x35, nullptr, nullptr); },
     0x0008, 0x6000, "01000200 00000000 35000000 00000000", 0},
    {"release resource", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_release_resource(hw, 1, 0x35, nullptr); },
     0x0009, 0x6000, "01000000 00000000 35000000 00000000", 0},
    {"function capabilities", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_discover_capabilities(hw, b, 1536, nullptr, 0x000A, nullptr); },
     0x000A, 0x7200, "00000000 00000000", 1536},
    {"device capabilities", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_discover_capabilities(hw, b, 512, nullptr, 0x000B, nullptr); },
     0x000B, 0x7000, "00000000 00000000", 512},
    {"MAC address write", [](lan40g_hw* hw, auto, auto) { std::uint8_t mac[6]; std::copy_n(kMac, 6, mac); return lan40g_aq_access_mac_address(hw, true, mac, nullptr); },
     0x0106, 0x6000, "00800000 02112233 44550000 00000000", 0},
    {"MAC address read", [](lan40g_hw* hw, auto, auto) { std::uint8_t mac[6] = {}; return lan40g_aq_access_mac_address(hw, false, mac, nullptr); },
     0x0106, 0x6000, "00000000 00000000 00000000 00000000", 0},
    {"switch configuration", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_get_switch_config(hw, b, 512, nullptr); },
     0x0200, 0x7000, "00000000 00000000", 512},
    {"0201", [](lan40g_hw* hw, auto, auto) { std::uint16_t out; return lan40g_aq_cmd_0201(hw, 0x1234, 0x5678, &out, nullptr); },
     0x0201, 0x6000, "34127856 00000000 00000000 00000000", 0},
    {"0202", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0202(hw, 1, 2, 3, nullptr); },
     0x0202, 0x6000, "01000200 03000000 00000000 00000000", 0},
    {"0203", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0203(hw, 0x00AB, true, false, true, nullptr); },
     0x0203, 0x6000, "0500AB00 00000000 00000000 00000000", 0},
    {"0204", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_cmd_0204(hw, b, 3, nullptr, nullptr); },
     0x0204, 0x7000, "00000000 00000000", 48},
    {"0210", [](lan40g_hw* hw, auto, lan40g_aq_element* e) { return lan40g_aq_cmd_0210(hw, e, nullptr); },
     0x0210, 0x7400, "02010600 05000403", 128},
    {"0211", [](lan40g_hw* hw, auto, lan40g_aq_element* e) { return lan40g_aq_cmd_0211(hw, e, nullptr); },
     0x0211, 0x7400, "09000000 00000000", 128},
    {"element parameters", [](lan40g_hw* hw, auto, lan40g_aq_element* e) { return lan40g_aq_get_element_parameters(hw, e); },
     0x0212, 0x7000, "09000000 00000000", 128},
    {"0220", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0220(hw, 1, 2, 3, nullptr); },
     0x0220, 0x6000, "01000200 03000000 00000000 00000000", 0},
    {"0230 both 0, flag", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0230(hw, 0, 0, 0x77, true, nullptr, nullptr); },
     0x0230, 0x6000, "00000000 03007700 00000000 00000000", 0},
    {"0230 neither 0", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0230(hw, 5, 6, 0x77, false, nullptr, nullptr); },
     0x0230, 0x6000, "05000600 04007700 00000000 00000000", 0},
    {"0232", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0232(hw, 7, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
     0x0232, 0x6000, "07000000 00000000 00000000 00000000", 0},
    {"0243", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0243(hw, 9, nullptr); },
     0x0243, 0x6000, "09000000 00000000 00000000 00000000", 0},
    {"add MAC/VLAN", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_add_macvlan(hw, 0x10, reinterpret_cast<lan40g_aq_macvlan_entry*>(b), 2, nullptr); },
     0x0250, 0x7400, "02001080 00000000", 32},
    {"remove MAC/VLAN", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_remove_macvlan(hw, 0x10, reinterpret_cast<lan40g_aq_macvlan_entry*>(b), 2, nullptr); },
     0x0251, 0x7400, "02001080 00000000", 32},
    {"add VLAN", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_add_vlan(hw, 0x10, b, 3, nullptr); },
     0x0252, 0x7400, "03001080 00000000", 24},
    {"remove VLAN", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_remove_vlan(hw, 0x10, b, 3, nullptr); },
     0x0253, 0x7400, "03001080 00000000", 24},
    {"mode bit 3", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_set_mode_bit3(hw, 0x10, nullptr); },
     0x0254, 0x6000, "08000800 10000000 00000000 00000000", 0},
    {"promiscuous both", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_set_promiscuous(hw, 0x10, true, true, nullptr); },
     0x0254, 0x6000, "03000300 10000000 00000000 00000000", 0},
    {"promiscuous multicast", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_set_promiscuous(hw, 0x10, false, true, nullptr); },
     0x0254, 0x6000, "02000300 10000000 00000000 00000000", 0},
    {"broadcast", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_set_broadcast(hw, 0x10, true, nullptr); },
     0x0254, 0x6000, "04000400 10000000 00000000 00000000", 0},
    {"0255 flag", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0255(hw, 1, 2, true, 3, nullptr, nullptr, nullptr); },
     0x0255, 0x6000, "01000100 02000300 00000000 00000000", 0},
    {"0255 no flag", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0255(hw, 1, 2, false, 3, nullptr, nullptr, nullptr); },
     0x0255, 0x6000, "00000100 02000000 00000000 00000000", 0},
    {"0256", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0256(hw, 1, 2, nullptr, nullptr, nullptr); },
     0x0256, 0x6000, "01000200 00000000 00000000 00000000", 0},
    {"0257", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_cmd_0257(hw, 1, 2, b, 3, nullptr, nullptr, nullptr); },
     0x0257, 0x7400, "01000200 03000000", 6},
    {"0258", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0258(hw, 1, 2, nullptr, nullptr, nullptr); },
     0x0258, 0x6000, "01000200 00000000 00000000 00000000", 0},
    {"0259", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0259(hw, 1, 2, 3, nullptr, nullptr, nullptr); },
     0x0259, 0x6000, "01000200 03000000 00000000 00000000", 0},
    {"025A", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_025a(hw, true, kMac, 1, 2, 3, 4, nullptr, nullptr); },
     0x025A, 0x6000, "02112233 44550100 02000300 04000000", 0},
    {"025B", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_025a(hw, false, nullptr, 1, 2, 3, 4, nullptr, nullptr); },
     0x025B, 0x6000, "00000000 00000100 02000300 00000000", 0},
    {"025C", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_cmd_025c(hw, b, 2, 0x1234); },
     0x025C, 0x6000, "02003412 00000000", 32},
    {"025D", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_cmd_025d(hw, b, 2, 0x1234); },
     0x025D, 0x6000, "02003412 00000000", 32},
    {"0301", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0301(hw, 0x12, true, nullptr, nullptr); },
     0x0301, 0x6000, "12800000 00000000 00000000 00000000", 0},
    {"0302", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0302(hw, nullptr); },
     0x0302, 0x6000, "00000000 00000000 00000000 00000000", 0},
    {"0400", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0400(hw, 0x1234, 0x5678, 0x9A, nullptr); },
     0x0400, 0x6000, "34120000 78560000 9A000000 00000000", 0},
    {"0410", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0410(hw, 0x1234, 0x5678, 0x9A, nullptr); },
     0x0410, 0x6000, "34120000 78560000 9A000000 00000000", 0},
    {"table 0413", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_send_table(hw, 0x0413, b, 16, 0x0102, nullptr); },
     0x0413, 0x7400, "02010000 00000000", 16},
    {"table 0406", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_table_0406(hw, b, 1, nullptr); }, 0x0406, 0x7400, "01000000 00000000", 64},
    {"table 0407", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_table_0407(hw, b, 1, nullptr); }, 0x0407, 0x7400, "01000000 00000000", 32},
    {"table 0416", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_table_0416(hw, b, 1, nullptr); }, 0x0416, 0x7400, "01000000 00000000", 64},
    {"table 0417", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_table_0417(hw, b, 1, nullptr); }, 0x0417, 0x7400, "01000000 00000000", 32},
    {"table 0408", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_table_0408(hw, b, 1, nullptr); }, 0x0408, 0x7000, "01000000 00000000", 64},
    {"table 040A", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_table_040a(hw, b, 1, nullptr); }, 0x040A, 0x7000, "01000000 00000000", 32},
    {"table 0418", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_table_0418(hw, b, 1, nullptr); }, 0x0418, 0x7000, "01000000 00000000", 64},
    {"table 0419", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_table_0419(hw, b, 1, nullptr); }, 0x0419, 0x7000, "01000000 00000000", 68},
    {"table 041A", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_table_041a(hw, b, 1, nullptr); }, 0x041A, 0x7000, "01000000 00000000", 32},
    {"041B", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_041b(hw, 0x55, nullptr); },
     0x041B, 0x6000, "55000000 00000000 00000000 00000000", 0},
    {"041C", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_041c(hw, nullptr); },
     0x041C, 0x6000, "00000000 00000000 00000000 00000000", 0},
    {"0500", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0500(hw, nullptr, nullptr, nullptr); },
     0x0500, 0x6000, "00000000 00000000 00000000 00000000", 0},
    {"0501", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0501(hw, 1, 2, nullptr); },
     0x0501, 0x6000, "01020000 00000000 00000000 00000000", 0},
    {"PHY abilities", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_get_phy_abilities(hw, b, nullptr); },
     0x0600, 0x7200, "00000000 00000000", 532},
    {"PHY configuration", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_set_phy_config(hw, kPhyConfigWords, nullptr); },
     0x0601, 0x6000, "11111111 22222222 33333333 44444444", 0},
    {"0603", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0603(hw, 0x1234, true, 0x15, nullptr); },
     0x0603, 0x6000, "34122C00 00000000 00000000 00000000", 0},
    {"restart link", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_restart_link(hw, nullptr); },
     0x0605, 0x6000, "02000000 00000000 00000000 00000000", 0},
    {"0613", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0613(hw, 0x1234, nullptr); },
     0x0613, 0x6000, "00000000 00000000 34120000 00000000", 0},
    {"0614 read", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_read_0614(hw, nullptr, nullptr); },
     0x0614, 0x6000, "00000000 00000000 00000000 00000000", 0},
    {"0614 write", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_write_0614(hw, 0xFFFF123489ABCDEF, nullptr); },
     0x0614, 0x6000, "EFCDAB89 34120000 00000000 00000000", 0},
    {"0616 read", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_read_0616(hw, nullptr, nullptr); },
     0x0616, 0x6000, "00000000 00000000 00000000 00000000", 0},
    {"self-test", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_run_test(hw, 0x12345, nullptr); },
     0x0618, 0x6000, "45230000 00000000 00000000 00000000", 0},
    {"0622", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0622(hw, nullptr); },
     0x0622, 0x6000, "00000000 00000000 00000000 00000000", 0},
    {"NVM read at the last 24-bit offset", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_read_nvm(hw, 5, 0xFFFFFF, 100, b, true, nullptr); },
     0x0701, 0x7000, "01056400 FFFFFF00", 100},
    {"NVM erase: no buffer", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_erase_nvm(hw, 5, 0x1000, 4096, false, nullptr); },
     0x0702, 0x6000, "00050010 00100000 00000000 00000000", 0},
    {"NVM update", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_update_nvm(hw, 5, 0x20, 8, b, true, nullptr); },
     0x0703, 0x7400, "01050800 20000000", 8},
    {"0802 with a buffer", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_cmd_0802(hw, 0x1234, 1, 2, b, 600, nullptr); },
     0x0802, 0x7600, "34120000 00000000", 600},
    {"0802 without", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0802(hw, 0x1234, 1, 2, nullptr, 0, nullptr); },
     0x0802, 0x6000, "34120000 00000000 00000000 00000000", 0},
    {"alternate RAM write", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_write_alt_ram(hw, 1, 2, 3, 4, nullptr); },
     0x0900, 0x6000, "01000000 02000000 03000000 04000000", 0},
    {"alternate RAM block write", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_write_alt_ram_buffer(hw, 0x10, 3, b); },
     0x0901, 0x7400, "10000000 03000000", 12},
    {"alternate RAM read", [](lan40g_hw* hw, auto, auto) { std::uint32_t v; return lan40g_aq_read_alt_ram(hw, 5, &v, LAN40G_NO_SECOND_ADDRESS, nullptr); },
     0x0902, 0x6000, "05000000 00000000 FFFFFFFF 00000000", 0},
    {"alternate RAM block read", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_read_alt_ram_buffer(hw, 0x10, 200, b); },
     0x0903, 0x7600, "10000000 C8000000", 800},
    {"alternate RAM block read of 512 bytes", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_read_alt_ram_buffer(hw, 0x10, 128, b); },
     0x0903, 0x7400, "10000000 80000000", 512},
    {"alternate RAM done", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_alt_ram_write_done(hw, nullptr); },
     0x0904, 0x6000, "00000000 00000000 00000000 00000000", 0},
    {"0A00", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_cmd_0a00(hw, 2, 3, b, 16, nullptr, nullptr, nullptr); },
     0x0A00, 0x7000, "0B000000 00000000", 16},
    {"0A01 clear", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0a01(hw, false, nullptr); },
     0x0A01, 0x6000, "01000000 00000000 00000000 00000000", 0},
    {"0A01 set", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0a01(hw, true, nullptr); },
     0x0A01, 0x6000, "00000000 00000000 00000000 00000000", 0},
    {"0A02", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_cmd_0a02(hw, 1, 0x1234, b, 16, nullptr, nullptr); },
     0x0A02, 0x7400, "04003412 00000000", 16},
    {"0A03", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_cmd_0a03(hw, 2, 1, 2, 3, b, 16, nullptr, nullptr); },
     0x0A03, 0x7400, "08000100 02000300", 16},
    {"0A04", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_cmd_0a04(hw, 7, 0x55, b, 600, nullptr, nullptr); },
     0x0A04, 0x7600, "0C005500 00000000", 600},
    {"0A05", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0a05(hw, true, nullptr); },
     0x0A05, 0x6000, "01000000 00000000 00000000 00000000", 0},
    {"0A06", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_0a06(hw, nullptr); },
     0x0A06, 0x6000, "01000000 00000000 00000000 00000000", 0},
    {"FF03", [](lan40g_hw* hw, auto, auto) { std::uint64_t v; return lan40g_aq_cmd_ff03(hw, 0x12345678, &v, nullptr); },
     0xFF03, 0x6000, "00000000 78563412 00000000 00000000", 0},
    {"FF04", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_ff04(hw, 0x11, 0xAABBCCDD00112233, nullptr); },
     0xFF04, 0x6000, "00000000 11000000 DDCCBBAA 33221100", 0},
    {"FF05: no buffer flag", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_cmd_ff05(hw, b, 3, nullptr); },
     0xFF05, 0x6000, "00000000 00000000", 24},
    {"FF06: never the large-buffer flag", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_cmd_ff06(hw, b, 100, nullptr); },
     0xFF06, 0x7400, "00000000 00000000", 800},
    {"FF07", [](lan40g_hw* hw, auto, auto) { return lan40g_aq_cmd_ff07(hw, 1, 2, 3, nullptr, nullptr); },
     0xFF07, 0x6000, "01000000 00000000 02000000 03000000", 0},
    {"FF08", [](lan40g_hw* hw, std::uint8_t* b, auto) { return lan40g_aq_cmd_ff08(hw, 1, 2, 0x33, b, 16, nullptr, nullptr, nullptr, nullptr); },
     0xFF08, 0x7000, "01020000 33000000", 16},
};

TEST_F(Lan40gCommands, EachWrapperPlacesItsDescriptorAsTheFirmwareSeesIt) {
  for (const LayoutRow& row : kLayouts) {
    queue().Handle(row.opcode, [](sim::AdminCommand&) { return std::uint16_t{0}; });
  }
  for (const LayoutRow& row : kLayouts) {
    SCOPED_TRACE(row.name);
    queue().log.clear();
    lan40g_aq_element element = Element();
    (void)row.call(hw(), buffer_.data(), &element);  // the model may refuse a layout; the layout is the point
    ASSERT_EQ(queue().log.size(), 1u);
    const sim::AdminQueueEntry& taken = queue().log[0];
    EXPECT_EQ(taken.opcode, row.opcode);
    EXPECT_EQ(taken.flags, row.flags);
    EXPECT_EQ(taken.datalen, row.datalen);
    const std::size_t shown = std::string(row.params).size() > 17 ? 16 : 8;
    EXPECT_EQ(Hex(taken.params.data(), shown), row.params);
  }
}

TEST_F(Lan40gCommands, ABufferTheFirmwareReadsCarriesTheCallersBytes) {
  macvlans_[0] = {.mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, .vlan = 7, .flags = 5, .queue = 0, .reserved = {}};
  macvlans_[1] = {.mac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, .vlan = 0, .flags = 5, .queue = 0, .reserved = {}};
  ASSERT_EQ(lan40g_aq_add_macvlan(hw(), 0x10, macvlans_, 2, nullptr), LAN40G_SUCCESS);
  ASSERT_EQ(queue().log.size(), 1u);
  EXPECT_EQ(Hex(queue().log[0].buffer.data(), queue().log[0].buffer.size()),
            "02112233 44550700 05000000 00000000 FFFFFFFF FFFF0000 05000000 00000000");
}

// ---- results out of the write-back ----

struct ResultRow {
  const char* name;
  std::uint16_t opcode;
  std::function<std::vector<std::uint64_t>(lan40g_hw*, std::uint8_t* buffer, lan40g_aq_element* element)> call;
  std::vector<std::uint64_t> on_success;
  std::vector<std::uint64_t> on_failure;  // outputs a failed command leaves
};

const ResultRow kResults[] = {
    {"version", 0x0001,
     [](lan40g_hw* hw, auto, auto) {
       std::uint16_t a = k16, b = k16, c = k16, d = k16;
       (void)lan40g_aq_get_firmware_version(hw, &a, &b, &c, &d, nullptr);
       return std::vector<std::uint64_t>{a, b, c, d};
     },
     {W16(24), W16(26), W16(28), W16(30)}, {k16, k16, k16, k16}},
    {"resource time", 0x0008,
     [](lan40g_hw* hw, auto, auto) {
       std::uint64_t time = k64;
       (void)lan40g_aq_request_resource(hw, 1, 1, 0, &time, nullptr);
       return std::vector<std::uint64_t>{time};
     },
     {W32(20)}, {k64}},
    {"MAC address read: copied back whatever the status", 0x0106,
     [](lan40g_hw* hw, auto, auto) {
       std::uint8_t mac[6] = {k8, k8, k8, k8, k8, k8};
       (void)lan40g_aq_access_mac_address(hw, false, mac, nullptr);
       return std::vector<std::uint64_t>(mac, mac + 6);
     },
     {B(20), B(21), B(22), B(23), B(24), B(25)}, {B(20), B(21), B(22), B(23), B(24), B(25)}},
    {"capabilities: the length needed whatever the status", 0x000A,
     [](lan40g_hw* hw, std::uint8_t* b, auto) {
       std::uint16_t required = k16;
       (void)lan40g_aq_discover_capabilities(hw, b, 64, &required, 0x000A, nullptr);
       return std::vector<std::uint64_t>{required};
     },
     {kWrittenLength}, {kWrittenLength}},
    {"0201", 0x0201,
     [](lan40g_hw* hw, auto, auto) {
       std::uint16_t out = k16;
       (void)lan40g_aq_cmd_0201(hw, 1, 2, &out, nullptr);
       return std::vector<std::uint64_t>{out};
     },
     {W16(20)}, {k16}},
    {"0204", 0x0204,
     [](lan40g_hw* hw, std::uint8_t* b, auto) {
       std::uint8_t out = k8;
       (void)lan40g_aq_cmd_0204(hw, b, 1, &out, nullptr);
       return std::vector<std::uint64_t>{out};
     },
     {B(16)}, {k8}},
    {"0210", 0x0210,
     [](lan40g_hw* hw, auto, lan40g_aq_element* e) {
       e->result[0] = e->result[1] = e->result[2] = k16;
       (void)lan40g_aq_cmd_0210(hw, e, nullptr);
       return std::vector<std::uint64_t>{e->element_id, e->result[0], e->result[1], e->result[2]};
     },
     {W16(16), W16(18), W16(20), W16(22)}, {9, k16, k16, k16}},
    {"element parameters", 0x0212,
     [](lan40g_hw* hw, auto, lan40g_aq_element* e) {
       e->result[0] = e->result[1] = e->result[2] = k16;
       (void)lan40g_aq_get_element_parameters(hw, e);
       return std::vector<std::uint64_t>{e->element_id, e->result[0], e->result[1], e->result[2]};
     },
     {W16(16), W16(18), W16(20), W16(22)}, {9, k16, k16, k16}},
    {"0220", 0x0220,
     [](lan40g_hw* hw, auto, auto) {
       std::uint16_t out = k16;
       (void)lan40g_aq_cmd_0220(hw, 1, 2, 3, &out);
       return std::vector<std::uint64_t>{out};
     },
     {W16(16)}, {k16}},
    {"0230", 0x0230,
     [](lan40g_hw* hw, auto, auto) {
       std::uint16_t out = k16;
       (void)lan40g_aq_cmd_0230(hw, 1, 2, 3, false, &out, nullptr);
       return std::vector<std::uint64_t>{out};
     },
     {W16(24)}, {k16}},
    {"0232", 0x0232,
     [](lan40g_hw* hw, auto, auto) {
       std::uint16_t a = k16, b = k16, c = k16, d = k16;
       bool flag = true;
       (void)lan40g_aq_cmd_0232(hw, 1, &a, &b, &c, &d, &flag, nullptr);
       return std::vector<std::uint64_t>{a, b, c, d, flag};
     },
     {W16(18), W16(22), W16(24), W16(26), (W16(20) & 1u) != 0}, {k16, k16, k16, k16, true}},
    {"0255", 0x0255,
     [](lan40g_hw* hw, auto, auto) {
       std::uint16_t a = k16, b = k16;
       (void)lan40g_aq_cmd_0255(hw, 1, 2, false, 0, &a, &b, nullptr);
       return std::vector<std::uint64_t>{a, b};
     },
     {W16(28), W16(30)}, {k16, k16}},
    {"0257", 0x0257,
     [](lan40g_hw* hw, std::uint8_t* buffer, auto) {
       std::uint16_t a = k16, b = k16;
       (void)lan40g_aq_cmd_0257(hw, 1, 2, buffer, 1, &a, &b, nullptr);
       return std::vector<std::uint64_t>{a, b};
     },
     {W16(20), W16(22)}, {k16, k16}},
    {"0258", 0x0258,
     [](lan40g_hw* hw, auto, auto) {
       std::uint16_t a = k16, b = k16;
       (void)lan40g_aq_cmd_0258(hw, 1, 2, &a, &b, nullptr);
       return std::vector<std::uint64_t>{a, b};
     },
     {W16(20), W16(22)}, {k16, k16}},
    {"025A", 0x025A,
     [](lan40g_hw* hw, auto, auto) {
       std::uint16_t out[4] = {k16, k16, k16, k16};
       (void)lan40g_aq_cmd_025a(hw, true, nullptr, 1, 2, 3, 4, out, nullptr);
       return std::vector<std::uint64_t>(out, out + 4);
     },
     {W16(16), W16(18), W16(20), W16(22)}, {k16, k16, k16, k16}},
    {"0301", 0x0301,
     [](lan40g_hw* hw, auto, auto) {
       std::uint8_t out = k8;
       (void)lan40g_aq_cmd_0301(hw, 1, false, &out, nullptr);
       return std::vector<std::uint64_t>{out};
     },
     {B(16)}, {k8}},
    {"0500: written whatever the status", 0x0500,
     [](lan40g_hw* hw, auto, auto) {
       std::uint8_t a = k8, b = k8;
       (void)lan40g_aq_cmd_0500(hw, &a, &b, nullptr);
       return std::vector<std::uint64_t>{a, b};
     },
     {B(16) & 0x0Fu, B(17) & 0x3Fu}, {B(16) & 0x0Fu, B(17) & 0x3Fu}},
    {"0614 read: 48 bits", 0x0614,
     [](lan40g_hw* hw, auto, auto) {
       std::uint64_t out = k64;
       (void)lan40g_aq_read_0614(hw, &out, nullptr);
       return std::vector<std::uint64_t>{out};
     },
     {std::uint64_t{W16(20)} << 32 | W32(16)}, {k64}},
    {"alternate RAM read, both addresses", 0x0902,
     [](lan40g_hw* hw, auto, auto) {
       std::uint32_t a = k32, b = k32;
       (void)lan40g_aq_read_alt_ram(hw, 1, &a, 2, &b);
       return std::vector<std::uint64_t>{a, b};
     },
     {W32(20), W32(28)}, {k32, k32}},
    {"alternate RAM read, one address", 0x0902,
     [](lan40g_hw* hw, auto, auto) {
       std::uint32_t a = k32, b = k32;
       (void)lan40g_aq_read_alt_ram(hw, 1, &a, LAN40G_NO_SECOND_ADDRESS, &b);
       return std::vector<std::uint64_t>{a, b};
     },
     {W32(20), k32}, {k32, k32}},
    {"0A00", 0x0A00,
     [](lan40g_hw* hw, std::uint8_t* buffer, auto) {
       std::uint16_t a = k16, b = k16;
       (void)lan40g_aq_cmd_0a00(hw, 0, 0, buffer, 16, &a, &b, nullptr);
       return std::vector<std::uint64_t>{a, b};
     },
     {W16(18), W16(20)}, {k16, k16}},
    {"0A03: the length written", 0x0A03,
     [](lan40g_hw* hw, std::uint8_t* buffer, auto) {
       std::uint16_t written = k16;
       (void)lan40g_aq_cmd_0a03(hw, 0, 1, 2, 3, buffer, 16, &written, nullptr);
       return std::vector<std::uint64_t>{written};
     },
     {kWrittenLength}, {k16}},
    {"FF03", 0xFF03,
     [](lan40g_hw* hw, auto, auto) {
       std::uint64_t out = k64;
       (void)lan40g_aq_cmd_ff03(hw, 1, &out, nullptr);
       return std::vector<std::uint64_t>{out};
     },
     {std::uint64_t{W32(24)} << 32 | W32(28)}, {k64}},
    {"FF07", 0xFF07,
     [](lan40g_hw* hw, auto, auto) {
       std::uint32_t out = k32;
       (void)lan40g_aq_cmd_ff07(hw, 1, 2, 3, &out, nullptr);
       return std::vector<std::uint64_t>{out};
     },
     {W32(20)}, {k32}},
    {"FF08", 0xFF08,
     [](lan40g_hw* hw, std::uint8_t* buffer, auto) {
       std::uint16_t written = k16, word = k16;
       std::uint8_t byte = k8;
       (void)lan40g_aq_cmd_ff08(hw, 1, 2, 3, buffer, 16, &written, &byte, &word, nullptr);
       return std::vector<std::uint64_t>{written, byte, word};
     },
     {kWrittenLength, B(17), W16(20)}, {k16, k8, k16}},
};

TEST_F(Lan40gCommands, ResultsComeOutOfTheWriteBackAndOnlyOnSuccessUnlessSaidOtherwise) {
  for (const std::uint16_t retval : {std::uint16_t{0}, std::uint16_t{5}}) {
    for (const ResultRow& row : kResults) {
      SCOPED_TRACE(std::string(row.name) + (retval == 0 ? ", answered" : ", refused"));
      AnswerWithPattern({row.opcode}, retval);
      lan40g_aq_element element = Element();
      EXPECT_EQ(row.call(hw(), buffer_.data(), &element), retval == 0 ? row.on_success : row.on_failure);
    }
  }
}

TEST_F(Lan40gCommands, A0802PutsItsTwoWordsInTheCookie) {
  AnswerWithPattern({0x0802}, 0);
  ASSERT_EQ(lan40g_aq_cmd_0802(hw(), 1, 0xAABBCCDD, 0x11223344, nullptr, 0, nullptr), LAN40G_SUCCESS);
  EXPECT_EQ(Hex(received_.data() + 8, 8), "DDCCBBAA 44332211");
}

TEST_F(Lan40gCommands, AResourceHeldElsewhereStillTellsForHowLong) {
  AnswerWithPattern({LAN40G_AQC_REQUEST_RESOURCE}, LAN40G_AQ_RC_EBUSY);
  std::uint64_t time = k64;
  EXPECT_EQ(lan40g_aq_request_resource(hw(), 1, 1, 0, &time, nullptr), LAN40G_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(time, W32(20));
}

// ---- refused before anything is sent ----

struct RefusalRow {
  const char* name;
  std::function<std::int32_t(lan40g_hw*, std::uint8_t* buffer)> call;
  std::int32_t status;
};

const RefusalRow kRefusals[] = {
    {"0002 without a record", [](lan40g_hw* hw, auto) { return lan40g_aq_cmd_0002(hw, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"capability list type 0x000C", [](lan40g_hw* hw, std::uint8_t* b) { return lan40g_aq_discover_capabilities(hw, b, 64, nullptr, 0x000C, nullptr); }, LAN40G_ERR_PARAM},
    {"MAC address without one", [](lan40g_hw* hw, auto) { return lan40g_aq_access_mac_address(hw, false, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"0201 first 0", [](lan40g_hw* hw, auto) { std::uint16_t out; return lan40g_aq_cmd_0201(hw, 0, 1, &out, nullptr); }, LAN40G_ERR_PARAM},
    {"0201 no output", [](lan40g_hw* hw, auto) { return lan40g_aq_cmd_0201(hw, 1, 1, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"0202 first 0", [](lan40g_hw* hw, auto) { return lan40g_aq_cmd_0202(hw, 0, 1, 1, nullptr); }, LAN40G_ERR_PARAM},
    {"0210 without a record", [](lan40g_hw* hw, auto) { return lan40g_aq_cmd_0210(hw, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"element parameters without a record", [](lan40g_hw* hw, auto) { return lan40g_aq_get_element_parameters(hw, nullptr); }, LAN40G_ERR_PARAM},
    {"0220 third 0", [](lan40g_hw* hw, auto) { return lan40g_aq_cmd_0220(hw, 1, 1, 0, nullptr); }, LAN40G_ERR_PARAM},
    {"0230 only A 0", [](lan40g_hw* hw, auto) { return lan40g_aq_cmd_0230(hw, 0, 1, 0, false, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"0230 only B 0", [](lan40g_hw* hw, auto) { return lan40g_aq_cmd_0230(hw, 1, 0, 0, false, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"0232 value 0", [](lan40g_hw* hw, auto) { return lan40g_aq_cmd_0232(hw, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"0243 value 0", [](lan40g_hw* hw, auto) { return lan40g_aq_cmd_0243(hw, 0, nullptr); }, LAN40G_ERR_PARAM},
    {"add MAC/VLAN count 0", [](lan40g_hw* hw, std::uint8_t* b) { return lan40g_aq_add_macvlan(hw, 1, reinterpret_cast<lan40g_aq_macvlan_entry*>(b), 0, nullptr); }, LAN40G_ERR_PARAM},
    {"remove MAC/VLAN without a list", [](lan40g_hw* hw, auto) { return lan40g_aq_remove_macvlan(hw, 1, nullptr, 1, nullptr); }, LAN40G_ERR_PARAM},
    {"add VLAN count 0", [](lan40g_hw* hw, std::uint8_t* b) { return lan40g_aq_add_vlan(hw, 1, b, 0, nullptr); }, LAN40G_ERR_PARAM},
    {"remove VLAN without a list", [](lan40g_hw* hw, auto) { return lan40g_aq_remove_vlan(hw, 1, nullptr, 1, nullptr); }, LAN40G_ERR_PARAM},
    {"0255 first 0", [](lan40g_hw* hw, auto) { return lan40g_aq_cmd_0255(hw, 0, 1, false, 0, nullptr, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"0256 first 0", [](lan40g_hw* hw, auto) { return lan40g_aq_cmd_0256(hw, 0, 1, nullptr, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"0257 first 0", [](lan40g_hw* hw, std::uint8_t* b) { return lan40g_aq_cmd_0257(hw, 0, 1, b, 1, nullptr, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"0257 without a buffer", [](lan40g_hw* hw, auto) { return lan40g_aq_cmd_0257(hw, 1, 1, nullptr, 1, nullptr, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"0257 count 0", [](lan40g_hw* hw, std::uint8_t* b) { return lan40g_aq_cmd_0257(hw, 1, 1, b, 0, nullptr, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"0258 first 0", [](lan40g_hw* hw, auto) { return lan40g_aq_cmd_0258(hw, 0, 1, nullptr, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"0259 first 0", [](lan40g_hw* hw, auto) { return lan40g_aq_cmd_0259(hw, 0, 1, 1, nullptr, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"025A third 0", [](lan40g_hw* hw, auto) { return lan40g_aq_cmd_025a(hw, true, nullptr, 1, 1, 0, 1, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"table opcode 0x0409", [](lan40g_hw* hw, std::uint8_t* b) { return lan40g_aq_send_table(hw, 0x0409, b, 16, 0, nullptr); }, LAN40G_ERR_PARAM},
    {"PHY abilities without a buffer", [](lan40g_hw* hw, auto) { return lan40g_aq_get_phy_abilities(hw, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"PHY configuration without a record", [](lan40g_hw* hw, auto) { return lan40g_aq_set_phy_config(hw, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"0603 A 0", [](lan40g_hw* hw, auto) { return lan40g_aq_cmd_0603(hw, 0, true, 1, nullptr); }, LAN40G_ERR_PARAM},
    {"NVM read at offset 0x1000000", [](lan40g_hw* hw, std::uint8_t* b) { return lan40g_aq_read_nvm(hw, 0, 0x1000000, 2, b, true, nullptr); }, LAN40G_ERR_PARAM},
    {"NVM erase at offset 0x1000000", [](lan40g_hw* hw, auto) { return lan40g_aq_erase_nvm(hw, 0, 0x1000000, 2, true, nullptr); }, LAN40G_ERR_PARAM},
    {"NVM update at offset 0x1000000", [](lan40g_hw* hw, std::uint8_t* b) { return lan40g_aq_update_nvm(hw, 0, 0x1000000, 2, b, true, nullptr); }, LAN40G_ERR_PARAM},
    {"NVM erase of 4097 bytes: the length is the send's size", [](lan40g_hw* hw, auto) { return lan40g_aq_erase_nvm(hw, 0, 0, 4097, true, nullptr); }, LAN40G_ERR_INVALID_SIZE},
    {"alternate RAM block write without a buffer", [](lan40g_hw* hw, auto) { return lan40g_aq_write_alt_ram_buffer(hw, 0, 1, nullptr); }, LAN40G_ERR_PARAM},
    {"alternate RAM read without an output", [](lan40g_hw* hw, auto) { return lan40g_aq_read_alt_ram(hw, 0, nullptr, 0, nullptr); }, LAN40G_ERR_PARAM},
    {"alternate RAM block read without a buffer", [](lan40g_hw* hw, auto) { return lan40g_aq_read_alt_ram_buffer(hw, 0, 1, nullptr); }, LAN40G_ERR_PARAM},
    {"0A00 size 0", [](lan40g_hw* hw, std::uint8_t* b) { return lan40g_aq_cmd_0a00(hw, 0, 0, b, 0, nullptr, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"0A00 without a buffer", [](lan40g_hw* hw, auto) { return lan40g_aq_cmd_0a00(hw, 0, 0, nullptr, 16, nullptr, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"0A02 value 0", [](lan40g_hw* hw, std::uint8_t* b) { return lan40g_aq_cmd_0a02(hw, 0, 0, b, 16, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"0A02 size 0", [](lan40g_hw* hw, std::uint8_t* b) { return lan40g_aq_cmd_0a02(hw, 0, 1, b, 0, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"0A03 second 0", [](lan40g_hw* hw, std::uint8_t* b) { return lan40g_aq_cmd_0a03(hw, 0, 1, 0, 1, b, 16, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"0A03 without a buffer", [](lan40g_hw* hw, auto) { return lan40g_aq_cmd_0a03(hw, 0, 1, 1, 1, nullptr, 16, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"0A04 size 0", [](lan40g_hw* hw, std::uint8_t* b) { return lan40g_aq_cmd_0a04(hw, 0, 0, b, 0, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"FF03 without an output", [](lan40g_hw* hw, auto) { return lan40g_aq_cmd_ff03(hw, 0, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    {"FF08 size 0", [](lan40g_hw* hw, std::uint8_t* b) { return lan40g_aq_cmd_ff08(hw, 0, 0, 0, b, 0, nullptr, nullptr, nullptr, nullptr); }, LAN40G_ERR_PARAM},
    // Entry counts whose bytes the send's 16-bit length cannot carry: cut
    // to their low bits they would send a count with a buffer far shorter.
    {"4096 MAC/VLAN entries", [](lan40g_hw* hw, std::uint8_t* b) { return lan40g_aq_add_macvlan(hw, 1, reinterpret_cast<lan40g_aq_macvlan_entry*>(b), 4096, nullptr); }, LAN40G_ERR_INVALID_SIZE},
    {"16384 alternate RAM dwords", [](lan40g_hw* hw, std::uint8_t* b) { return lan40g_aq_write_alt_ram_buffer(hw, 0, 16384, b); }, LAN40G_ERR_INVALID_SIZE},
    {"0x40000001 alternate RAM dwords", [](lan40g_hw* hw, std::uint8_t* b) { return lan40g_aq_read_alt_ram_buffer(hw, 0, 0x40000001, b); }, LAN40G_ERR_INVALID_SIZE},
    {"8192 FF06 entries", [](lan40g_hw* hw, std::uint8_t* b) { return lan40g_aq_cmd_ff06(hw, b, 8192, nullptr); }, LAN40G_ERR_INVALID_SIZE},
};

TEST_F(Lan40gCommands, BadArgumentsAreRefusedBeforeAnythingIsSent) {
  for (const RefusalRow& row : kRefusals) {
    SCOPED_TRACE(row.name);
    const std::uint64_t before = Commands();
    const std::uint16_t next = hw()->asq.next_to_use;
    EXPECT_EQ(row.call(hw(), buffer_.data()), row.status);
    EXPECT_EQ(Commands(), before);
    EXPECT_EQ(hw()->asq.next_to_use, next);
  }
}

// ---- capabilities ----

sim::Lan40gCapability Cap(std::uint16_t id, std::uint32_t number, std::uint32_t logical = 0,
                          std::uint32_t physical = 0) {
  return {.id = id, .number = number, .logical = logical, .physical = physical};
}

TEST_F(Lan40gCommands, TheFunctionListFillsTheFunctionRecordAndTheDeviceListTheDevices) {
  SetRegister(0x1C0AC0, 0x10000);  // the 0x0040 table size is the element's
  firmware().function_caps = {
      Cap(0x0001, 11), Cap(0x0002, 12), Cap(0x0003, 13), Cap(0x0004, 14), Cap(0x0005, 15),
      Cap(0x0012, 1), Cap(0x0014, 1), Cap(0x0015, 1), Cap(0x0016, 1), Cap(0x0018, 1, 0x181, 0x182),
      Cap(0x0021, 1), Cap(0x00F1, 1), Cap(0x00F2, 1), Cap(0x0046, 1), Cap(0x0051, 1),
      Cap(0x0045, 7, 0x451), Cap(0x0040, 256, 0x401), Cap(0x0061, 1, 0, 29), Cap(0x0062, 1, 0, 3),
      Cap(0x0013, 2, 0x131), Cap(0x0017, 17), Cap(0x0041, 64, 0, 8), Cap(0x0042, 32, 0, 16),
      Cap(0x0043, 43), Cap(0x0044, 44), Cap(0x0063, 1, 0x631, 2), Cap(0x7777, 1, 1, 1),
  };
  firmware().device_caps = {Cap(0x0001, 99)};
  std::vector<std::uint8_t> list(1536);
  std::uint16_t required = 0;
  ASSERT_EQ(lan40g_aq_discover_capabilities(hw(), list.data(), 1536, &required, 0x000A, nullptr), LAN40G_SUCCESS);
  EXPECT_EQ(required, 27 * 32);
  const lan40g_capabilities& f = hw()->func_caps;
  EXPECT_EQ((std::vector<std::uint32_t>{f.value_01, f.value_02, f.value_03, f.value_04, f.value_05}),
            (std::vector<std::uint32_t>{11, 12, 13, 14, 15}));
  EXPECT_EQ((std::vector<int>{f.flag_12, f.flag_14, f.flag_15, f.flag_16, f.flag_18, f.flag_21, f.flag_f1,
                              f.flag_f2, f.flag_46, f.flag_51}),
            std::vector<int>(10, 1));
  EXPECT_EQ(f.value_18_logical, 0x181u);
  EXPECT_EQ(f.value_18_physical, 0x182u);
  EXPECT_EQ(f.present_45, 1);
  EXPECT_EQ(f.value_45_number, 7u);
  EXPECT_EQ(f.value_45_logical, 0x451u);
  EXPECT_EQ(f.present_40, 1);
  EXPECT_EQ(f.table_size_40, 256u);
  EXPECT_EQ(f.value_40_logical, 0x401u);
  EXPECT_EQ(f.led_pins[29], 1);
  EXPECT_EQ(f.sdp_pins[3], 1);
  EXPECT_EQ(f.value_13_number, 2u);
  EXPECT_EQ(f.value_13_logical, 0x131u);
  EXPECT_EQ(f.value_17, 17u);
  EXPECT_EQ(f.rx_queue_count, 64u);
  EXPECT_EQ(f.tx_queue_count, 32u);
  EXPECT_EQ(f.queue_base, 16u);  // 0x0042 came last
  EXPECT_EQ(f.value_43, 43u);
  EXPECT_EQ(f.value_44, 44u);
  EXPECT_EQ(f.mdio_port, 2u);
  EXPECT_EQ(f.value_63_logical, 0x631u);
  EXPECT_EQ(f.record_version, 5u);
  EXPECT_EQ(hw()->dev_caps.record_version, 0u);

  ASSERT_EQ(lan40g_aq_discover_capabilities(hw(), list.data(), 1536, nullptr, 0x000B, nullptr), LAN40G_SUCCESS);
  EXPECT_EQ(hw()->dev_caps.value_01, 99u);
  EXPECT_EQ(hw()->dev_caps.record_version, 5u);
  EXPECT_EQ(hw()->func_caps.value_01, 11u);
}

// A second list over a filled record: each row is an element and what it
// leaves of the record.
TEST_F(Lan40gCommands, ElementsUpdateOnlyWhatTheyMayAndKeepTheRest) {
  struct Row {
    const char* name;
    std::vector<sim::Lan40gCapability> list;
    std::uint32_t filter_control;
    std::function<void(const lan40g_capabilities&)> check;
  };
  const Row rows[] = {
      {"LED pin 31 changes no pin", {Cap(0x0061, 1, 0, 31)}, 0,
       [](const lan40g_capabilities& c) {
         EXPECT_EQ(std::count(std::begin(c.led_pins), std::end(c.led_pins), 1), 1);
         EXPECT_EQ(c.led_pins[4], 1);
       }},
      {"0x0018 number 0 keeps its flag and values", {Cap(0x0018, 0, 0x55, 0x66)}, 0,
       [](const lan40g_capabilities& c) {
         EXPECT_EQ(c.flag_18, 1);
         EXPECT_EQ(c.value_18_logical, 0x181u);
         EXPECT_EQ(c.value_18_physical, 0x182u);
       }},
      {"0x0045 number 0 still marks it present", {Cap(0x0045, 0, 0x77)}, 0,
       [](const lan40g_capabilities& c) {
         EXPECT_EQ(c.present_45, 1);
         EXPECT_EQ(c.value_45_number, 0u);
         EXPECT_EQ(c.value_45_logical, 0x77u);
       }},
      {"0x0040 without the filter-control bit: 128", {Cap(0x0040, 512, 1)}, 0,
       [](const lan40g_capabilities& c) { EXPECT_EQ(c.table_size_40, 128u); }},
      {"0x0040 with bit 16: the number", {Cap(0x0040, 512, 1)}, 0x10000,
       [](const lan40g_capabilities& c) { EXPECT_EQ(c.table_size_40, 512u); }},
      {"0x0063 number 2 keeps the MDIO port", {Cap(0x0063, 2, 9, 3)}, 0,
       [](const lan40g_capabilities& c) { EXPECT_EQ(c.mdio_port, 1u); }},
      {"a later element of the same ID wins", {Cap(0x0041, 8, 0, 1), Cap(0x0041, 9, 0, 2)}, 0,
       [](const lan40g_capabilities& c) {
         EXPECT_EQ(c.rx_queue_count, 9u);
         EXPECT_EQ(c.queue_base, 2u);
       }},
      {"unknown IDs are passed over", {Cap(0x0006, 5), Cap(0x0100, 5)}, 0,
       [](const lan40g_capabilities& c) { EXPECT_EQ(c.value_05, 15u); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    lan40g_capabilities& f = hw()->func_caps;
    f = {};
    f.flag_18 = 1;
    f.value_18_logical = 0x181;
    f.value_18_physical = 0x182;
    f.led_pins[4] = 1;
    f.mdio_port = 1;
    f.value_05 = 15;
    SetRegister(0x1C0AC0, row.filter_control);
    firmware().function_caps = row.list;
    std::vector<std::uint8_t> list(512);
    ASSERT_EQ(lan40g_aq_discover_capabilities(hw(), list.data(), 512, nullptr, 0x000A, nullptr), LAN40G_SUCCESS);
    row.check(f);
    EXPECT_EQ(f.record_version, 5u);
  }
}

TEST_F(Lan40gCommands, AListLongerThanTheBufferFailsWithTheLengthItNeedsAndLeavesTheRecord) {
  firmware().function_caps = std::vector<sim::Lan40gCapability>(60, Cap(0x0001, 3));
  std::vector<std::uint8_t> list(1536);
  std::uint16_t required = 0;
  EXPECT_EQ(lan40g_aq_discover_capabilities(hw(), list.data(), 1536, &required, 0x000A, nullptr),
            LAN40G_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(required, 60 * 32);
  EXPECT_EQ(hw()->func_caps.value_01, 0u);
  EXPECT_EQ(hw()->func_caps.record_version, 0u);

  list.resize(required);
  EXPECT_EQ(lan40g_aq_discover_capabilities(hw(), list.data(), required, &required, 0x000A, nullptr), LAN40G_SUCCESS);
  EXPECT_EQ(hw()->func_caps.value_01, 3u);
}

// The element count is the firmware's word: a count beyond the buffer reads
// no further than the buffer (an exact-size block, so a read past it is caught).
TEST_F(Lan40gCommands, ALyingElementCountIsBoundedByTheBuffer) {
  firmware().function_caps = {Cap(0x0001, 1), Cap(0x0002, 2)};
  firmware().caps_count = 1000;
  std::vector<std::uint8_t> list(64);
  ASSERT_EQ(lan40g_aq_discover_capabilities(hw(), list.data(), 64, nullptr, 0x000A, nullptr), LAN40G_SUCCESS);
  EXPECT_EQ(hw()->func_caps.value_02, 2u);

  // Straight to the parser: two and a half elements' bytes, a count of 3.
  std::vector<std::uint8_t> bytes(80, 0);
  bytes[64] = 0x05;  // an element cut short (ID 0x0005, number 9): never read
  bytes[68] = 9;
  lan40g_parse_capabilities(hw(), bytes.data(), static_cast<std::uint32_t>(bytes.size()), 3, 0x000A);
  EXPECT_EQ(hw()->func_caps.value_05, 0u);
  EXPECT_EQ(hw()->func_caps.record_version, 5u);
}

}  // namespace
}  // namespace lan40g_test
