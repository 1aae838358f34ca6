// The shared code's self-tests: a firmware loopback test, a register
// pattern test over a fixed table, an NVM sanity test and a firmware-alive
// test. Each answers 0 or LAN40G_ERR_DIAG_TEST_FAILED (or the status of a
// step it passes on).
#pragma once

#include <cstdint>

#include "lan40g_hw.h"

// Runs the firmware's test `mode` (0-15; any other fails without a command).
[[nodiscard]] std::int32_t lan40g_selftest_loopback(lan40g_hw* hw, std::uint32_t mode);
// Every register of the table until the first that fails; a failed
// register gets back the value it held.
[[nodiscard]] std::int32_t lan40g_selftest_registers(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_selftest_register_patterns(lan40g_hw* hw, std::uint32_t reg, std::uint32_t mask);
[[nodiscard]] std::int32_t lan40g_selftest_nvm(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_selftest_firmware(lan40g_hw* hw);
