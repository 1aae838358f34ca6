// The mailbox between the parent function and its virtual functions: the
// dispatchers the rest of the library calls (size limits, polling, posted
// read and write, all through the mailbox table) and the two ends that fill
// the table.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

// ---- registers ------------------------------------------------------------------
// The parent's view of VF n.
constexpr std::uint32_t LAN10G_PFMAILBOX(std::uint32_t vf) { return 0x04B00 + 4 * vf; }
constexpr std::uint32_t LAN10G_PFMBMEM(std::uint32_t vf) { return 0x13000 + 64 * vf; }
// Bit n mod 16: VF n sent; bit 16 + n mod 16: VF n acknowledged.
constexpr std::uint32_t LAN10G_PFMBICR(std::uint32_t index) { return 0x00710 + 4 * index; }
// Bit n mod 32: VF n went through a function-level reset; cleared here on every type.
constexpr std::uint32_t LAN10G_VFLRE_CLEAR(std::uint32_t index) { return 0x00700 + 4 * index; }
// velnik shows the reset events elsewhere than where they are cleared.
constexpr std::uint32_t LAN10G_VFLRE_VELNIK_LOW = 0x00600;   // VFs 0-31
constexpr std::uint32_t LAN10G_VFLRE_VELNIK_HIGH = 0x001C0;  // VFs 32-63

constexpr std::uint32_t LAN10G_PFMAILBOX_STS = 0x01;  // message to the VF
constexpr std::uint32_t LAN10G_PFMAILBOX_ACK = 0x02;  // acknowledgement to the VF
constexpr std::uint32_t LAN10G_PFMAILBOX_PFU = 0x08;  // the parent owns the buffer

// The VF's own view.
constexpr std::uint32_t LAN10G_VFMAILBOX = 0x002FC;
constexpr std::uint32_t LAN10G_VFMBMEM = 0x00200;

constexpr std::uint32_t LAN10G_VFMAILBOX_REQ = 0x01;    // message to the parent
constexpr std::uint32_t LAN10G_VFMAILBOX_ACK = 0x02;    // acknowledgement to the parent
constexpr std::uint32_t LAN10G_VFMAILBOX_VFU = 0x04;    // the VF owns the buffer
constexpr std::uint32_t LAN10G_VFMAILBOX_PFSTS = 0x10;  // the parent sent a message
constexpr std::uint32_t LAN10G_VFMAILBOX_PFACK = 0x20;  // the parent acknowledged
constexpr std::uint32_t LAN10G_VFMAILBOX_RSTI = 0x40;   // the parent is resetting
constexpr std::uint32_t LAN10G_VFMAILBOX_RSTD = 0x80;   // the parent's reset is done
// Cleared by the read that shows them, so the context keeps them until tested.
constexpr std::uint32_t LAN10G_VFMAILBOX_R2C_BITS = 0xB0;

constexpr std::uint16_t LAN10G_VFMAILBOX_SIZE = 16;  // words per VF
constexpr std::uint16_t LAN10G_MAX_VFS = 64;

// ---- dispatchers ----------------------------------------------------------------
// Reads at most `mbx.capacity_words` words (a longer request is cut); -100
// without a read operation.
[[nodiscard]] std::int32_t lan10g_read_mbx(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words,
                                           std::uint16_t vf);
// A message longer than `mbx.capacity_words` is refused (-100) before
// anything moves; -100 without a write operation too.
[[nodiscard]] std::int32_t lan10g_write_mbx(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words,
                                            std::uint16_t vf);
// The table's checks; -100 when the slot is empty.
[[nodiscard]] std::int32_t lan10g_check_for_msg(lan10g_hw* hw, std::uint16_t vf);
[[nodiscard]] std::int32_t lan10g_check_for_ack(lan10g_hw* hw, std::uint16_t vf);
[[nodiscard]] std::int32_t lan10g_check_for_rst(lan10g_hw* hw, std::uint16_t vf);
// 0 once the other side has a message (or acknowledgement) for us; -100
// after `mbx.poll_limit` checks without one, at once when the limit is 0 or
// the check slot is empty.
[[nodiscard]] std::int32_t lan10g_poll_for_msg(lan10g_hw* hw, std::uint16_t vf);
[[nodiscard]] std::int32_t lan10g_poll_for_ack(lan10g_hw* hw, std::uint16_t vf);
// Waits for a message, then reads it; the buffer is untouched when none came.
[[nodiscard]] std::int32_t lan10g_read_posted_mbx(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words,
                                                  std::uint16_t vf);
// Writes a message, then waits for its acknowledgement; nothing is sent
// while `mbx.poll_limit` is 0.
[[nodiscard]] std::int32_t lan10g_write_posted_mbx(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words,
                                                   std::uint16_t vf);

// ---- the parent's end (the number is the VF's, 0-63) ------------------------------
// Every operation refuses a VF number of 64 or more (-100) without an access;
// a write longer than 16 words is refused, a read longer is cut to them.
// 0 when `mask` shows in cause register `index` (the bits are then cleared), else -100.
[[nodiscard]] std::int32_t lan10g_check_pf_mailbox_bit(lan10g_hw* hw, std::uint32_t mask, std::uint32_t index);
[[nodiscard]] std::int32_t lan10g_check_for_msg_pf(lan10g_hw* hw, std::uint16_t vf);
[[nodiscard]] std::int32_t lan10g_check_for_ack_pf(lan10g_hw* hw, std::uint16_t vf);
// Nothing is ever pending on a MAC type without virtual functions.
[[nodiscard]] std::int32_t lan10g_check_for_rst_pf(lan10g_hw* hw, std::uint16_t vf);
[[nodiscard]] std::int32_t lan10g_obtain_mbx_lock_pf(lan10g_hw* hw, std::uint16_t vf);
[[nodiscard]] std::int32_t lan10g_write_mbx_pf(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words,
                                               std::uint16_t vf);
[[nodiscard]] std::int32_t lan10g_read_mbx_pf(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words,
                                              std::uint16_t vf);
// Fills the table for velnik, tessal and orvik; other types keep theirs.
void lan10g_init_mbx_params_pf(lan10g_hw* hw);

// ---- the VF's end (the number is ignored) ------------------------------------------
// The control register ORed with the indications earlier reads kept; this
// read's own indications are kept too.
std::uint32_t lan10g_read_vf_mailbox_status(lan10g_hw* hw);
// 0 when any bit of `mask` shows (those bits are then consumed), else -100.
[[nodiscard]] std::int32_t lan10g_check_vf_mailbox_bit(lan10g_hw* hw, std::uint32_t mask);
[[nodiscard]] std::int32_t lan10g_check_for_msg_vf(lan10g_hw* hw, std::uint16_t vf);
[[nodiscard]] std::int32_t lan10g_check_for_ack_vf(lan10g_hw* hw, std::uint16_t vf);
[[nodiscard]] std::int32_t lan10g_check_for_rst_vf(lan10g_hw* hw, std::uint16_t vf);
[[nodiscard]] std::int32_t lan10g_obtain_mbx_lock_vf(lan10g_hw* hw);
[[nodiscard]] std::int32_t lan10g_write_mbx_vf(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words,
                                               std::uint16_t vf);
[[nodiscard]] std::int32_t lan10g_read_mbx_vf(lan10g_hw* hw, std::uint32_t* message, std::uint16_t words,
                                              std::uint16_t vf);
void lan10g_init_mbx_params_vf(lan10g_hw* hw);

// Only the two posted operations.
void lan10g_init_mbx_ops_generic(lan10g_hw* hw);
