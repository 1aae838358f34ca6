// The address-table commands: ARP cache, APBVT, local MAC/IP and quad hash.
#include "rdma40g_tables.h"

#include "rdma40g_cqp.h"

namespace {

// Header fields.
constexpr unsigned kArpIndexWidth = 16;
constexpr unsigned kArpAddShift = 42;
constexpr unsigned kArpPermanentShift = 43;
constexpr unsigned kArpQueryShift = 44;
constexpr unsigned kAddShift = 62;  // APBVT add; local MAC/IP delete
constexpr unsigned kLocalIndexWidth = 6;
constexpr unsigned kIpv4ValidShift = 42;
constexpr unsigned kIpv6ValidShift = 43;
constexpr unsigned kQhashTypeShift = 42;
constexpr unsigned kQhashTypeWidth = 3;
constexpr unsigned kQhashFlag59Shift = 59;
constexpr unsigned kQhashIpv4Shift = 60;
constexpr unsigned kQhashManageShift = 61;
constexpr unsigned kQhashManageWidth = 2;

// Body fields.
constexpr unsigned kPortWidth = 16;
constexpr unsigned kPortAShift = 16;
constexpr unsigned kQhashIdShift = 32;
constexpr unsigned kQhashIdWidth = 18;
constexpr unsigned kHighHalf = 32;
constexpr std::uint32_t kMacBytes = 6;

std::uint64_t Words(std::uint32_t low, std::uint32_t high) {
  return rdma40g_field(low, 0, 32) | rdma40g_field(high, kHighHalf, 32);
}

// One address of a quad-hash entry at quadwords `at` and `at` + 8: both
// with the 128-bit form, else only word 0 in the second's high half.
void WriteQhashAddress(HWL_DEVICE_ADDRESS wqe, std::uint32_t at, const std::uint32_t* address, bool ipv4) {
  if (ipv4) {
    rdma40g_write_qword(wqe, at + 8, Words(0, address[0]));
    return;
  }
  rdma40g_write_qword(wqe, at, Words(address[0], address[1]));
  rdma40g_write_qword(wqe, at + 8, Words(address[2], address[3]));
}

rdma40g_status ArpIndexStatus(std::uint16_t arp_index) {
  return arp_index >= RDMA40G_MAX_ARP_ENTRIES ? RDMA40G_ERR_INVALID_ARP_INDEX : RDMA40G_SUCCESS;
}

}  // namespace

std::uint64_t rdma40g_mac_field(const std::uint8_t* mac) {
  std::uint64_t value = 0;
  for (std::uint32_t i = 0; i < kMacBytes; ++i) value = value << 8 | mac[i];
  return value;
}

rdma40g_status rdma40g_add_arp_cache_entry(rdma40g_cqp* cqp, rdma40g_add_arp_entry_info* info, std::uint64_t scratch,
                                           std::uint8_t post) {
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_add_arp_cache_entry: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_add_arp_cache_entry: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->mac_addr == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_add_arp_cache_entry: bad mac_addr ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (ArpIndexStatus(info->arp_index) != RDMA40G_SUCCESS) {
    RDMA40G_DIAG("%s: rdma40g_add_arp_cache_entry: arp index 0x%x >= max 0x%x\n", info->arp_index,
                 RDMA40G_MAX_ARP_ENTRIES);
    return RDMA40G_ERR_INVALID_ARP_INDEX;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_add_arp_cache_entry: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  rdma40g_write_qword(wqe.address, 8, info->ip_addr);
  rdma40g_write_qword(wqe.address, 16, rdma40g_mac_field(info->mac_addr));
  const std::uint64_t header = rdma40g_field(info->arp_index, 0, kArpIndexWidth) | rdma40g_field(1, kArpAddShift, 1) |
                               rdma40g_field(info->permanent != 0 ? 1 : 0, kArpPermanentShift, 1);
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_MANAGE_ARP, header, post);
}

