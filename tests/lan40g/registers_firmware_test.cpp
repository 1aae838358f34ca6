// What the module asks of the firmware for library callers: the alternate
// RAM, dword by dword and in blocks the send queue's buffer carries, each
// failure naming its address; the firmware's version text; the adapter's
// MAC address.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/module5/lan40g_i_altram.h"
#include "registers_fixture.h"
#include "support/lan40g_names.h"
#include "support/statuses.h"

namespace lan40g_test {
namespace {

constexpr std::uint16_t kAltWrite = 0x0900;
constexpr std::uint16_t kAltWriteBuffer = 0x0901;
constexpr std::uint16_t kAltRead = 0x0902;
constexpr std::uint16_t kAltReadBuffer = 0x0903;
constexpr std::uint16_t kMacAddress = 0x0106;

// Dwords and blocks land in the firmware's alternate RAM and come back.
TEST_F(Lan40gRegisters, AlternateRamIsTheFirmwares) {
  Fit();
  Open();
  std::uint32_t size = 0;
  EXPECT_EQ(HwlGetAltRamSize(adapter_, &size), HWL_SUCCESS);
  EXPECT_EQ(size, 2048u);

  std::uint32_t value = 0;
  EXPECT_EQ(HwlWriteAltRam32(adapter_, 2047, 0xDEADBEEF), HWL_SUCCESS);
  EXPECT_EQ(nic_->firmware().alt_ram[2047], 0xDEADBEEFu);
  nic_->firmware().alt_ram[3] = 0x01020304;
  EXPECT_EQ(HwlReadAltRam32(adapter_, 3, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x01020304u);

  std::vector<std::uint32_t> block(1024);
  for (std::uint32_t i = 0; i < block.size(); ++i) block[i] = 0xA0000000 | i;
  EXPECT_EQ(HwlWriteAltRam(adapter_, 1000, 1024, block.data()), HWL_SUCCESS);
  EXPECT_EQ(nic_->firmware().alt_ram[1000], 0xA0000000u);
  EXPECT_EQ(nic_->firmware().alt_ram[2023], 0xA00003FFu);
  std::vector<std::uint32_t> back(1024, 0);
  EXPECT_EQ(HwlReadAltRam(adapter_, 1000, 1024, back.data()), HWL_SUCCESS);
  EXPECT_EQ(back, block);
}

// Each access the firmware refuses answers its failure and names the
// address under the alternate-RAM category; a block larger than the send
// queue's buffer is refused before anything is sent, whatever its size.
TEST_F(Lan40gRegisters, AlternateRamFailuresNameTheirAddress) {
  sim::AdminQueue& queue = OpenWatchingQueue();
  HwlSetDebugMask(0xFFFFFFFF);
  std::vector<std::uint32_t> block(2048, 0x55555555);
  const struct {
    const char* name;
    std::uint16_t refused;  // 0: the firmware refuses nothing
    HWL_STATUS (*access)(HwlAdapter*, std::uint32_t*);
    HWL_STATUS status;
    const char* trace;
  } kCases[] = {
      {"dword read", kAltRead, [](HwlAdapter* a, std::uint32_t*) {
         std::uint32_t value = 0;
         return HwlReadAltRam32(a, 0x1F, &value);
       },
       status::kAltramReadFailed, "_HwlLan40gReadAltRam32: read failed at address: 1f"},
      {"dword write", kAltWrite, [](HwlAdapter* a, std::uint32_t*) { return HwlWriteAltRam32(a, 0x1F, 1); },
       status::kAltramWriteFailed, "_HwlLan40gWriteAltRam32: write failed at address: 1f"},
      {"block read", kAltReadBuffer,
       [](HwlAdapter* a, std::uint32_t* b) { return HwlReadAltRam(a, 0x2A, 4, b); }, status::kAltramReadFailed,
       "_HwlLan40gReadAltRam: read failed at address: 2a"},
      {"block write", kAltWriteBuffer,
       [](HwlAdapter* a, std::uint32_t* b) { return HwlWriteAltRam(a, 0x2A, 4, b); }, status::kAltramWriteFailed,
       "_HwlLan40gWriteAltRam: write failed at address: 2a"},
      {"block read over the send buffer", 0,
       [](HwlAdapter* a, std::uint32_t* b) { return HwlReadAltRam(a, 0, 1025, b); }, status::kAltramReadFailed,
       "_HwlLan40gReadAltRam: read failed at address: 0"},
      {"block write over the send buffer", 0,
       [](HwlAdapter* a, std::uint32_t* b) { return HwlWriteAltRam(a, 0, 2048, b); }, status::kAltramWriteFailed,
       "_HwlLan40gWriteAltRam: write failed at address: 0"},
      {"block whose bytes overflow 16 bits", 0,
       [](HwlAdapter* a, std::uint32_t* b) { return _HwlLan40gReadAltRam(a, 0, 0x4001, b); },
       status::kAltramReadFailed, "_HwlLan40gReadAltRam: read failed at address: 0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Firmware().return_codes.clear();
    if (c.refused != 0) Firmware().return_codes[c.refused] = 0x0005;
    std::fill(block.begin(), block.end(), 0x55555555);
    EXPECT_EQ(c.access(adapter_, block.data()), c.status);
    const std::vector<std::uint16_t> sent = TakeOpcodes(queue);
    EXPECT_EQ(sent, c.refused != 0 ? std::vector<std::uint16_t>{c.refused} : std::vector<std::uint16_t>{});
    if (c.refused == 0) EXPECT_TRUE(std::ranges::all_of(block, [](std::uint32_t v) { return v == 0x55555555; }));
    const std::vector<std::string> trace = TakeTrace();
    EXPECT_TRUE(Traced(trace, std::string("00800000 ") + c.trace)) << ::testing::PrintToString(trace);
  }
}

// The text is the firmware's versions now, formatted inside the 32 bytes
// the slot's callers give; a refusal leaves an empty text.
TEST_F(Lan40gRegisters, TheFirmwareVersionTextIsTheFirmwaresAnswer) {
  Fit();
  Open();
  HwlSetDebugMask(0xFFFFFFFF);
  const struct {
    std::uint16_t versions[4];
    std::uint16_t refusal;
    HWL_STATUS status;
    const char* text;
  } kCases[] = {
      {{4, 1, 1, 0}, 0, HWL_SUCCESS, "FW:4.1 API:1.0"},
      {{65535, 65535, 65535, 65535}, 0, HWL_SUCCESS, "FW:65535.65535 API:65535.65535"},
      {{4, 1, 1, 0}, 0x0005, status::kAdminQueueCommandFailed, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    Firmware().fw_major = c.versions[0];
    Firmware().fw_minor = c.versions[1];
    Firmware().api_major = c.versions[2];
    Firmware().api_minor = c.versions[3];
    Firmware().return_codes.clear();
    if (c.refusal != 0) Firmware().return_codes[kGetVersion] = c.refusal;
    std::array<char, HWL_FIRMWARE_VERSION_TEXT_SIZE + 8> text;
    text.fill('x');
    EXPECT_EQ(HwlGetFirmwareVersion(adapter_, text.data()), c.status);
    EXPECT_STREQ(text.data(), c.text);
    EXPECT_TRUE(std::all_of(text.begin() + HWL_FIRMWARE_VERSION_TEXT_SIZE, text.end(), [](char ch) { return ch == 'x'; }));
    EXPECT_EQ(Traced(TakeTrace(), "Failed to fetch firmware version\n"), c.status != HWL_SUCCESS);
  }
}

// The address is the one the firmware reports; when it refuses, the
// caller's bytes stay as they were.
TEST_F(Lan40gRegisters, TheMacAddressIsTheFirmwares) {
  Fit();
  Open();
  std::array<std::uint8_t, 6> address{};
  EXPECT_EQ(HwlReadAdapterMacAddress(adapter_, address.data()), HWL_SUCCESS);
  EXPECT_EQ(address, Firmware().mac);
  Firmware().return_codes[kMacAddress] = 0x0005;
  address.fill(0xAB);
  EXPECT_EQ(HwlReadAdapterMacAddress(adapter_, address.data()), status::kHardwareFailure);
  EXPECT_EQ(address, (std::array<std::uint8_t, 6>{0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB}));
}

}  // namespace
}  // namespace lan40g_test
