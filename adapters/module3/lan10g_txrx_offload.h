// What lan10g_txrx_offload.cpp offers the rest of the 10-gigabit module: the
// offload bits of an advanced transmit data descriptor and its context
// descriptor, from the enabled features and the transmit offload record.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// ORs the requested offloads into `data` and `context` (four words each);
// *needs_context: the context descriptor goes out first. "Not Implemented"
// for a legacy queue or a step the MAC type lacks: the frame then goes
// without a context descriptor.
[[nodiscard]] HWL_STATUS _HwlLan10gSetupOffloadInDescriptor(HwlAdapter* adapter, std::uint32_t queue,
                                                            std::uint32_t* data, std::uint32_t* context,
                                                            std::uint8_t* needs_context);
