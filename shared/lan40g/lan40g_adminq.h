// The admin queue: the send ring on which the host posts firmware commands
// and reads their write-back, and the receive ring on which the firmware
// posts events into buffers the host lends it.
#pragma once

#include <cstdint>

#include "lan40g_hw.h"

// Register sets: primary and alternate (tools) sets of a PF, and a VF's.
struct lan40g_aq_register_set {
  std::uint32_t asq_bah, asq_bal, asq_len, asq_head, asq_tail;
  std::uint32_t arq_bah, arq_bal, arq_len, arq_head, arq_tail;
};
inline constexpr lan40g_aq_register_set lan40g_aq_pf_registers = {0x80100, 0x80000, 0x80200, 0x80300, 0x80400,
                                                                 0x80180, 0x80080, 0x80280, 0x80380, 0x80480};
inline constexpr lan40g_aq_register_set lan40g_aq_pf_alternate_registers = {
    0x80140, 0x80040, 0x80240, 0x80340, 0x80440, 0x801C0, 0x800C0, 0x802C0, 0x803C0, 0x804C0};
inline constexpr lan40g_aq_register_set lan40g_aq_vf_registers = {0x7800, 0x7C00, 0x6800, 0x6400, 0x8400,
                                                                 0x6000, 0x6C00, 0x8000, 0x7400, 0x7000};
constexpr std::uint32_t LAN40G_AQ_LEN_ENABLE = 0x80000000;
constexpr std::uint32_t LAN40G_AQ_HEAD_MASK = 0x3FF;
constexpr std::uint32_t LAN40G_AQ_DESCRIPTOR_BYTES = 32;
constexpr HWL_DEBUG_MASK LAN40G_DEBUG_AQ_DESCRIPTOR = 0x6000000;  // descriptor dumps

// The set a context uses: VF, else alternate PF when chosen, else primary.
const lan40g_aq_register_set& lan40g_aq_registers(const lan40g_hw* hw);

[[nodiscard]] std::int32_t lan40g_init_admin_queue(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_shutdown_admin_queue(lan40g_hw* hw);  // always 0
[[nodiscard]] std::int32_t lan40g_send_admin_command(lan40g_hw* hw, lan40g_aq_descriptor* desc, void* buffer,
                                                     std::uint16_t buffer_size, lan40g_aq_send_options* options);
void lan40g_fill_default_descriptor(lan40g_aq_descriptor* desc, std::uint16_t opcode);
[[nodiscard]] std::int32_t lan40g_receive_admin_event(lan40g_hw* hw, lan40g_aq_event* event, std::uint16_t* pending);
std::uint16_t lan40g_clean_send_queue(lan40g_hw* hw);
// The receive ring's steps that a receive without the ring's lock repeats:
// the descriptor of slot `index`; the slot lent back to the firmware (its
// buffer's length and address, the tail) with next-to-clean past it and
// next-to-use at `head`; the events still waiting at `head`.
void lan40g_read_receive_slot(const lan40g_hw* hw, std::uint16_t index, lan40g_aq_descriptor* desc);
void lan40g_return_receive_slot(lan40g_hw* hw, std::uint16_t index, lan40g_aq_descriptor* desc,
                                std::uint16_t head);
std::uint16_t lan40g_receive_pending(const lan40g_hw* hw, std::uint16_t head);
void lan40g_disable_admin_queue(lan40g_hw* hw);
void lan40g_reprogram_admin_queue(lan40g_hw* hw);
void lan40g_dump_admin_descriptor(lan40g_hw* hw, std::uint32_t mask, const lan40g_aq_descriptor* desc,
                                  const void* buffer);

// One ring's steps; the VF operations use the ring allocation and freeing
// steps for the VFs' queues with register offsets of their own.
void lan40g_set_admin_queue_registers(lan40g_hw* hw);
// The rings' register offsets taken from `set`.
void lan40g_use_admin_queue_registers(lan40g_hw* hw, const lan40g_aq_register_set& set);
// A ring's memory brought up without a register written: -63 while the ring
// is up, -4 for a length or buffer size of 0, else the allocations' status;
// a failure leaves the ring down with nothing held.
[[nodiscard]] std::int32_t lan40g_start_send_ring(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_start_receive_ring(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_init_send_queue(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_init_receive_queue(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_shutdown_send_queue(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_shutdown_receive_queue(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_alloc_send_ring(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_alloc_receive_ring(lan40g_hw* hw);
void lan40g_free_send_ring(lan40g_hw* hw);
void lan40g_free_receive_ring(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_alloc_send_buffers(lan40g_hw* hw);
[[nodiscard]] std::int32_t lan40g_alloc_receive_buffers(lan40g_hw* hw);
void lan40g_free_send_buffers(lan40g_hw* hw);
void lan40g_free_receive_buffers(lan40g_hw* hw);
void lan40g_program_send_queue(lan40g_hw* hw);
void lan40g_program_receive_queue(lan40g_hw* hw);
