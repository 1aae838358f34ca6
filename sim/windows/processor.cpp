// The processor's identification: leaf 1 gives the machine's signature; no
// other leaf is modelled beyond saying that leaf 1 is the highest.
#include "os/processor.h"

#include "sim/machine.h"

namespace os {

void CpuId(int info[4], int leaf) {
  info[0] = info[1] = info[2] = info[3] = 0;
  if (leaf == 0) info[0] = 1;
  if (leaf == 1) info[0] = static_cast<int>(sim::Current().os_identity().processor_signature);
}

}  // namespace os
