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
// The VSI enables and loopback stay. 0 also when nothing was up. A queue
// whose destroy fails makes it answer "Failed to disable the queue", but it
// goes on: the control queue pair's destroy takes every queue with it, and
// the rest is freed. A control queue pair the engine would not let go keeps
// everything for a later teardown; the adapter's release frees it all.
[[nodiscard]] HWL_STATUS _HwlLan40gDestroyPeControlQueuePair(HwlAdapter* adapter);

// 1 when `pf` is 1 and the engine is enabled in the hardware, else 0.
std::uint8_t _HwlLan40gIsProtocolEngineEnabled(HwlAdapter* adapter, std::uint8_t pf);
[[nodiscard]] HWL_STATUS _HwlLan40gInitializeProtocolEngineSharedCodeDevice(HwlAdapter* adapter, std::uint8_t pf);
// Refused with 0xC86A201A "Adapter is already in use", freeing nothing,
// while the host memory cache holds objects: free the cache first.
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

// ---- tables, queues, memory regions and one connection, on an engine up ----
// Every entry point here but the two defaults fillers needs the engine's
// control queue pair ("Failed to enable the queue" without it), sends its
// command and waits for the engine's completion; a refused command answers
// 0xC86A8001 "Initialization Failed" and leaves the engine's tables and the
// caller's records as they were.

// The option records of a connection's queue pair (the engine's own
// layouts, filled with the defaults below when a request names none).
struct rdma40g_tcp_offload_info;
struct rdma40g_iwarp_offload_info;
// What a queue pair's host context is built from.
struct rdma40g_qp_host_ctx_info;

// The engine's records of a protection domain, a queue pair and a
// completion queue, kept in the caller's memory between their set-up and
// their release; only the library reads or writes them.
struct HwlRdmaProtectionDomain {
  alignas(8) unsigned char Record[8 * sizeof(void*)];
};
struct HwlRdmaQueuePair {
  alignas(8) unsigned char Record[96 * sizeof(void*)];
};
struct HwlRdmaCompletionQueue {
  alignas(8) unsigned char Record[32 * sizeof(void*)];
};

// The engine's ARP cache holds entries 0 to 4095; its local IP table 0 to 63.
constexpr std::uint32_t HWL_RDMA_ARP_ENTRIES = 4096;
constexpr std::uint32_t HWL_RDMA_IP_ENTRIES = 64;
// Actions of _HwlLan40gManagePeIpTable.
constexpr std::uint8_t HWL_RDMA_IP_ALLOCATE = 0;
constexpr std::uint8_t HWL_RDMA_IP_ADD = 1;
constexpr std::uint8_t HWL_RDMA_IP_DELETE = 2;
// Quad-hash entry types: 1 a connection (both addresses and ports), 2 and 3
// a listener (the remote side), 4 a multicast group.
constexpr std::uint8_t HWL_RDMA_QUAD_HASH_CONNECTION = 1;

// One connection's request: what _HwlLan40gInitializeIwarpResources sets up.
struct HwlIwarpResourceRequest {
  const std::uint8_t* LocalMac;  // 6 bytes
  std::uint16_t ArpIndex;        // below HWL_RDMA_ARP_ENTRIES
  std::uint32_t LocalIpv4;
  std::uint32_t RemoteIpv4;
  std::uint16_t LocalPort;
  std::uint16_t RemotePort;
  std::uint16_t PdId;
  std::uint32_t QpId;  // 1 to 0x3FFFF
  std::uint32_t CqId;  // up to 0x1FFFF
  // Absent: the defaults (_HwlLan40gInitTcpOffloadDefaults and
  // _HwlLan40gInitIwarpOptionDefaults). The set-up writes the connection's
  // ports, address, ARP index and PD id into the ones given.
  rdma40g_tcp_offload_info* TcpOptions;
  rdma40g_iwarp_offload_info* IwarpOptions;
};

// One connection's resources as the set-up made them: each field set once
// its step succeeded, cleared again by the release. The record stays where
// it is until the release: the engine names its QP and CQ by their address.
struct HwlIwarpResources {
  std::uint8_t LocalMac[6];
  std::uint32_t LocalIpv4;
  std::uint32_t RemoteIpv4;  // set with the quad-hash entry
  std::uint16_t LocalPort;
  std::uint16_t RemotePort;  // set with the quad-hash entry
  std::uint16_t ArpIndex;
  std::uint8_t IpIndex;  // the engine's local IP table entry
  HwlRdmaProtectionDomain ProtectionDomain;
  HwlRdmaQueuePair QueuePair;
  HwlRdmaCompletionQueue CompletionQueue;
};

