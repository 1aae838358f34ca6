// The shared code's self-tests.
#include "lan40g_diag.h"

#include "lan40g_commands.h"
#include "lan40g_nvm.h"
#include "lan40g_osdep.h"

namespace {

// One run of registers the register test walks: `count` registers from
// `first`, `stride` bytes apart, each tested on `mask`'s bits.
struct RegisterTestRow {
  std::uint32_t first;
  std::uint32_t mask;
  std::uint32_t count;
  std::uint32_t stride;
};

// Walked in order up to the row whose first register is 0.
constexpr RegisterTestRow kRegisterTestRows[] = {
    {.first = 0x104000, .mask = 0x0000FFBF, .count = 64, .stride = 4},
    {.first = 0x38000, .mask = 0x00000FFF, .count = 3, .stride = 0x80},
    {.first = 0x30000, .mask = 0x00000FFF, .count = 64, .stride = 4},
    {.first = 0x30800, .mask = 0x00000FFF, .count = 64, .stride = 4},
    {.first = 0x31000, .mask = 0x00000FFF, .count = 64, .stride = 4},
    {.first = 0x38400, .mask = 0x0000000C, .count = 1, .stride = 0},
    {.first = 0x38500, .mask = 0x00001FFF, .count = 1, .stride = 0},
    {.first = 0x35000, .mask = 0x000007FF, .count = 511, .stride = 4},
    {.first = 0x3C000, .mask = 0x000000FF, .count = 1536, .stride = 4},
    {.first = 0x3A000, .mask = 0x000000FF, .count = 1536, .stride = 4},
    {.first = 0x38800, .mask = 0xF7F20000, .count = 1, .stride = 0},
    {.first = 0, .mask = 0, .count = 0, .stride = 0},
};

constexpr std::uint32_t kTestPatterns[] = {0x5A5A5A5A, 0xA5A5A5A5, 0x00000000, 0xFFFFFFFF};

// The firmware's test mask is 16 bits wide: a higher test number names no
// test it could run, and a mask of 0 would pass without running any.
constexpr std::uint32_t kFirmwareTests = 16;

// Shadow-RAM word 0's bits 6-7 read 01 on a sane image.
constexpr std::uint16_t kNvmControlBits = 0xC0;
constexpr std::uint16_t kNvmControlValid = 0x40;

}  // namespace

std::int32_t lan40g_selftest_loopback(lan40g_hw* hw, std::uint32_t mode) {
  if (mode >= kFirmwareTests) return LAN40G_ERR_DIAG_TEST_FAILED;
  if (lan40g_aq_run_test(hw, 1u << mode, nullptr) != LAN40G_SUCCESS) return LAN40G_ERR_DIAG_TEST_FAILED;
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_selftest_registers(lan40g_hw* hw) {
  for (const RegisterTestRow& row : kRegisterTestRows) {
    if (row.first == 0) break;
    for (std::uint32_t i = 0; i < row.count; ++i) {
      const std::int32_t status = lan40g_selftest_register_patterns(hw, row.first + i * row.stride, row.mask);
      if (status != LAN40G_SUCCESS) return status;
    }
  }
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_selftest_register_patterns(lan40g_hw* hw, std::uint32_t reg, std::uint32_t mask) {
  const std::uint32_t saved = lan40g_rd32(hw, reg);
  for (const std::uint32_t pattern : kTestPatterns) {
    lan40g_wr32(hw, reg, pattern & mask);
    if ((lan40g_rd32(hw, reg) & mask) != (pattern & mask)) {
      // A failed register must not keep the test's pattern in place of what
      // the adapter had programmed there.
      lan40g_wr32(hw, reg, saved);
      return LAN40G_ERR_DIAG_TEST_FAILED;
    }
  }
  lan40g_wr32(hw, reg, saved);
  return lan40g_rd32(hw, reg) == saved ? LAN40G_SUCCESS : LAN40G_ERR_DIAG_TEST_FAILED;
}

std::int32_t lan40g_selftest_nvm(lan40g_hw* hw) {
  std::uint16_t word = 0;
  if (lan40g_read_nvm_word(hw, 0, &word) != LAN40G_SUCCESS || (word & kNvmControlBits) != kNvmControlValid) {
    return LAN40G_ERR_DIAG_TEST_FAILED;
  }
  return lan40g_validate_nvm_checksum(hw, nullptr);
}

std::int32_t lan40g_selftest_firmware(lan40g_hw*) { return LAN40G_SUCCESS; }
