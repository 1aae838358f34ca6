// The RDMA engine's shared code: device, control queue pair, control CQ,
// event queues, address tables, steering tags, CQs, QPs and SRQs with their
// host context and verbs part, address vectors, multicast groups and
// datagram QPs.
#pragma once

#include "rdma40g_cqp.h"
#include "rdma40g_device.h"
#include "rdma40g_mcast.h"
#include "rdma40g_poll.h"
#include "rdma40g_post.h"
#include "rdma40g_qp.h"
#include "rdma40g_qp_context.h"
#include "rdma40g_qp_ring.h"
#include "rdma40g_queues.h"
#include "rdma40g_stag.h"
#include "rdma40g_tables.h"
#include "rdma40g_uda.h"
#include "rdma40g_uk.h"
