#include "platform/kpa_glue.h"

// The physical-access library is not wired in yet: start-up goes on as if it
// had loaded, and there is nothing mapped or held to release.
int InitKPADriver() { return 0; }

void KPAUnMapPhysAddress() {}

void DestroyKPA() {}
