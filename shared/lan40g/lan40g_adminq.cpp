#include "lan40g_adminq.h"

const lan40g_aq_register_set& lan40g_aq_registers(const lan40g_hw* hw) {
  if (hw->mac_type == LAN40G_MAC_VF) return lan40g_aq_vf_registers;
  return hw->alternate_register_set != 0 ? lan40g_aq_pf_alternate_registers : lan40g_aq_pf_registers;
}

std::int32_t lan40g_init_admin_queue(lan40g_hw*) { return LAN40G_ERR_NOT_READY; }
std::int32_t lan40g_shutdown_admin_queue(lan40g_hw*) { return LAN40G_SUCCESS; }
std::int32_t lan40g_send_admin_command(lan40g_hw*, lan40g_aq_descriptor*, void*, std::uint16_t,
                                       lan40g_aq_send_options*) {
  return LAN40G_ERR_NOT_INITIALIZED;
}
void lan40g_fill_default_descriptor(lan40g_aq_descriptor* desc, std::uint16_t opcode) {
  *desc = {};
  desc->opcode = opcode;
  desc->flags = LAN40G_AQ_FLAG_DEFAULT;
}
std::int32_t lan40g_receive_admin_event(lan40g_hw*, lan40g_aq_event*, std::uint16_t* pending) {
  if (pending != nullptr) *pending = 0;
  return LAN40G_ERR_ADMIN_QUEUE_NO_WORK;
}
std::uint16_t lan40g_clean_send_queue(lan40g_hw*) { return 0; }
void lan40g_disable_admin_queue(lan40g_hw*) {}
void lan40g_reprogram_admin_queue(lan40g_hw*) {}
void lan40g_dump_admin_descriptor(lan40g_hw*, std::uint32_t, const lan40g_aq_descriptor*, const void*) {}
void lan40g_set_admin_queue_registers(lan40g_hw*) {}
std::int32_t lan40g_init_send_queue(lan40g_hw*) { return LAN40G_ERR_NOT_READY; }
std::int32_t lan40g_init_receive_queue(lan40g_hw*) { return LAN40G_ERR_NOT_READY; }
std::int32_t lan40g_shutdown_send_queue(lan40g_hw*) { return LAN40G_ERR_NOT_READY; }
std::int32_t lan40g_shutdown_receive_queue(lan40g_hw*) { return LAN40G_ERR_NOT_READY; }
std::int32_t lan40g_alloc_send_ring(lan40g_hw*) { return LAN40G_ERR_NO_MEMORY; }
std::int32_t lan40g_alloc_receive_ring(lan40g_hw*) { return LAN40G_ERR_NO_MEMORY; }
void lan40g_free_send_ring(lan40g_hw*) {}
void lan40g_free_receive_ring(lan40g_hw*) {}
std::int32_t lan40g_alloc_send_buffers(lan40g_hw*) { return LAN40G_ERR_NO_MEMORY; }
std::int32_t lan40g_alloc_receive_buffers(lan40g_hw*) { return LAN40G_ERR_NO_MEMORY; }
void lan40g_free_send_buffers(lan40g_hw*) {}
void lan40g_free_receive_buffers(lan40g_hw*) {}
void lan40g_program_send_queue(lan40g_hw*) {}
void lan40g_program_receive_queue(lan40g_hw*) {}
