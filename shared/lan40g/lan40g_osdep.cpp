#include "lan40g_osdep.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

std::uint32_t lan40g_rd32(lan40g_hw* hw, std::uint32_t reg) { return HwlReadRegister32(hw->adapter, reg); }

void lan40g_wr32(lan40g_hw* hw, std::uint32_t reg, std::uint32_t value) {
  (void)HwlWriteMacRegister32(hw->adapter, reg, value);  // writes are not checked by the shared code
}

std::int32_t lan40g_alloc_dma_memory(lan40g_hw* hw, lan40g_dma_block* block, std::uint32_t, std::uint64_t size,
                                     std::uint32_t alignment) {
  if (size == 0 || hw == nullptr || hw->adapter == nullptr || block == nullptr) return LAN40G_ERR_PARAM;
  // The core counts a block in 32 bits: a larger one cannot be had.
  if (size > UINT32_MAX) return LAN40G_ERR_NO_MEMORY;
  std::uint64_t physical = 0;
  const HWL_DEVICE_ADDRESS address = HwlAllocateDeviceDmaMemory(hw->adapter, static_cast<std::uint32_t>(size),
                                                                alignment, &physical, __FILE__, __LINE__);
  if (address == 0) return LAN40G_ERR_NO_MEMORY;
  block->va = address;
  block->pa = physical;
  block->size = size;
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_free_dma_memory(lan40g_hw* hw, lan40g_dma_block* block) {
  if (hw == nullptr || hw->adapter == nullptr || block == nullptr) return LAN40G_ERR_PARAM;
  HwlFreeDeviceDmaMemory(hw->adapter, block->va, __FILE__, __LINE__);
  block->va = 0;
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_alloc_virtual_memory(lan40g_hw* hw, lan40g_mem_block* block, std::uint32_t size) {
  if (size == 0 || hw == nullptr || hw->adapter == nullptr || block == nullptr) return LAN40G_ERR_PARAM;
  void* address = HwlAllocateMemory(size, __FILE__, __LINE__);
  if (address == nullptr) return LAN40G_ERR_NO_MEMORY;
  block->va = address;
  block->size = size;
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_free_virtual_memory(lan40g_hw* hw, lan40g_mem_block* block) {
  if (hw == nullptr || hw->adapter == nullptr || block == nullptr) return LAN40G_ERR_PARAM;
  if (block->va != nullptr) HwlFreeMemory(block->va, __FILE__, __LINE__);
  block->va = nullptr;
  return LAN40G_SUCCESS;
}

void lan40g_copy_memory(void* destination, const void* source, std::uint32_t size, std::uint32_t direction) {
  if (destination == nullptr || source == nullptr) return;
  const auto to = reinterpret_cast<HWL_DEVICE_ADDRESS>(destination);
  const auto from = reinterpret_cast<HWL_DEVICE_ADDRESS>(source);
  switch (direction) {
    case LAN40G_NONDMA_TO_NONDMA:
      std::memcpy(destination, source, size);
      break;
    case LAN40G_NONDMA_TO_DMA:
      HwlCopyToMappedMemory(to, source, size);
      break;
    case LAN40G_DMA_TO_DMA:
      HwlCopyMappedMemory(to, from, size);
      break;
    case LAN40G_DMA_TO_NONDMA:
      HwlCopyFromMappedMemory(destination, from, size);
      break;
    default:
      break;
  }
}

void lan40g_set_memory(void* destination, std::uint8_t value, std::uint32_t size, std::uint32_t kind) {
  if (destination == nullptr) return;
  if (kind == LAN40G_NONDMA_MEM) {
    std::memset(destination, value, size);
  } else if (kind == LAN40G_DMA_MEM) {
    HwlFillMappedMemory(reinterpret_cast<HWL_DEVICE_ADDRESS>(destination), value, size);
  }
}

void lan40g_debug_print(lan40g_hw*, std::uint32_t, const char* format, ...) {
  if ((HwlGetDebugMask() & LAN40G_TRACE_DIAG) == 0) return;  // a line nobody keeps is not worth formatting
  char text[LAN40G_DEBUG_PRINT_MAX + 1];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  HwlDebugPrint(LAN40G_TRACE_DIAG, "%s", text);
}