// A registered memory region: a DMA buffer of the length the engine reaches
// through the STag.
struct HwlIwarpMemoryRegion {
  HWL_DEVICE_ADDRESS Buffer;
  std::uint64_t PhysicalAddress;
  std::uint32_t Length;
  HwlRdmaProtectionDomain* ProtectionDomain;
  std::uint32_t Stag;
  std::uint32_t AccessRights;
  std::uint32_t Reserved;  // 0
};

// Adds the ARP entry `arp_index` with `mac` (6 bytes), or deletes it when
// `mac` is absent. An index past the cache: "Initialization Failed".
[[nodiscard]] HWL_STATUS _HwlLan40gManagePeArpTable(HwlAdapter* adapter, const std::uint8_t* mac,
                                                    std::uint16_t arp_index);
// A free entry of the local IP table, its index in `index`.
[[nodiscard]] HWL_STATUS _HwlLan40gAllocatePeIpTableEntry(HwlAdapter* adapter, std::uint8_t* index);
// The local IP table: allocate (the index out), add (an entry allocated
// for `mac` with the IPv4 address, or the IPv6 one in `ipv6`'s four words:
// one of them needed; the index out) or delete (the entry `*index`, below
// HWL_RDMA_IP_ENTRIES). A bad argument or action: 1, nothing sent.
[[nodiscard]] HWL_STATUS _HwlLan40gManagePeIpTable(HwlAdapter* adapter, const std::uint8_t* mac, std::uint32_t ipv4,
                                                   std::uint32_t ipv6_0, std::uint32_t ipv6_1, std::uint32_t ipv6_2,
                                                   std::uint32_t ipv6_3, std::uint8_t action, std::uint8_t* index);
// A protection domain `pd_id` in `pd` (no command: the engine learns it
// from the queue pairs and regions that name it).
[[nodiscard]] HWL_STATUS _HwlLan40gCreateProtectionDomain(HwlAdapter* adapter, std::uint32_t pd_id,
                                                          HwlRdmaProtectionDomain* pd);
// Adds (`add` 1) or deletes one local port of the engine's port table.
[[nodiscard]] HWL_STATUS _HwlLan40gManageAcceleratedPortBitVectorTable(HwlAdapter* adapter, std::uint16_t port,
                                                                       std::uint8_t add);
// A queue pair `qp_id` of 32 send and 32 receive WQEs in `pd`, its host
// context built from `context`; created and waited for.
[[nodiscard]] HWL_STATUS _HwlLan40gInitializePeQueuePair(HwlAdapter* adapter, HwlRdmaProtectionDomain* pd,
                                                         rdma40g_qp_host_ctx_info* context, std::uint32_t qp_id,
                                                         HwlRdmaQueuePair* qp);
// Destroys it; its memory goes once the engine gave it back.
[[nodiscard]] HWL_STATUS _HwlLan40gDestroyPeQueuePair(HwlAdapter* adapter, HwlRdmaQueuePair* qp);
// A completion queue `cq_id` of 32 entries; and its destroy.
[[nodiscard]] HWL_STATUS _HwlLan40gInitializePeCompletionQueue(HwlAdapter* adapter, std::uint32_t cq_id,
                                                               HwlRdmaCompletionQueue* cq);
[[nodiscard]] HWL_STATUS _HwlLan40gDestroyPeCompletionQueue(HwlAdapter* adapter, HwlRdmaCompletionQueue* cq);
// Adds (`add` 1) or deletes one quad-hash entry of `type` 1 to 4 (else 1):
// 1 with the QP id, both addresses and both ports; 2 and 3 with the QP id,
// the remote port and address; 4 with `second_id` (a multicast group, up
// to 4096) and the remote address.
[[nodiscard]] HWL_STATUS _HwlLan40gManageQuadHashTable(HwlAdapter* adapter, std::uint8_t type, std::uint32_t qp_id,
                                                       std::uint32_t second_id, std::uint32_t local_ipv4,
                                                       std::uint32_t remote_ipv4, std::uint16_t local_port,
                                                       std::uint16_t remote_port, std::uint8_t add);
// A memory region of `length` bytes in `pd` under `stag` with
// `access_rights`, described in `region`: the STag allocated, a DMA buffer
// of the length, registered. A missing record: 1.
[[nodiscard]] HWL_STATUS _HwlLan40gRegisterPeSteeringTag(HwlAdapter* adapter, HwlRdmaProtectionDomain* pd,
                                                         std::uint32_t stag, std::uint32_t length,
                                                         std::uint32_t access_rights, HwlIwarpMemoryRegion* region);
// Deallocates the STag, then frees the buffer and zeroes `region`. An STag
// the engine keeps answers "Initialization Failed" and keeps the buffer
// and the record: the engine may still reach the memory.
[[nodiscard]] HWL_STATUS _HwlLan40gFreePeSteeringTag(HwlAdapter* adapter, HwlIwarpMemoryRegion* region);

