// The host memory cache as the hardware reads it: the object registers,
// the segment table software programs, and the queue contexts found there.
#include "sim/devices/lan40g/lan40g_internal.h"

namespace sim {

std::optional<Lan40gTransmitContext> Lan40g::TransmitContext(std::uint32_t) const { return std::nullopt; }
std::optional<Lan40gReceiveContext> Lan40g::ReceiveContext(std::uint32_t) const { return std::nullopt; }

}  // namespace sim
