// The RDMA engine's shared code: device, control queue pair, control CQ,
// event queues, address tables and steering tags.
#pragma once

#include "rdma40g_cqp.h"
#include "rdma40g_device.h"
#include "rdma40g_queues.h"
#include "rdma40g_stag.h"
#include "rdma40g_tables.h"
