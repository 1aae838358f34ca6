#include "lan40g_osdep.h"

#include <cstdarg>

std::uint32_t lan40g_rd32(lan40g_hw* hw, std::uint32_t reg) { return HwlReadRegister32(hw->adapter, reg); }

void lan40g_wr32(lan40g_hw* hw, std::uint32_t reg, std::uint32_t value) {
  (void)HwlWriteMacRegister32(hw->adapter, reg, value);  // writes are not checked by the shared code
}

std::int32_t lan40g_alloc_dma_memory(lan40g_hw*, lan40g_dma_block*, std::uint32_t, std::uint64_t, std::uint32_t) {
  return LAN40G_ERR_NO_MEMORY;
}
std::int32_t lan40g_free_dma_memory(lan40g_hw*, lan40g_dma_block*) { return LAN40G_ERR_PARAM; }
std::int32_t lan40g_alloc_virtual_memory(lan40g_hw*, lan40g_mem_block*, std::uint32_t) { return LAN40G_ERR_NO_MEMORY; }
std::int32_t lan40g_free_virtual_memory(lan40g_hw*, lan40g_mem_block*) { return LAN40G_ERR_PARAM; }
void lan40g_copy_memory(void*, const void*, std::uint32_t, std::uint32_t) {}
void lan40g_set_memory(void*, std::uint8_t, std::uint32_t, std::uint32_t) {}

void lan40g_debug_print(lan40g_hw*, std::uint32_t, const char*, ...) {}
