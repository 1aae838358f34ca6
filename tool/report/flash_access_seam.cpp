// Stands in for the SPI controller set-up until the flash access code
// provides it; that definition replaces this one at link time.
#include "report/capability_words.h"

namespace {
constexpr int kErrNoPciDevice = 62;  // "Could not access PCI device": no controller base
}  // namespace

[[gnu::weak]] int InitFlashAccess() { return kErrNoPciDevice; }
