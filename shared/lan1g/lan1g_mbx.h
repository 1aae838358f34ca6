// The mailbox between physical and virtual functions: the generic layer
// (size limits, polling with a time-out, posted read and write, all through
// the mailbox operation table) and the two sides' operations that fill it.
#pragma once

#include <cstdint>

#include "lan1g_hw.h"

// ---- registers ------------------------------------------------------------------
// The virtual function's own view.
constexpr std::uint32_t LAN1G_V2PMAILBOX = 0x00C40;  // its control register
constexpr std::uint32_t LAN1G_VMBMEM = 0x00800;      // its 16 words
// The physical function's view of VF n.
constexpr std::uint32_t LAN1G_P2VMAILBOX = 0x00C00;  // control of VF n at + 4n
constexpr std::uint32_t LAN1G_PF_VMBMEM = 0x00800;   // VF n's words at + 64n
constexpr std::uint32_t LAN1G_MBVFICR = 0x00C80;     // bit n: VF n sent; bit 16 + n: VF n acknowledged
constexpr std::uint32_t LAN1G_VFLRE = 0x00C88;       // bit n: VF n was reset

constexpr std::uint32_t LAN1G_V2PMAILBOX_REQ = 0x01;   // message to the PF
constexpr std::uint32_t LAN1G_V2PMAILBOX_ACK = 0x02;   // acknowledgement to the PF
constexpr std::uint32_t LAN1G_V2PMAILBOX_VFU = 0x04;   // the VF owns the buffer
constexpr std::uint32_t LAN1G_V2PMAILBOX_PFSTS = 0x10;  // the PF sent a message
constexpr std::uint32_t LAN1G_V2PMAILBOX_PFACK = 0x20;  // the PF acknowledged
constexpr std::uint32_t LAN1G_V2PMAILBOX_RSTI = 0x40;   // the PF is resetting
constexpr std::uint32_t LAN1G_V2PMAILBOX_RSTD = 0x80;   // the PF's reset is done
// Cleared by the read that shows them, so the record keeps them until tested.
constexpr std::uint32_t LAN1G_V2PMAILBOX_R2C_BITS = 0xB0;

constexpr std::uint32_t LAN1G_P2VMAILBOX_STS = 0x01;  // message to the VF
constexpr std::uint32_t LAN1G_P2VMAILBOX_ACK = 0x02;  // acknowledgement to the VF
constexpr std::uint32_t LAN1G_P2VMAILBOX_PFU = 0x08;  // the PF owns the buffer

constexpr std::uint16_t LAN1G_VFMAILBOX_SIZE = 16;  // words per VF
// VF 16's words would be the PF's control registers: no mailbox beyond.
constexpr std::uint16_t LAN1G_MAX_VF_MAILBOXES = 16;

// ---- the generic layer --------------------------------------------------------------
// Reads at most `size` words (longer requests are cut to it); -15 without
// a read operation.
[[nodiscard]] std::int32_t lan1g_read_mbx(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size,
                                          std::uint16_t mbx_id);
// A message longer than `size` words is refused (-15) before anything moves;
// 0 without a write operation.
[[nodiscard]] std::int32_t lan1g_write_mbx(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size,
                                           std::uint16_t mbx_id);
// The table's checks; -15 when the slot is empty.
[[nodiscard]] std::int32_t lan1g_check_for_msg(lan1g_hw* hw, std::uint16_t mbx_id);
[[nodiscard]] std::int32_t lan1g_check_for_ack(lan1g_hw* hw, std::uint16_t mbx_id);
[[nodiscard]] std::int32_t lan1g_check_for_rst(lan1g_hw* hw, std::uint16_t mbx_id);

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

// ---- the virtual function's side (the mailbox ID is ignored) --------------------------
// The control register ORed with the indications earlier reads kept; this
// read's own indications are kept too.
std::uint32_t lan1g_read_vf_mailbox_control(lan1g_hw* hw);
// 0 when any bit of `mask` shows (those bits are then consumed), else -15.
[[nodiscard]] std::int32_t lan1g_test_mailbox_bits_vf(lan1g_hw* hw, std::uint32_t mask);
[[nodiscard]] std::int32_t lan1g_check_for_msg_vf(lan1g_hw* hw, std::uint16_t mbx_id);
[[nodiscard]] std::int32_t lan1g_check_for_ack_vf(lan1g_hw* hw, std::uint16_t mbx_id);
[[nodiscard]] std::int32_t lan1g_check_for_rst_vf(lan1g_hw* hw, std::uint16_t mbx_id);
[[nodiscard]] std::int32_t lan1g_obtain_mbx_lock_vf(lan1g_hw* hw);
// A message longer than the 16 words is refused (-15) untouched; a read
// longer than them is cut to them.
[[nodiscard]] std::int32_t lan1g_write_mbx_vf(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size,
                                              std::uint16_t mbx_id);
[[nodiscard]] std::int32_t lan1g_read_mbx_vf(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size,
                                             std::uint16_t mbx_id);
[[nodiscard]] std::int32_t lan1g_init_mbx_params_vf(lan1g_hw* hw);

// ---- the physical function's side (the mailbox ID is the VF's number) -----------------
// Every operation refuses a VF number of 16 or more (-15) without an access.
[[nodiscard]] std::int32_t lan1g_test_mailbox_bits_pf(lan1g_hw* hw, std::uint32_t mask);
[[nodiscard]] std::int32_t lan1g_check_for_msg_pf(lan1g_hw* hw, std::uint16_t vf_number);
[[nodiscard]] std::int32_t lan1g_check_for_ack_pf(lan1g_hw* hw, std::uint16_t vf_number);
[[nodiscard]] std::int32_t lan1g_check_for_rst_pf(lan1g_hw* hw, std::uint16_t vf_number);
[[nodiscard]] std::int32_t lan1g_obtain_mbx_lock_pf(lan1g_hw* hw, std::uint16_t vf_number);
[[nodiscard]] std::int32_t lan1g_write_mbx_pf(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size,
                                              std::uint16_t vf_number);
[[nodiscard]] std::int32_t lan1g_read_mbx_pf(lan1g_hw* hw, std::uint32_t* message, std::uint16_t size,
                                             std::uint16_t vf_number);
// Fills the table for the controllers with virtual functions (calbrin,
// tamsin, wexley); others keep the generic one. Always 0.
[[nodiscard]] std::int32_t lan1g_init_mbx_params_pf(lan1g_hw* hw);
