// The QP host context's fields and their decoder.
#include "sim/devices/lan40g/lan40g_pe_context.h"

#include "sim/devices/blocks/queue_pair/queue_pair.h"

namespace sim {

namespace {

using G = Lan40gQpContextGroup;
using S = Lan40gQpContextSlot;

// clang-format off
constexpr Lan40gQpContextField kFields[] = {
    {"B0", G::kIwarp, S::kB, 0, 0, 0, 2},
    {"T0", G::kTcp, S::kT, 0, 0, 2, 1},
    {"T1", G::kTcp, S::kT, 1, 0, 3, 1},
    {"T2", G::kTcp, S::kT, 2, 0, 4, 1},
    {"T3", G::kTcp, S::kT, 3, 0, 5, 1},
    {"B16", G::kIwarp, S::kB, 16, 0, 6, 1},
    {"T5", G::kTcp, S::kT, 5, 0, 7, 1},
    {"rq_wqe_shift", G::kAlways, S::kRqWqeShift, 0, 0, 8, 2},
    {"T4", G::kTcp, S::kT, 4, 0, 11, 1},
    {"T6", G::kTcp, S::kT, 6, 0, 12, 2},
    {"T7", G::kTcp, S::kT, 7, 0, 15, 1},
    {"T8", G::kTcp, S::kT, 8, 0, 16, 3},
    {"T9", G::kTcp, S::kT, 9, 0, 19, 3},
    {"qp_byte5", G::kAlways, S::kQpByte, 5, 0, 28, 1},
    {"qp_byte6", G::kAlways, S::kQpByte, 6, 0, 29, 1},
    {"qp_byte4", G::kAlways, S::kQpByte, 4, 0, 30, 1},
    {"qp_byte3", G::kAlways, S::kQpByte, 3, 0, 31, 1},
    {"H3", G::kAlways, S::kH, 3, 0, 32, 10},
    {"H4", G::kAlways, S::kH, 4, 0, 47, 1},
    {"B1", G::kIwarp, S::kB, 1, 0, 62, 2},
    {"sq_address", G::kAlways, S::kSqAddress, 0, 8, 0, 64},
    {"rq_address", G::kAlways, S::kRqAddress, 0, 16, 0, 64},
    {"T10", G::kTcp, S::kT, 10, 24, 0, 8},
    {"rq_size_encoding", G::kAlways, S::kRqSizeEncoding, 0, 24, 8, 4},
    {"sq_size_encoding", G::kAlways, S::kSqSizeEncoding, 0, 24, 12, 4},
    {"T11", G::kTcp, S::kT, 11, 24, 16, 7},
    {"T12", G::kTcp, S::kT, 12, 24, 23, 1},
    {"T13", G::kTcp, S::kT, 13, 24, 24, 8},
    {"U0", G::kTcp, S::kU, 0, 24, 32, 16},
    {"U1", G::kTcp, S::kU, 1, 24, 48, 16},
    {"D3", G::kTcp, S::kD, 3, 32, 0, 32},
    {"D2", G::kTcp, S::kD, 2, 32, 32, 32},
    {"D1", G::kTcp, S::kD, 1, 40, 0, 32},
    {"D0", G::kTcp, S::kD, 0, 40, 32, 32},
    {"D4", G::kTcp, S::kD, 4, 48, 16, 14},
    {"U2", G::kTcp, S::kU, 2, 48, 32, 16},
    {"U3", G::kTcp, S::kU, 3, 48, 48, 12},
    {"D5", G::kTcp, S::kD, 5, 56, 0, 20},
    {"T14", G::kTcp, S::kT, 14, 56, 20, 1},
    {"T15", G::kTcp, S::kT, 15, 56, 21, 1},
    {"T22", G::kTcp, S::kT, 22, 56, 22, 1},
    {"T23", G::kTcp, S::kT, 23, 56, 23, 1},
    {"T16", G::kTcp, S::kT, 16, 56, 28, 4},
    {"T18", G::kTcp, S::kT, 18, 56, 32, 4},
    {"T17", G::kTcp, S::kT, 17, 56, 40, 4},
    {"W2", G::kIwarp, S::kW, 2, 56, 48, 15},
    {"T19", G::kTcp, S::kT, 19, 64, 16, 8},
    {"T20", G::kTcp, S::kT, 20, 64, 24, 8},
    {"V0", G::kTcp, S::kV, 0, 72, 0, 32},
    {"V1", G::kTcp, S::kV, 1, 72, 32, 32},
    {"V2", G::kTcp, S::kV, 2, 80, 0, 32},
    {"V3", G::kTcp, S::kV, 3, 80, 32, 32},
    {"V4", G::kTcp, S::kV, 4, 88, 0, 32},
    {"V5", G::kTcp, S::kV, 5, 88, 32, 32},
    {"V6", G::kTcp, S::kV, 6, 96, 0, 32},
    {"V7", G::kTcp, S::kV, 7, 96, 32, 32},
    {"V8", G::kTcp, S::kV, 8, 104, 0, 32},
    {"V9", G::kTcp, S::kV, 9, 104, 32, 32},
    {"V10", G::kTcp, S::kV, 10, 112, 0, 32},
    {"V11", G::kTcp, S::kV, 11, 112, 32, 32},
    {"V12", G::kTcp, S::kV, 12, 120, 0, 32},
    {"V13", G::kTcp, S::kV, 13, 120, 32, 32},
    {"D6", G::kTcp, S::kD, 6, 128, 0, 32},
    {"T21", G::kTcp, S::kT, 21, 128, 48, 6},
    {"H1", G::kAlways, S::kH, 1, 136, 0, 16},
    {"H2", G::kAlways, S::kH, 2, 136, 32, 16},
    {"second_buffer", G::kIwarp, S::kSecondBuffer, 0, 144, 0, 64},
    {"B17", G::kIwarp, S::kB, 17, 152, 0, 8},
    {"W3", G::kIwarp, S::kW, 3, 152, 32, 8},
    {"B2", G::kIwarp, S::kB, 2, 160, 0, 6},
    {"B3", G::kIwarp, S::kB, 3, 160, 16, 2},
    {"B4", G::kIwarp, S::kB, 4, 160, 20, 1},
    {"B5", G::kIwarp, S::kB, 5, 160, 21, 1},
    {"B6", G::kIwarp, S::kB, 6, 160, 22, 1},
    {"B8", G::kIwarp, S::kB, 8, 160, 23, 1},
    {"B9", G::kIwarp, S::kB, 9, 160, 24, 1},
    {"B10", G::kIwarp, S::kB, 10, 160, 25, 1},
    {"B12", G::kIwarp, S::kB, 12, 160, 26, 1},
    {"B11", G::kIwarp, S::kB, 11, 160, 27, 1},
    {"B13", G::kIwarp, S::kB, 13, 160, 28, 1},
    {"B7", G::kIwarp, S::kB, 7, 160, 29, 1},
    {"B14", G::kIwarp, S::kB, 14, 160, 30, 1},
    {"B15", G::kIwarp, S::kB, 15, 160, 31, 1},
    {"W0", G::kIwarp, S::kW, 0, 160, 33, 9},
    {"W1", G::kIwarp, S::kW, 1, 160, 48, 9},
    {"context_value", G::kAlways, S::kContextValue, 0, 168, 0, 64},
    {"qp_byte1", G::kAlways, S::kQpByte, 1, 176, 0, 8},
    {"qp_byte2", G::kAlways, S::kQpByte, 2, 176, 8, 8},
    {"device_value0", G::kAlways, S::kDeviceValue, 0, 176, 16, 10},
    {"device_value1", G::kAlways, S::kDeviceValue, 1, 176, 32, 12},
    {"D10", G::kTcp, S::kD, 10, 184, 0, 32},
    {"D9", G::kTcp, S::kD, 9, 184, 32, 32},
    {"D8", G::kTcp, S::kD, 8, 192, 0, 32},
    {"D7", G::kTcp, S::kD, 7, 192, 32, 32},
};
// clang-format on

// The quadwords each group's writer covers whole (quadwords 0, 24 and 56
// are written even when only some of their fields are).
constexpr std::uint32_t Bit(std::uint32_t qword) { return std::uint32_t{1} << (qword / 8); }
constexpr std::uint32_t kAlwaysQwords = Bit(0) | Bit(8) | Bit(16) | Bit(24) | Bit(56) | Bit(136) | Bit(168) | Bit(176);
constexpr std::uint32_t kIwarpQwords = Bit(144) | Bit(152) | Bit(160);
constexpr std::uint32_t kTcpQwords = Bit(32) | Bit(40) | Bit(48) | Bit(64) | Bit(72) | Bit(80) | Bit(88) | Bit(96) |
                                     Bit(104) | Bit(112) | Bit(120) | Bit(128) | Bit(184) | Bit(192);

bool Carried(G group, bool tcp, bool iwarp) {
  return group == G::kAlways || (group == G::kTcp && tcp) || (group == G::kIwarp && iwarp);
}

template <typename Context>
auto& Member(Context& c, const Lan40gQpContextField& f) {
  switch (f.slot) {
    case S::kSqAddress:
      return c.sq_address;
    case S::kRqAddress:
      return c.rq_address;
    case S::kRqWqeShift:
      return c.rq_wqe_shift;
    case S::kRqSizeEncoding:
      return c.rq_size_encoding;
    case S::kSqSizeEncoding:
      return c.sq_size_encoding;
    case S::kQpByte:
      return c.qp_bytes[f.index];
    case S::kH:
      return c.h[f.index];
    case S::kContextValue:
      return c.context_value;
    case S::kDeviceValue:
      return c.device_values[f.index];
    case S::kT:
      return c.t[f.index];
    case S::kU:
      return c.u[f.index];
    case S::kD:
      return c.d[f.index];
    case S::kV:
      return c.v[f.index];
    case S::kB:
      return c.b[f.index];
    case S::kW:
      return c.w[f.index];
    case S::kSecondBuffer:
      break;
  }
  return c.second_buffer;
}

}  // namespace

std::span<const Lan40gQpContextField> Lan40gQpContextFields() { return kFields; }

std::uint64_t& Lan40gQpContextValue(Lan40gQpContext& context, const Lan40gQpContextField& field) {
  return Member(context, field);
}

std::uint64_t Lan40gQpContextValue(const Lan40gQpContext& context, const Lan40gQpContextField& field) {
  return Member(context, field);
}

Lan40gQpContext DecodeLan40gQpContext(std::span<const std::uint8_t> bytes) {
  Lan40gQpContext context;
  for (const Lan40gQpContextField& field : kFields) {
    Member(context, field) = (EntryQword(bytes, field.qword) & field.mask()) >> field.shift;
  }
  return context;
}

std::uint32_t Lan40gQpContextQwords(bool tcp, bool iwarp) {
  return kAlwaysQwords | (tcp ? kTcpQwords : 0) | (iwarp ? kIwarpQwords : 0);
}

std::uint64_t Lan40gQpContextBits(std::uint32_t qword, bool tcp, bool iwarp) {
  std::uint64_t bits = 0;
  for (const Lan40gQpContextField& field : kFields) {
    if (field.qword == qword && Carried(field.group, tcp, iwarp)) bits |= field.mask();
  }
  return bits;
}

}  // namespace sim
