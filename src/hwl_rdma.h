// The RDMA protocol engine of a 40-gigabit adapter, for callers beside
// hwl.h: the library never starts it. A caller opens the adapter with
// HwlInitializeAdapter, brings the engine up with
// _HwlLan40gInitializeProtocolEngine and takes it down with
// _HwlLan40gDestroyPeControlQueuePair; HwlReleaseAdapter takes down an engine
// still up. The steps of the bring-up are entry points too. Every entry
// point but the enable check answers a status word: 1 for a bad argument,
// 0xC86A2001 for a handle that is no open 40-gigabit adapter.
#pragma once

#include <cstdint>

#include "hwl.h"

// The VSI numbers the engine's per-VSI registers serve: 0 to 383.
constexpr std::uint16_t HWL_RDMA_VSI_COUNT = 384;
// Element counts of the control completion event queue and of the
// asynchronous event queue: 1 up to these.
constexpr std::uint32_t HWL_RDMA_MOST_CEQ_ELEMENTS = 0x1FFFF;
constexpr std::uint32_t HWL_RDMA_MOST_AEQ_ELEMENTS = 0x7FFFF;

// The whole bring-up on `vsi` of the physical function (`pf` 1): the
// shared-code device, the VSI's RDMA and UDA enables and loopback, the
// control queue pair, the host memory cache objects and page-list pool, the
// control completion queue, CEQ 0 and the AEQ. A failing step answers its
// status and leaves the steps before it in place, for the teardown.
[[nodiscard]] HWL_STATUS _HwlLan40gInitializeProtocolEngine(HwlAdapter* adapter, std::uint16_t vsi, std::uint8_t pf);
// The whole teardown, from any state a bring-up left: the queues that exist,
// the control queue pair, the host memory cache and the shared-code device.
// The VSI enables and loopback stay. 0 also when nothing was up.
[[nodiscard]] HWL_STATUS _HwlLan40gDestroyPeControlQueuePair(HwlAdapter* adapter);

// 1 when `pf` is 1 and the engine is enabled in the hardware, else 0.
std::uint8_t _HwlLan40gIsProtocolEngineEnabled(HwlAdapter* adapter, std::uint8_t pf);
[[nodiscard]] HWL_STATUS _HwlLan40gInitializeProtocolEngineSharedCodeDevice(HwlAdapter* adapter, std::uint8_t pf);
[[nodiscard]] HWL_STATUS _HwlLan40gFreeProtocolEngineSharedCodeDevice(HwlAdapter* adapter);
// Each byte argument switches its feature on when 1, off otherwise.
[[nodiscard]] HWL_STATUS _HwlLan40gEnableProtocolEngineForVsi(HwlAdapter* adapter, std::uint16_t vsi, std::uint8_t rdma,
                                                              std::uint8_t uda);
[[nodiscard]] HWL_STATUS _HwlLan40gEnableVsiLoopback(HwlAdapter* adapter, std::uint16_t vsi, std::uint8_t enable);
[[nodiscard]] HWL_STATUS _HwlLan40gInitializePeControlQueuePair(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gInitializePeControlCompletionQueue(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gInitializePeControlCompletionEventQueue(HwlAdapter* adapter, std::uint32_t elements);
[[nodiscard]] HWL_STATUS _HwlLan40gInitializePeAsynchronousEventQueue(HwlAdapter* adapter, std::uint32_t elements);
[[nodiscard]] HWL_STATUS _HwlLan40gAllocateHmcForProtocolEngine(HwlAdapter* adapter);
// 1 when there is no engine memory to free.
[[nodiscard]] HWL_STATUS _HwlLan40gFreeHmcForProtocolEngine(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gDestroyPeAsynchronousEventQueue(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan40gDestroyPeControlCompletionEventQueue(HwlAdapter* adapter);
