// Where the controller finds each field of a LAN queue context, and the
// reading of a context into the host record software packed it from.
#include "sim/devices/lan40g/lan40g_contexts.h"

#include <algorithm>

namespace sim {

namespace {

constexpr bool FitsHost(const Lan40gContextField& f, std::size_t host_bytes) {
  return (f.host_size == 1 || f.host_size == 2 || f.host_size == 4 || f.host_size == 8) && f.width <= 64 &&
         f.width <= 8u * f.host_size && std::size_t{f.host} + f.host_size <= host_bytes;
}
constexpr bool TableFits(std::span<const Lan40gContextField> table, std::size_t host_bytes, std::size_t context_bytes) {
  for (const Lan40gContextField& f : table) {
    if (!FitsHost(f, host_bytes) || std::size_t{f.lsb} + f.width > 8 * context_bytes) return false;
  }
  return true;
}
static_assert(TableFits(kLan40gTxContextFields, lan40g::kTxHostBytes, lan40g::kTxContextBytes));
static_assert(TableFits(kLan40gRxContextFields, lan40g::kRxHostBytes, lan40g::kRxContextBytes));

}  // namespace

std::uint64_t Lan40gContextBits(std::span<const std::uint8_t> context, const Lan40gContextField& field) {
  if (field.width == 0) return 0;
  const std::size_t first = field.lsb / 8;
  const unsigned shift = field.lsb % 8;
  const std::size_t bytes = (shift + field.width + 7) / 8;  // at most 9
  const auto byte = [&](std::size_t i) -> std::uint64_t { return first + i < context.size() ? context[first + i] : 0; };
  std::uint64_t low = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(bytes, 8); ++i) low |= byte(i) << (8 * i);
  std::uint64_t value = low >> shift;
  // A field that spills into a ninth byte (shift is then above 0).
  if (bytes > 8) value |= byte(8) << (64 - shift);
  return field.width >= 64 ? value : value & ((std::uint64_t{1} << field.width) - 1);
}

void Lan40gDecodeContext(std::span<const std::uint8_t> context, std::span<const Lan40gContextField> table,
                         std::span<std::uint8_t> host) {
  for (const Lan40gContextField& field : table) {
    if (field.width == 0) break;
    if (!FitsHost(field, host.size())) continue;
    const std::uint64_t value = Lan40gContextBits(context, field);
    for (std::size_t i = 0; i < field.host_size; ++i)
      host[field.host + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

}  // namespace sim
