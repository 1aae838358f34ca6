// Stands in for the SPI controller set-up until the flash access code
// provides it. A static library may still pick this weak one over the real
// definition: delete this file in the change that adds it.
#include "report/capability_words.h"

namespace {
constexpr int kErrNoPciDevice = 62;  // "Could not access PCI device": no controller base
}  // namespace

[[gnu::weak]] int InitFlashAccess() { return kErrNoPciDevice; }
