// The process heap.
#pragma once

#include <cstddef>

#include "os/types.h"

namespace os {

// A block of `bytes` from the process heap, or null when the system cannot
// give it (the last error is then ERROR_NOT_ENOUGH_MEMORY).
void* HeapAlloc(std::size_t bytes);
// Returns a block that HeapAlloc gave; a null block is ignored (TRUE), any
// other block is refused (FALSE, ERROR_INVALID_PARAMETER).
BOOL HeapFree(void* block);

}  // namespace os
