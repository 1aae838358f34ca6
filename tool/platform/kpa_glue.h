// Physical-memory and PCI access through the KPA library.
#pragma once

// Writes the driver file and initialises the library; 0 or a tool error code.
int InitKPADriver();
// Unmaps the physical window the glue keeps mapped.
void KPAUnMapPhysAddress();
// Releases the library (KPaDestroy).
void DestroyKPA();
