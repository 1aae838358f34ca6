// The control queue pair and the queues it creates: the queue records, the
// control WQEs of every create and destroy with the host-memory blocks they
// name, the control completion check, the event-queue drain and the NIC CQ
// waits the transmit and receive paths use.
#pragma once

#include <cstdint>

#include "lan10o_context.h"

// A CQ or QP id as a record index: ids below the NIC base give 0, others id - base + 1.
std::uint32_t _HwlLan10oGetQueueIndex(const Lan10oContext* context, std::uint32_t id);

// The records the start needs (event queue with its ring, two CQs, the QP), then the
// transmit and receive resources; "Initialization Failed" when a record is missing.
[[nodiscard]] HWL_STATUS _HwlLan10oAllocateQueueRecords(HwlAdapter* adapter);
// Clears what a start sets up again: the event ring and its state, both CQ records, the QP's state.
void _HwlLan10oClearQueueRecords(HwlAdapter* adapter);
// Transmit and receive resources, every queue's blocks still held, the event ring and the records.
void _HwlLan10oFreeQueueRecords(HwlAdapter* adapter);

// Copies a 64-byte control WQE into the control QP ring and rings its doorbell.
void _HwlLan10oPostControlWqe(HwlAdapter* adapter, const std::uint32_t (&wqe)[16]);

[[nodiscard]] HWL_STATUS _HwlLan10oCreateControlQp(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10oCreateCompletionQueue(HwlAdapter* adapter, std::uint32_t cq_id,
                                                         std::uint32_t event_queue_id);
[[nodiscard]] HWL_STATUS _HwlLan10oCreateEventQueue(HwlAdapter* adapter, std::uint32_t event_queue_id);
[[nodiscard]] HWL_STATUS _HwlLan10oCreateNicQp(HwlAdapter* adapter, std::uint32_t qp_id);
// Destroys the NIC QP, the NIC CQ, the control CQ, the event queue and the control QP; failures go on.
void _HwlLan10oDestroyQueues(HwlAdapter* adapter);

// Waits 1 ms, consumes the event entry (unless skipped) and the control CQE; "Initialization
// Failed" on a missing or foreign entry, an error word or another opcode. `completion` gets words 2-3.
[[nodiscard]] HWL_STATUS _HwlLan10oCheckControlCompletion(HwlAdapter* adapter, std::uint32_t cq_id,
                                                          std::uint32_t opcode, bool skip_event_check,
                                                          std::uint64_t* completion);
// Consumes valid event entries, 1 ms apart, until one is not valid.
void _HwlLan10oDrainEventQueue(HwlAdapter* adapter);
// Returns every valid entry of a CQ to the hardware.
void _HwlLan10oClearCompletions(HwlAdapter* adapter, std::uint32_t cq_id);

// A transmit completion on the NIC CQ; the oldest outstanding send's pool buffer is released
// either way. "Initialization Failed" when none comes.
[[nodiscard]] HWL_STATUS _HwlLan10oWaitTransmitCompletion(HwlAdapter* adapter, std::uint32_t cq_id,
                                                          bool check_event_queue);
// A receive completion on the NIC CQ; its length goes to `length`. "Initialization Failed" when none comes.
[[nodiscard]] HWL_STATUS _HwlLan10oWaitReceiveCompletion(HwlAdapter* adapter, std::uint32_t cq_id,
                                                         std::uint32_t* length);
