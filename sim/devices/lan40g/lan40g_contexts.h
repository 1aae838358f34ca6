// The LAN queue contexts as the 40-gigabit controller reads them from the
// host memory cache: where each field sits in the context's bits, and the
// host-side record software packs them from (each field at its place and
// size there). The model keeps its own copy of both tables; a test or a
// fuzz target compares software's packing with the model's reading.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace sim {

// One field: its place and size (1, 2, 4 or 8 bytes) in the host record,
// its width in bits and its lowest bit in the context.
struct Lan40gContextField {
  std::uint16_t host;
  std::uint16_t host_size;
  std::uint16_t width;
  std::uint16_t lsb;
};

namespace lan40g {
constexpr std::size_t kTxContextBytes = 128;
constexpr std::size_t kRxContextBytes = 32;
// The host records' extent: one past the last byte a field fills.
constexpr std::size_t kTxHostBytes = 144;
constexpr std::size_t kRxHostBytes = 42;
}  // namespace lan40g

// {host place, host size, width, lowest bit}, in the order software packs them.
inline constexpr std::array<Lan40gContextField, 57> kLan40gTxContextFields = {{
    {0, 2, 13, 0},     {2, 1, 1, 30},     {8, 8, 57, 32},    {16, 1, 1, 89},    {17, 1, 1, 90},    {18, 1, 1, 91},
    {19, 1, 1, 92},    {22, 2, 8, 96},    {20, 2, 13, 128},  {24, 1, 1, 160},   {26, 2, 13, 161},  {28, 1, 1, 174},
    {29, 1, 1, 175},   {30, 1, 1, 176},   {32, 8, 64, 192},  {40, 4, 32, 896},  {44, 2, 10, 980},  {46, 1, 1, 990},
    {48, 2, 13, 13},   {50, 1, 1, 26},    {51, 1, 1, 27},    {52, 1, 1, 28},    {53, 1, 1, 29},    {54, 1, 7, 384},
    {55, 1, 2, 391},   {56, 1, 2, 393},   {57, 1, 4, 395},   {58, 2, 16, 399},  {60, 2, 16, 415},  {62, 1, 1, 453},
    {63, 1, 1, 454},   {64, 1, 2, 456},   {65, 1, 1, 458},   {68, 4, 18, 478},  {72, 4, 14, 498},  {76, 1, 1, 512},
    {77, 1, 1, 513},   {78, 1, 1, 514},   {79, 1, 1, 515},   {80, 1, 1, 516},   {81, 1, 1, 517},   {82, 2, 10, 518},
    {84, 4, 18, 528},  {88, 1, 3, 546},   {89, 1, 3, 549},   {90, 2, 16, 552},  {92, 2, 16, 568},  {94, 1, 8, 584},
    {96, 4, 22, 592},  {100, 2, 16, 614}, {104, 8, 64, 640}, {112, 8, 64, 704}, {120, 8, 64, 768}, {128, 2, 10, 832},
    {130, 2, 10, 842}, {132, 2, 10, 852}, {136, 8, 52, 928},
}};

inline constexpr std::array<Lan40gContextField, 24> kLan40gRxContextFields = {{
    {0, 2, 13, 0},   {2, 1, 8, 13},   {8, 8, 57, 32},   {16, 2, 13, 89},  {18, 1, 7, 102}, {19, 1, 5, 109},
    {20, 1, 2, 114}, {21, 1, 1, 116}, {22, 1, 1, 117},  {23, 1, 1, 118},  {24, 1, 1, 119}, {25, 1, 4, 120},
    {26, 1, 2, 124}, {27, 1, 1, 127}, {28, 2, 14, 174}, {30, 1, 1, 193},  {31, 1, 1, 194}, {32, 1, 1, 195},
    {33, 1, 1, 196}, {34, 1, 3, 198}, {36, 2, 16, 132}, {38, 2, 16, 148}, {40, 1, 4, 128}, {41, 1, 1, 201},
}};

// The field's bits out of a context, little-endian bit order; bits past
// the context's end read 0.
std::uint64_t Lan40gContextBits(std::span<const std::uint8_t> context, const Lan40gContextField& field);

// Every field of `table` out of `context` into the host record `host`, each
// at its place and size (little-endian); the record's other bytes are left
// as they are. A field that does not fit `host` is skipped.
void Lan40gDecodeContext(std::span<const std::uint8_t> context, std::span<const Lan40gContextField> table,
                         std::span<std::uint8_t> host);
// A transmit (128-byte) or receive (32-byte) context into its host record
// (`kTxHostBytes` / `kRxHostBytes` bytes at least).
inline void Lan40gDecodeTxContext(std::span<const std::uint8_t> context, std::span<std::uint8_t> host) {
  Lan40gDecodeContext(context, kLan40gTxContextFields, host);
}
inline void Lan40gDecodeRxContext(std::span<const std::uint8_t> context, std::span<std::uint8_t> host) {
  Lan40gDecodeContext(context, kLan40gRxContextFields, host);
}

}  // namespace sim
