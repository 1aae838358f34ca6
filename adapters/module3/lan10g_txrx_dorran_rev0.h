// What lan10g_txrx_dorran_rev0.cpp offers the rest of the 10-gigabit module:
// the operation-table rows of the first dorran silicon (revision 0), the
// module's ordinary operations run on inverted rings
// (lan10g_txrx_inverted.h), and its virtualization switch.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "lan10g_txrx.h"
#include "lan10g_txrx_inverted.h"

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