// The defaults of a connection's option records; 1 for a missing record.
[[nodiscard]] HWL_STATUS _HwlLan40gInitTcpOffloadDefaults(rdma40g_tcp_offload_info* tcp);
[[nodiscard]] HWL_STATUS _HwlLan40gInitIwarpOptionDefaults(rdma40g_iwarp_offload_info* iwarp);

// One connection: the ARP entry, a local IP entry, the local port, the
// protection domain, a CQ, the QP (its host context from the options) and
// the quad-hash entry that steers the connection to it, in that order. A
// failing step answers its status and leaves the steps before it in
// `resources`, for _HwlLan40gFreeIwarpResources.
[[nodiscard]] HWL_STATUS _HwlLan40gInitializeIwarpResources(HwlAdapter* adapter, const HwlIwarpResourceRequest* request,
                                                            HwlIwarpResources* resources);
// Releases what `resources` holds, in the reverse order: quad-hash entry
// (when a remote address is set), QP, CQ, local port, IP entry, ARP entry.
// A failing step answers its status and keeps the rest; the answer is the
// ARP entry's delete.
[[nodiscard]] HWL_STATUS _HwlLan40gFreeIwarpResources(HwlAdapter* adapter, HwlIwarpResources* resources);

// ---- work requests and completions on a connection ----
// A connection posts work requests on its queue pair and finds their
// completions on its CQ, which it polls: nothing waits for the engine.

// What one completion polled from a connection's CQ tells.
struct HwlIwarpCompletion {
  std::uint64_t WorkRequestId;  // as the post gave it
  HwlRdmaQueuePair* QueuePair;  // whose work request completed
  std::uint32_t BytesTransferred;
  std::uint32_t CompletionByte;  // the engine's byte B, copied
  std::uint32_t InvalidatedStag;
  std::uint32_t ErrorStatus;  // 1 on error, else 0
  std::uint16_t MajorError;
  std::uint16_t MinorError;
  std::uint8_t OperationType;  // HWL_RDMA_COMPLETION_SEND, HWL_RDMA_COMPLETION_RECEIVE, ...
  std::uint8_t StagInvalidated;
  std::uint8_t CompletionFlag;  // the engine's flag F, copied
  std::uint8_t Error;
  std::uint8_t SharedReceiveQueue;  // the receive came from a shared receive queue
};
// Operation types of a completion: a send, and every receive.
constexpr std::uint8_t HWL_RDMA_COMPLETION_SEND = 3;
constexpr std::uint8_t HWL_RDMA_COMPLETION_RECEIVE = 7;

// Posts a send of the whole of `region` (its STag, tagged offset 0, its
// length) on the connection's queue pair, signaled, with `work_request_id`,
// and rings the engine when it has caught up with the queue. The region
// must be of the connection's protection domain ("Protection Domain
// Mismatch" otherwise, nothing posted); a connection without its QP or CQ
// answers "Feature not enabled in HW"; a send the queue refuses (a full
// queue among others) answers "Initialization Failed", nothing posted.
// The connection's CQ holds 32 completions: while 32 posts of either kind
// wait for theirs to be polled, a post answers 0xC86A2014 "Resource is
// unavailable", nothing posted, until a poll makes room (the engine would
// write the completion over an unread one). Room for one post comes back
// as an entry leaves the CQ's ring: a poll takes off the entry of the
// completion it hands over, or, for an error with work requests still
// outstanding behind it, the engine's own entry of the next of them once
// written (else nothing: the error's entry stays to report it); and each
// entry naming nothing outstanding it passes over. Once polled until empty
// the CQ takes 32 again, less one for each post whose own completion the
// engine has still to write (a receive no send has reached, whether or not
// an error reported it). Missing records: 1.
[[nodiscard]] HWL_STATUS _HwlLan40gPostWorkRequestToIwarpSendQueue(HwlIwarpMemoryRegion* region,
                                                                   HwlIwarpResources* resources,
                                                                   std::uint64_t work_request_id);
// Posts a receive into the whole of `region` on the connection's receive
// queue, with `work_request_id`; checks and answers as the send's.
[[nodiscard]] HWL_STATUS _HwlLan40gPostWorkRequestToIwarpReceiveQueue(HwlIwarpMemoryRegion* region,
                                                                      HwlIwarpResources* resources,
                                                                      std::uint64_t work_request_id);
// Polls the connection's CQ once: the oldest new completion in
// `completion`, handed back to the engine. An error also stands for each
// work request still outstanding behind it on its queue: the next polls
// report them in posting order with its codes, and pass over (tracing
// each) the engine's own completions of them, as any entry naming nothing
// outstanding. An empty CQ, or an entry the CQ cannot take, answers
// "Initialization Failed"; a connection without its CQ "Feature not
// enabled in HW"; missing records 1.
[[nodiscard]] HWL_STATUS _HwlLan40gGetWorkQueueCompletion(HwlIwarpResources* resources, HwlIwarpCompletion* completion);
