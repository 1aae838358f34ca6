// What lan40g_iwarp.cpp offers: the RDMA protocol engine's bring-up and
// teardown on an open adapter and their steps, its tables, queues, memory
// regions and connections with their work requests and completions
// (declared for callers in hwl_rdma.h), and the release's part.
#pragma once

#include "hwl_rdma.h"
#include "lan40g_context.h"

// At release: the whole teardown when the engine holds a control queue
// pair; otherwise the shared-code device's memory a bring-up that failed
// before it left, which the engine never knew.
void _HwlLan40gReleaseProtocolEngine(HwlAdapter* adapter);