rdma40g_status rdma40g_delete_arp_cache_entry(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint16_t arp_index,
                                              std::uint8_t post) {
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_delete_arp_cache_entry: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (ArpIndexStatus(arp_index) != RDMA40G_SUCCESS) {
    RDMA40G_DIAG("%s: rdma40g_delete_arp_cache_entry: arp index 0x%x >= max 0x%x\n", arp_index,
                 RDMA40G_MAX_ARP_ENTRIES);
    return RDMA40G_ERR_INVALID_ARP_INDEX;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_delete_arp_cache_entry: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_MANAGE_ARP, rdma40g_field(arp_index, 0, kArpIndexWidth), post);
}

rdma40g_status rdma40g_query_arp_cache_entry(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint16_t arp_index,
                                             std::uint8_t post) {
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_query_arp_cache_entry: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (ArpIndexStatus(arp_index) != RDMA40G_SUCCESS) {
    RDMA40G_DIAG("%s: rdma40g_query_arp_cache_entry: arp index 0x%x >= max 0x%x\n", arp_index, RDMA40G_MAX_ARP_ENTRIES);
    return RDMA40G_ERR_INVALID_ARP_INDEX;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_query_arp_cache_entry: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  const std::uint64_t header = rdma40g_field(arp_index, 0, kArpIndexWidth) | rdma40g_field(1, kArpQueryShift, 1);
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_MANAGE_ARP, header, post);
}

rdma40g_status rdma40g_manage_apbvt_entry(rdma40g_cqp* cqp, rdma40g_apbvt_info* info, std::uint64_t scratch,
                                          std::uint8_t post) {
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_manage_apbvt_entry: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_manage_apbvt_entry: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_manage_apbvt_entry: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  rdma40g_write_qword(wqe.address, 16, rdma40g_field(info->port, 0, kPortWidth));
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_MANAGE_APBVT,
                                rdma40g_field(info->add != 0 ? 1 : 0, kAddShift, 1), post);
}

rdma40g_status rdma40g_alloc_local_mac_ipaddr_entry(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint8_t post) {
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_alloc_local_mac_ipaddr_entry: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_alloc_local_mac_ipaddr_entry: sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_ALLOCATE_LOC_MAC_IP_TABLE_ENTRY, 0, post);
}

rdma40g_status rdma40g_add_local_mac_ipaddr_entry(rdma40g_cqp* cqp, rdma40g_local_mac_ip_info* info,
                                                  std::uint64_t scratch, std::uint8_t post) {
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_add_local_mac_ipaddr_entry: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_add_local_mac_ipaddr_entry: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->mac_addr == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_add_local_mac_ipaddr_entry: bad mac_addr ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_add_local_mac_ipaddr_entry:cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  if (info->ipv6_valid != 0) {
    rdma40g_write_qword(wqe.address, 0, Words(info->ip_addr[0], info->ip_addr[1]));
    rdma40g_write_qword(wqe.address, 8, Words(info->ip_addr[2], info->ip_addr[3]));
  }
  if (info->ipv4_valid != 0) rdma40g_write_qword(wqe.address, 16, info->ipv4_addr);
  rdma40g_write_qword(wqe.address, 32, rdma40g_mac_field(info->mac_addr));
  const std::uint64_t header = rdma40g_field(info->entry_idx, 0, kLocalIndexWidth) |
                               rdma40g_field(info->ipv4_valid != 0 ? 1 : 0, kIpv4ValidShift, 1) |
                               rdma40g_field(info->ipv6_valid != 0 ? 1 : 0, kIpv6ValidShift, 1);
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_MANAGE_LOC_MAC_IP_TABLE, header, post);
}

