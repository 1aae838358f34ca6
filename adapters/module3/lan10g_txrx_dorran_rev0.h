// What lan10g_txrx_dorran_rev0.cpp offers the rest of the 10-gigabit module:
// the first dorran silicon (revision 0), which keeps its descriptor rings
// bit-inverted. Software places every word of a descriptor complemented;
// the device writes completed descriptors back plain, so a descriptor whose
// buffer address still starts with the byte 0xFF has not been written back.
// The operations here are the module's ordinary ones run on inverted rings.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "lan10g_txrx.h"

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

// ---- the revision-0 rows of the operation table
[[nodiscard]] HWL_STATUS HwlLan10gDorranRev0TransmitDataAndWait(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                                std::uint32_t length, std::uint32_t timeout,
                                                                std::uint32_t* flags);
[[nodiscard]] HWL_STATUS HwlLan10gReceiveDataAndDescriptor(HwlAdapter* adapter, std::uint32_t queue, void* buffer,
                                                           std::uint32_t* length, std::uint32_t* flags,
                                                           void* descriptor);
[[nodiscard]] HWL_STATUS HwlLan10gDorranRev0GetReceiveResourceCount(HwlAdapter* adapter, std::uint32_t queue,
                                                                    std::uint32_t* count);
[[nodiscard]] HWL_STATUS HwlLan10gDorranRev0TransmitDataAndDescriptorOnQueue(HwlAdapter* adapter, std::uint32_t queue,
                                                                             void* data, std::uint32_t length,
                                                                             std::uint32_t* flags, void* descriptor);
[[nodiscard]] HWL_STATUS _HwlLan10gDorranRev0LoadPackets(HwlAdapter* adapter, std::uint32_t queue, const void* data,
                                                         std::uint32_t total, std::uint32_t packet_size,
                                                         std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlLan10gDorranRev0TransmitLoadedPackets(HwlAdapter* adapter, std::uint32_t queue,
                                                                   std::uint32_t data_word, std::uint32_t total,
                                                                   std::uint32_t packet_size, std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlLan10gDorranRev0TransmitDescriptorCountOnQueue(HwlAdapter* adapter, std::uint32_t queue,
                                                                            std::uint32_t* count);
// Enable: FCTRL bits 8 and 9 cleared, 0x581C bit 0 set and bit 1 cleared,
// 0x2F00 bit 5 set; disable clears 0x581C bit 0 and 0x2F00 bit 5. No
// receive address is given a pool.
HWL_STATUS _HwlLan10gDorranRev0SetVirtualizationMode(HwlAdapter* adapter, std::uint32_t mode);
