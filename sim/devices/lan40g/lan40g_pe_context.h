// A queue pair's host context as the protocol engine reads it from host
// memory when a QP is created or modified: 200 bytes (quadwords 0 to 192)
// whose fields sit at fixed bit positions. The engine decodes it with its
// own table of fields (`Lan40gQpContextFields`); fuzz targets and tests
// use the same table to tell which quadwords and bits a context carries.
//
// Field names follow the three records software fills the context from:
// the host-context values H1-H4, the TCP values T0-T23, U0-U3, D0-D10 and
// V0-V13 (written only with TCP valid), and the iWARP values B0-B17 and
// W0-W3 (only with iWARP valid), plus what the QP record itself gives.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace sim {

namespace lan40g {
constexpr std::uint32_t kQpContextBytes = 200;  // the last field is in quadword 192
}  // namespace lan40g

// Every field, cut to its width (each value is what the field's bits hold).
struct Lan40gQpContext {
  // Always written.
  std::uint64_t sq_address = 0;                  // quadword 8
  std::uint64_t rq_address = 0;                  // quadword 16
  std::uint64_t rq_wqe_shift = 0;                // 0 bits 8-9
  std::uint64_t rq_size_encoding = 0;            // 24 bits 8-11
  std::uint64_t sq_size_encoding = 0;            // 24 bits 12-15
  std::array<std::uint64_t, 7> qp_bytes{};       // the QP record's context bytes 1-6 ([0] unused)
  std::array<std::uint64_t, 5> h{};              // H1-H4 ([0] unused)
  std::uint64_t context_value = 0;               // quadword 168
  std::array<std::uint64_t, 2> device_values{};  // 176 bits 16-25 and 32-43
  // TCP valid.
  std::array<std::uint64_t, 24> t{};
  std::array<std::uint64_t, 4> u{};
  std::array<std::uint64_t, 11> d{};
  std::array<std::uint64_t, 14> v{};
  // iWARP valid.
  std::array<std::uint64_t, 18> b{};
  std::array<std::uint64_t, 4> w{};
  std::uint64_t second_buffer = 0;  // quadword 144
  bool operator==(const Lan40gQpContext&) const = default;
};

enum class Lan40gQpContextGroup : std::uint8_t { kAlways, kTcp, kIwarp };

// Which member a field fills.
enum class Lan40gQpContextSlot : std::uint8_t {
  kSqAddress,
  kRqAddress,
  kRqWqeShift,
  kRqSizeEncoding,
  kSqSizeEncoding,
  kQpByte,
  kH,
  kContextValue,
  kDeviceValue,
  kT,
  kU,
  kD,
  kV,
  kB,
  kW,
  kSecondBuffer,
};

struct Lan40gQpContextField {
  const char* name;  // "T10", "sq_address", ...
  Lan40gQpContextGroup group;
  Lan40gQpContextSlot slot;
  std::uint32_t index;  // into the slot's array (T10: 10; H3: 3; qp byte 5: 5)
  std::uint32_t qword;  // byte offset of the quadword
  std::uint32_t shift;
  std::uint32_t width;  // bits
  std::uint64_t mask() const { return width >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << width) - 1) << shift; }
};

// The context's fields, in quadword order.
std::span<const Lan40gQpContextField> Lan40gQpContextFields();

// The member a field fills.
std::uint64_t& Lan40gQpContextValue(Lan40gQpContext& context, const Lan40gQpContextField& field);
std::uint64_t Lan40gQpContextValue(const Lan40gQpContext& context, const Lan40gQpContextField& field);

// Decodes `bytes` (a context as it lies in host memory, little-endian
// quadwords; bytes past its end read 0).
Lan40gQpContext DecodeLan40gQpContext(std::span<const std::uint8_t> bytes);

// The quadwords software writes for a context with and without the TCP and
// iWARP parts: bit n set for quadword 8n (quadwords 0 to 192).
std::uint32_t Lan40gQpContextQwords(bool tcp, bool iwarp);
// The bits of quadword `qword` its fields of those groups cover (0 for a
// quadword no such field is in).
std::uint64_t Lan40gQpContextBits(std::uint32_t qword, bool tcp, bool iwarp);

}  // namespace sim
