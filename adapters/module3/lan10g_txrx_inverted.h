// What lan10g_txrx_inverted.cpp offers the rest of the 10-gigabit module:
// the two forms a descriptor ring is kept in. The first dorran silicon
// (revision 0) keeps its rings bit-inverted: software places every word of
// a descriptor complemented, the device writes completed descriptors back
// plain, so a descriptor whose buffer address still starts with the byte
// 0xFF has not been written back.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// How a ring's descriptors are kept.
enum class Lan10gRingForm : std::uint8_t { kPlain, kInverted };

// Inverted on a dorran of PCI revision 0, plain everywhere else.
Lan10gRingForm Lan10gRingFormOf(HwlAdapter* adapter);

// Word 1 (the address's high half) above 0xFEFFFFFF: not written back yet.
constexpr bool Lan10gIsStillInverted(const std::uint32_t (&words)[4]) { return words[1] > 0xFEFFFFFF; }
constexpr void Lan10gComplement(std::uint32_t (&words)[4]) {
  for (std::uint32_t& word : words) word = ~word;
}

// Descriptor `index` of a ring as its words mean: on an inverted ring one
// not written back yet is complemented back (and *inverted says so).
void Lan10gReadRingDescriptor(const void* ring, std::uint32_t index, Lan10gRingForm form,
                              std::uint32_t (&words)[4], bool* inverted = nullptr);
// Places descriptor words (as they mean) in a ring of that form.
void Lan10gWriteRingDescriptor(const void* ring, std::uint32_t index, Lan10gRingForm form,
                               const std::uint32_t (&words)[4]);
