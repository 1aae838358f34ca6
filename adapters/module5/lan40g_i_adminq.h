// What lan40g_i_adminq.cpp offers: the admin queue for library callers.
#pragma once

#include <cstdint>

#include "lan40g_context.h"

[[nodiscard]] HWL_STATUS _HwlLan40gInitializeAdminQueue(HwlAdapter* adapter, std::uint32_t entries);
[[nodiscard]] HWL_STATUS _HwlLan40gShutdownAdminQueue(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gSendAdminQueueCommand(HwlAdapter* adapter, void* descriptor,
                                                         std::uint32_t descriptor_size, void* buffer,
                                                         std::uint32_t buffer_size, std::uint32_t deferred);
[[nodiscard]] HWL_STATUS _HwlLan40gCleanupAdminQueue(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gReceiveAdminQueueEvent(HwlAdapter* adapter, void* descriptor,
                                                          std::uint32_t descriptor_size, void* buffer,
                                                          std::uint32_t capacity, std::uint32_t* pending);
