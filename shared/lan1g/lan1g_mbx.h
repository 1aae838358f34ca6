// The generic mailbox layer between physical and virtual functions: polling
// with a time-out and the posted read and write, all through the mailbox
// operation table.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// 0 once the other side has a message (or acknowledgement) for us; -15 when
// `timeout` rounds pass without one, and `timeout` is then cleared so later
// posted operations fail at once.
[[nodiscard]] std::int32_t lan1g_poll_for_msg(lan1g_hw* hw, std::uint16_t mbx_id);
[[nodiscard]] std::int32_t lan1g_poll_for_ack(lan1g_hw* hw, std::uint16_t mbx_id);

// Waits for a message, then reads it.
[[nodiscard]] std::int32_t lan1g_read_posted_mbx(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size,
                                                 std::uint16_t mbx_id);
// Writes a message, then waits for its acknowledgement.
[[nodiscard]] std::int32_t lan1g_write_posted_mbx(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size,
                                                  std::uint16_t mbx_id);
