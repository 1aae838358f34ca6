// The RDMA engine's shared code: device, control queue pair, control CQ and
// event queues.
#pragma once

#include "rdma40g_cqp.h"
#include "rdma40g_device.h"
#include "rdma40g_queues.h"
