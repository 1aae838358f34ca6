// The adapter lifecycle: hardware reset, start, stop, reset, release.
#pragma once

#include <cstdint>

#include "fe100_context.h"

[[nodiscard]] HWL_STATUS _HwlFe100ReleaseAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlFe100StartAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlFe100StopAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlFe100ResetAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFe100ResetHardware(HwlAdapter* adapter);
void _HwlFe100SetDefaultLinkSettings(HwlAdapter* adapter);
void _HwlFe100SetAutoNegLinkSettings(HwlAdapter* adapter);
// Everything the open took, in the release's order; the context last.
void _HwlFe100FreeAdapterResources(HwlAdapter* adapter);
