// The engine's address tables, changed only through control-QP commands:
// the ARP cache, the accelerated port bit vector (APBVT), the local MAC/IP
// table and the quad hash that steers connections and multicast to QPs.
#pragma once

#include <cstdint>

#include "rdma40g_device.h"

constexpr std::uint32_t RDMA40G_MAX_ARP_ENTRIES = 4096;     // indexes below it
constexpr std::uint32_t RDMA40G_MAX_LOCAL_IP_ENTRIES = 64;  // the entry index is 6 bits
constexpr std::uint32_t RDMA40G_MAX_MCAST_GROUP_ID = 4096;  // a type-4 quad-hash id at most this

// Quad-hash entry types and manage codes.
constexpr std::uint32_t RDMA40G_QHASH_TYPE_CONNECTION = 1;  // both ports, both addresses
constexpr std::uint32_t RDMA40G_QHASH_TYPE_LISTEN = 2;      // one port, one address
constexpr std::uint32_t RDMA40G_QHASH_TYPE_LISTEN_ALT = 3;  // laid out as type 2
constexpr std::uint32_t RDMA40G_QHASH_TYPE_MCAST = 4;       // an address, a group number as the id
constexpr std::uint32_t RDMA40G_QHASH_MANAGE_DELETE = 0;
constexpr std::uint32_t RDMA40G_QHASH_MANAGE_ADD = 1;
constexpr std::uint32_t RDMA40G_QHASH_MANAGE_MODIFY = 2;  // the highest code

struct rdma40g_add_arp_entry_info {
  const std::uint8_t* mac_addr;  // 6 bytes
  std::uint32_t ip_addr;
  std::uint16_t arp_index;
  std::uint8_t permanent;
};

struct rdma40g_apbvt_info {
  std::uint16_t port;
  std::uint8_t add;
};

struct rdma40g_local_mac_ip_info {
  std::uint32_t ip_addr[4];  // 128-bit: words 0-1 in quadword 0, 2-3 in quadword 8
  std::uint32_t ipv4_addr;
  std::uint8_t ipv4_valid;
  std::uint8_t ipv6_valid;
  const std::uint8_t* mac_addr;  // 6 bytes
  std::uint8_t entry_idx;        // 6 bits used
};

// The part of a quad-hash entry after its id, by entry type. With the
// 32-bit-address flag only word 0 of each address is used.
struct rdma40g_qhash_connection {  // type 1
  std::uint32_t port_a;
  std::uint32_t port_b;
  std::uint32_t addr1[4];
  std::uint32_t addr2[4];
};
struct rdma40g_qhash_listen {  // types 2 and 3
  std::uint32_t port;
  std::uint32_t addr[4];
};
struct rdma40g_qhash_mcast {  // type 4
  std::uint32_t addr[4];
};

struct rdma40g_qhash_info {
  std::uint32_t manage;      // 0 delete, 1 add, 2 modify
  std::uint32_t entry_type;  // 1 to 4
  std::uint8_t ipv4_valid;   // the 32-bit-address flag
  std::uint32_t qp_num;      // the QP id, or for type 4 a multicast group number
  union {
    rdma40g_qhash_connection connection;
    rdma40g_qhash_listen listen;
    rdma40g_qhash_mcast mcast;
  } entry;
  std::uint8_t flag_59;
};

// The MAC address as the engine takes it: byte 0 in bits 40-47 down to byte 5 in bits 0-7.
std::uint64_t rdma40g_mac_field(const std::uint8_t* mac);

[[nodiscard]] rdma40g_status rdma40g_add_arp_cache_entry(rdma40g_cqp* cqp, rdma40g_add_arp_entry_info* info,
                                                         std::uint64_t scratch, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_delete_arp_cache_entry(rdma40g_cqp* cqp, std::uint64_t scratch,
                                                            std::uint16_t arp_index, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_query_arp_cache_entry(rdma40g_cqp* cqp, std::uint64_t scratch,
                                                           std::uint16_t arp_index, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_manage_apbvt_entry(rdma40g_cqp* cqp, rdma40g_apbvt_info* info,
                                                        std::uint64_t scratch, std::uint8_t post);
// The engine answers the allocated index as the completion's return value.
[[nodiscard]] rdma40g_status rdma40g_alloc_local_mac_ipaddr_entry(rdma40g_cqp* cqp, std::uint64_t scratch,
                                                                  std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_add_local_mac_ipaddr_entry(rdma40g_cqp* cqp, rdma40g_local_mac_ip_info* info,
                                                                std::uint64_t scratch, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_delete_local_mac_ipaddr_entry(rdma40g_cqp* cqp, std::uint64_t scratch,
                                                                   std::uint8_t entry_index, std::uint8_t post);
[[nodiscard]] rdma40g_status rdma40g_manage_quad_hash_table_entry(rdma40g_cqp* cqp, rdma40g_qhash_info* info,
                                                                  std::uint64_t scratch, std::uint8_t post);
