// The processor's identification instruction.
#pragma once

namespace os {

// Fills info with EAX, EBX, ECX and EDX of the identification leaf.
void CpuId(int info[4], int leaf);

}  // namespace os
