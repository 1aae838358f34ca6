// What lan40g_i_adminq.cpp offers: the admin queue for library callers.
#pragma once

#include <cstdint>

#include "lan40g_context.h"

HWL_STATUS _HwlLan40gInitializeAdminQueue(HwlAdapter* adapter, std::uint32_t entries);
HWL_STATUS _HwlLan40gShutdownAdminQueue(HwlAdapter* adapter);
HWL_STATUS _HwlLan40gSendAdminQueueCommand(HwlAdapter* adapter, void* descriptor, std::uint32_t descriptor_size,
                                           void* buffer, std::uint32_t buffer_size, std::uint32_t deferred);
HWL_STATUS _HwlLan40gCleanupAdminQueue(HwlAdapter* adapter);
HWL_STATUS _HwlLan40gReceiveAdminQueueEvent(HwlAdapter* adapter, void* descriptor, std::uint32_t ignored,
                                            void* buffer, std::uint32_t capacity, std::uint32_t* pending);
