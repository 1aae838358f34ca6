// PCI Express services: the bridge above a device, its hot-plug slot, slot
// power with configuration save and restore, Max Payload Size alignment.
#pragma once

#include <cstdint>

#include "hwl.h"

// Frees the configuration store and the power-cycle list (start-up).
void HwlClearPciExpConfigStore();
