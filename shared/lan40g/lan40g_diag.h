// The shared code's self-tests: a firmware loopback test, a register
// pattern test over a fixed table, an NVM sanity test and a firmware-alive
// test. Each answers 0 or LAN40G_ERR_DIAG_TEST_FAILED (or the status of a
// step it passes on).
#pragma once

#include <cstdint>

#include "lan40g_hw.h"

[[nodiscard]] std::int32_t lan40g_selftest_loopback(lan40g_hw* hw, std::uint32_t mode);
[[nodiscard]] std::int32_t lan40g_selftest_registers(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_selftest_register_patterns(lan40g_hw* hw, std::uint32_t reg, std::uint32_t mask);
[[nodiscard]] std::int32_t lan40g_selftest_nvm(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_selftest_firmware(lan40g_hw* hw);
