// The module's register writes where nothing acts on the status (what is
// read back tells whether a write took), and the check that a handle is an
// adapter this module opened. Each access is the generic entry point's, so
// a virtual function's offsets go through its own register operations.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "lan10g_context.h"

namespace lan10g_access {

inline void Write(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMacRegister32(adapter, offset, value);  // register writes are not checked
}
inline void SetBits(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t bits) {
  Write(adapter, offset, HwlReadRegister32(adapter, offset) | bits);
}
inline void ClearBits(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t bits) {
  Write(adapter, offset, HwlReadRegister32(adapter, offset) & ~bits);
}
inline bool IsValid(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && Lan10gContext(adapter) != nullptr;
}

}  // namespace lan10g_access
