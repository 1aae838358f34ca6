// The protocol engine's address tables: the ARP cache (by index), the
// local IP table (an index allocated first, then filled), the APBVT's ports
// and the quad-hash entries. A command naming an entry that is not there,
// an index past its table, or a table with no free entry fails and leaves
// the table as it was.
#include <algorithm>

#include "sim/devices/lan40g/lan40g_pe.h"

namespace sim {

using namespace lan40g;

namespace {

constexpr std::uint32_t kHeader = 24;
constexpr std::uint64_t kMacMask = 0xFFFFFFFFFFFF;
constexpr std::uint64_t kBit42 = std::uint64_t{1} << 42;
constexpr std::uint64_t kBit43 = std::uint64_t{1} << 43;
constexpr std::uint64_t kBit44 = std::uint64_t{1} << 44;
constexpr std::uint64_t kBit62 = std::uint64_t{1} << 62;
constexpr std::uint64_t kArpIndexMask = 0xFFFF;
constexpr std::uint64_t kLocalIpIndexMask = 0x3F;
constexpr std::uint32_t kMostLocalIps = 64;
constexpr std::uint64_t kApbvtPortMask = 0xFFFF;
// Quad hash: the entry type in header bits 42-44, flag 59, the 32-bit form
// bit 60, the manage code in 61-62 (0 delete, 1 add, 2 change the entry's id).
constexpr int kQhTypeShift = 42;
constexpr std::uint64_t kQhFlag59 = std::uint64_t{1} << 59;
constexpr std::uint64_t kQhIpv4 = std::uint64_t{1} << 60;
constexpr int kQhManageShift = 61;
constexpr std::uint64_t kQhIdMask = 0x3FFFF;

std::uint64_t Field(std::uint64_t value, int shift, std::uint64_t mask) { return value >> shift & mask; }

// Four address words from two quadwords (low half first), or the 32-bit
// form's one word in the second quadword's high half.
std::array<std::uint32_t, 4> Address(std::uint64_t first, std::uint64_t second, bool ipv4) {
  if (ipv4) return {static_cast<std::uint32_t>(second >> 32), 0, 0, 0};
  return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(first >> 32),
          static_cast<std::uint32_t>(second), static_cast<std::uint32_t>(second >> 32)};
}

bool SameTuple(const Lan40gPeQuadHash& a, const Lan40gPeQuadHash& b) {
  return a.type == b.type && a.port == b.port && a.port_a == b.port_a && a.address == b.address &&
         a.address1 == b.address1 && a.ipv4 == b.ipv4;
}

}  // namespace

// Bit 42 adds (43 permanent), bit 44 queries, neither deletes.
Lan40gPe::Result Lan40gPe::ManageArp(const WorkEntry& entry) {
  const std::uint64_t header = entry.qword(kHeader);
  const auto index = static_cast<std::uint32_t>(header & kArpIndexMask);
  if (index >= settings.arp_entries) return {.major = kPeErrorRing};
  if ((header & kBit42) != 0) {
    arp_[index] = {.ip = static_cast<std::uint32_t>(entry.qword(8)),
                   .mac = entry.qword(16) & kMacMask,
                   .permanent = (header & kBit43) != 0};
    return {};
  }
  if (!arp_.contains(index)) return {.major = kPeErrorRecord};
  if ((header & kBit44) == 0) arp_.erase(index);
  return {};
}

// The lowest free index, answered as the return value.
Lan40gPe::Result Lan40gPe::AllocateLocalIp(const WorkEntry&) {
  const std::uint32_t entries = std::min(settings.local_ip_entries, kMostLocalIps);
  for (std::uint32_t index = 0; index < entries; ++index) {
    if (local_ips_.contains(index)) continue;
    local_ips_.emplace(index, Lan40gPeLocalIp{});
    return {.value = index};
  }
  return {.major = kPeErrorFull};
}

// Bit 62 deletes; else an add fills an allocated entry: the 32-bit address
// (quadword 16) with bit 42, the 128-bit one (0 and 8) with bit 43, the
// MAC address (32).
Lan40gPe::Result Lan40gPe::ManageLocalIp(const WorkEntry& entry) {
  const std::uint64_t header = entry.qword(kHeader);
  const auto found = local_ips_.find(static_cast<std::uint32_t>(header & kLocalIpIndexMask));
  if (found == local_ips_.end()) return {.major = kPeErrorRecord};
  if ((header & kBit62) != 0) {
    local_ips_.erase(found);
    return {};
  }
  Lan40gPeLocalIp ip;
  ip.added = true;
  ip.mac = entry.qword(32) & kMacMask;
  if ((header & kBit42) != 0) ip.ipv4 = static_cast<std::uint32_t>(entry.qword(16));
  if ((header & kBit43) != 0) ip.ipv6 = Address(entry.qword(0), entry.qword(8), false);
  found->second = ip;
  return {};
}

// Bit 62 adds the port in quadword 16; without it the port goes.
Lan40gPe::Result Lan40gPe::ManageApbvt(const WorkEntry& entry) {
  const auto port = static_cast<std::uint32_t>(entry.qword(16) & kApbvtPortMask);
  if ((entry.qword(kHeader) & kBit62) != 0) {
    apbvt_.insert(port);
    return {};
  }
  if (apbvt_.erase(port) == 0) return {.major = kPeErrorRecord};
  return {};
}

// An entry is told by its type, ports and addresses: an add of one that is
// there, or a delete or change of one that is not, fails.
Lan40gPe::Result Lan40gPe::ManageQuadHash(const WorkEntry& entry) {
  const std::uint64_t header = entry.qword(kHeader);
  const auto type = static_cast<std::uint32_t>(Field(header, kQhTypeShift, 0x7));
  const auto manage = static_cast<std::uint32_t>(Field(header, kQhManageShift, 0x3));
  if (type < 1 || type > 4 || manage > 2) return {.major = kPeErrorRing};
  const std::uint64_t ids = entry.qword(8);
  Lan40gPeQuadHash hash;
  hash.type = type;
  hash.id = static_cast<std::uint32_t>(Field(ids, 32, kQhIdMask));
  hash.ipv4 = (header & kQhIpv4) != 0;
  hash.flag59 = (header & kQhFlag59) != 0;
  if (type != 4) hash.port = static_cast<std::uint32_t>(ids & kApbvtPortMask);
  if (type == 1) hash.port_a = static_cast<std::uint32_t>(Field(ids, 16, kApbvtPortMask));
  hash.address = Address(entry.qword(32), entry.qword(40), hash.ipv4);
  if (type == 1) hash.address1 = Address(entry.qword(48), entry.qword(56), hash.ipv4);
  const auto found =
      std::find_if(quad_hash_.begin(), quad_hash_.end(), [&](const Lan40gPeQuadHash& e) { return SameTuple(e, hash); });
  if (manage == 1) {
    if (found != quad_hash_.end()) return {.major = kPeErrorRecord};
    quad_hash_.push_back(hash);
    return {};
  }
  if (found == quad_hash_.end()) return {.major = kPeErrorRecord};
  if (manage == 0) {
    quad_hash_.erase(found);
  } else {
    *found = hash;
  }
  return {};
}

}  // namespace sim