rdma40g_status rdma40g_delete_local_mac_ipaddr_entry(rdma40g_cqp* cqp, std::uint64_t scratch, std::uint8_t entry_index,
                                                     std::uint8_t post) {
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_delete_local_mac_ipaddr_entry: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_delete_local_mac_ipaddr_entry: sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  const std::uint64_t header = rdma40g_field(entry_index, 0, kLocalIndexWidth) | rdma40g_field(1, kAddShift, 1);
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_MANAGE_LOC_MAC_IP_TABLE, header, post);
}

rdma40g_status rdma40g_manage_quad_hash_table_entry(rdma40g_cqp* cqp, rdma40g_qhash_info* info, std::uint64_t scratch,
                                                    std::uint8_t post) {
  if (info == nullptr) {
    RDMA40G_DIAG("%s: rdma40g_manage_quad_hash_table_entry: bad info ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (!rdma40g_cqp_valid(cqp)) {
    RDMA40G_DIAG("%s: rdma40g_manage_quad_hash_table_entry: bad cqp ptr\n");
    return RDMA40G_ERR_BAD_PTR;
  }
  if (info->entry_type < RDMA40G_QHASH_TYPE_CONNECTION || info->entry_type > RDMA40G_QHASH_TYPE_MCAST) {
    RDMA40G_DIAG("%s: rdma40g_manage_quad_hash_table_entry:unknown qhash entry type\n");
    return RDMA40G_ERR_BAD_PARAM;
  }
  if (info->manage > RDMA40G_QHASH_MANAGE_MODIFY) {
    RDMA40G_DIAG("%s: rdma40g_manage_quad_hash_table_entry:unknown qhash entry manage\n");
    return RDMA40G_ERR_BAD_PARAM;
  }
  if (info->entry_type == RDMA40G_QHASH_TYPE_MCAST && info->qp_num > RDMA40G_MAX_MCAST_GROUP_ID) {
    RDMA40G_DIAG("%s: rdma40g_manage_quad_hash_table_entry:mgn out of range\n");
    return RDMA40G_ERR_BAD_PARAM;
  }
  const rdma40g_cqp_wqe wqe = rdma40g_cqp_start_wqe(cqp, scratch);
  if (wqe.address == 0) {
    RDMA40G_DIAG("%s: rdma40g_manage_quad_hash_table_entry: cqp sq ring full\n");
    return RDMA40G_ERR_RING_FULL;
  }
  const bool ipv4 = info->ipv4_valid != 0;
  std::uint64_t ports = 0;
  switch (info->entry_type) {
    case RDMA40G_QHASH_TYPE_CONNECTION: {
      const rdma40g_qhash_connection& entry = info->entry.connection;
      ports = rdma40g_field(entry.port_b, 0, kPortWidth) | rdma40g_field(entry.port_a, kPortAShift, kPortWidth);
      WriteQhashAddress(wqe.address, 32, entry.addr2, ipv4);
      WriteQhashAddress(wqe.address, 48, entry.addr1, ipv4);
      break;
    }
    case RDMA40G_QHASH_TYPE_MCAST:
      WriteQhashAddress(wqe.address, 32, info->entry.mcast.addr, ipv4);
      break;
    default:
      ports = rdma40g_field(info->entry.listen.port, 0, kPortWidth);
      WriteQhashAddress(wqe.address, 32, info->entry.listen.addr, ipv4);
      break;
  }
  rdma40g_write_qword(wqe.address, 8, ports | rdma40g_field(info->qp_num, kQhashIdShift, kQhashIdWidth));
  const std::uint64_t header = rdma40g_field(info->entry_type, kQhashTypeShift, kQhashTypeWidth) |
                               rdma40g_field(info->flag_59 != 0 ? 1 : 0, kQhashFlag59Shift, 1) |
                               rdma40g_field(ipv4 ? 1 : 0, kQhashIpv4Shift, 1) |
                               rdma40g_field(info->manage, kQhashManageShift, kQhashManageWidth);
  return rdma40g_cqp_finish_wqe(cqp, wqe, RDMA40G_CQP_OP_MANAGE_QUAD_HASH_TABLE_ENTRY, header, post);
}
