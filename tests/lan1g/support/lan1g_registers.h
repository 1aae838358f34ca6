// The receive and transmit control registers, which the tests of several
// families read.
#pragma once

#include <cstdint>

namespace lan1g_test {

inline constexpr std::uint32_t kReceiveControl = 0x0100, kTransmitControl = 0x0400;

}  // namespace lan1g_test
