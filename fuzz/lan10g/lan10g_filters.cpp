// The 10-gigabit shared code's receive filters under any sequence of calls
// with any entries, pools, VLANs, addresses and lists: receive addresses
// and their pools, address insertion, secondary and multicast lists, the
// unicast hash table, the VLAN filter and pool filter, anti-spoofing.
//
// Input: the settings byte (bits 0-1 the generation: dorran, velnik,
// tessal, orvik; bits 2-3 the receive-address entries: 4, 16, 128, or 127
// with the storage address in entry 127; bits 4-6 the multicast filter
// type, 4-7 being none; bit 7 virtualisation on), a second settings byte
// (bit 0 the user set promiscuous mode; bit 1 the VLAN pool filter starts
// with entries 1-62 taken), then steps: an operation byte (modulo 18) and
// its operands as Step() reads them; operands read 0 once the input has run
// out. An entry is one byte, a pool one byte (0xFF: every pool), a VLAN two
// (below 0xF000 the low 12 bits, else the low 13: half of them too high).
//
// Every access must stay inside the filter tables (receive-address entries
// below the table's size, the storage address's pool bits, the multicast,
// unicast hash, VLAN, VLAN pool and anti-spoofing tables and the two control
// registers); a bad entry, pool or VLAN gets its status with nothing written
// and the context as it was; what a call succeeds at is in the registers
// (the address and valid bit, the pool bits, the VLAN's filter bit while any
// pool uses it, the multicast table as the shadow holds it, promiscuous mode
// by the overflow rule); no shift is undefined (the sanitizer stops it).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "lan10g_context.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_common.h"
#include "sim/machine.h"

namespace {

constexpr std::uint32_t kSpan = 0x10000;  // every filter register sits below
constexpr std::uint32_t kEntries = 128;
constexpr std::uint32_t kMaxSteps = 96;
constexpr std::uint32_t kMaxList = 40;
constexpr std::uint8_t kPermanent[6] = {0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x5D};

struct Device {
  std::array<std::uint32_t, kSpan / 4> words{};
  std::uint32_t writes = 0;
  const lan10g_hw* hw = nullptr;
};
Device* gDevice = nullptr;

std::uint32_t& At(std::uint32_t offset) { return gDevice->words[offset / 4]; }

// What each register word of the span is to the filters: an entry of the
// receive-address table, a pool word of an entry, another filter table or
// control register, the virtualisation control, or none. Made once, so that
// the check of every access is a look-up, not a walk of the table.
enum class Kind : std::uint8_t { kNone, kAddress, kPools, kTable, kVirtualisation };
struct Word {
  Kind kind = Kind::kNone;
  std::uint8_t entry = 0;  // of the receive-address table, for kAddress and kPools
};

const std::array<Word, kSpan / 4>& Words() {
  static const auto* const words = [] {
    auto* made = new std::array<Word, kSpan / 4>{};
    const auto mark = [&](std::uint32_t offset, Kind kind, std::uint32_t entry = 0) {
      (*made)[offset / 4] = {kind, static_cast<std::uint8_t>(entry)};
    };
    const auto table = [&](std::uint32_t base, std::uint32_t count) {
      for (std::uint32_t i = 0; i < count; ++i) mark(base + 4 * i, Kind::kTable);
    };
    table(LAN10G_MTA(0), LAN10G_MC_TABLE_WORDS);
    table(LAN10G_UTA(0), LAN10G_UTA_WORDS);
    table(LAN10G_VFTA(0), LAN10G_VLAN_TABLE_WORDS);
    table(LAN10G_VLVF(0), LAN10G_VLVF_ENTRIES);
    table(LAN10G_VLVB_LO(0), 2 * LAN10G_VLVF_ENTRIES);
    table(LAN10G_PFVFSPOOF(0), LAN10G_PFVFSPOOF_REGS);
    mark(LAN10G_MCSTCTRL, Kind::kTable);
    mark(LAN10G_FCTRL, Kind::kTable);
    mark(LAN10G_VT_CTL, Kind::kVirtualisation);
    for (std::uint32_t i = 0; i < 2 * kEntries; ++i) mark(LAN10G_MPSAR_LO(0) + 4 * i, Kind::kPools, i / 2);
    // Address entries last: where one would meet another table, it wins.
    for (std::uint32_t i = 0; i < kEntries; ++i) {
      mark(LAN10G_RAL(i), Kind::kAddress, i);
      mark(LAN10G_RAH(i), Kind::kAddress, i);
    }
    return made;
  }();
  return *words;
}

// Whether software may reach the register: writes only the tables, reads
// also the virtualisation control.
bool Reachable(std::uint32_t offset, bool write) {
  const lan10g_hw* hw = gDevice->hw;
  const std::uint32_t entries = hw->mac.rar_count;
  if (offset % 4 != 0) return false;
  const Word word = Words()[offset / 4];
  switch (word.kind) {
    case Kind::kAddress:
      return write ? word.entry < entries : word.entry < std::max(entries, hw->mac.rar_highest_used);
    case Kind::kPools:
      return word.entry < entries || word.entry == hw->mac.san_rar_index;
    case Kind::kTable:
      return true;
    case Kind::kVirtualisation:
      return !write;
    case Kind::kNone:
      break;
  }
  return false;
}

HWL_STATUS ReadRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  fuzz::Check(offset < kSpan && Reachable(offset, false), "a read outside the filter tables");
  *value = At(offset);
  return 0;
}

HWL_STATUS WriteRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t value) {
  fuzz::Check(offset < kSpan && Reachable(offset, true), "a write outside the filter tables");
  At(offset) = value;
  ++gDevice->writes;
  return 0;
}

std::int32_t PermanentAddress(lan10g_hw*, std::uint8_t* addr) {
  std::memcpy(addr, kPermanent, 6);
  return LAN10G_SUCCESS;
}

// A caller's list: seven bytes an entry, the address then its pool.
std::uint8_t* NextEntry(lan10g_hw*, std::uint8_t** position, std::uint32_t* pool) {
  std::uint8_t* addr = *position;
  *pool = addr[6];
  *position += 7;
  return addr;
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t Pool() {
    const std::uint8_t pool = Byte();
    return pool == 0xFF ? LAN10G_CLEAR_VMDQ_ALL : pool;
  }
  std::uint32_t Vlan() {
    const std::uint32_t v = Byte() | std::uint32_t{Byte()} << 8;
    return v < 0xF000 ? v & 0xFFF : v & 0x1FFF;
  }
  std::array<std::uint8_t, 6> Address() {
    std::array<std::uint8_t, 6> addr{};
    for (std::uint8_t& byte : addr) byte = Byte();
    return addr;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::uint32_t Low(const std::uint8_t* a) {
  return a[0] | std::uint32_t{a[1]} << 8 | std::uint32_t{a[2]} << 16 | std::uint32_t{a[3]} << 24;
}
std::uint32_t High(const std::uint8_t* a) { return a[4] | std::uint32_t{a[5]} << 8; }
std::uint32_t PoolRegister(std::uint32_t entry, std::uint32_t pool) {
  return pool < 32 ? LAN10G_MPSAR_LO(entry) : LAN10G_MPSAR_HI(entry);
}
bool PoolSet(std::uint32_t entry, std::uint32_t pool) { return (At(PoolRegister(entry, pool)) >> (pool % 32) & 1) != 0; }
bool Holds(std::uint32_t entry, const std::uint8_t* a) {
  return At(LAN10G_RAL(entry)) == Low(a) && (At(LAN10G_RAH(entry)) & 0xFFFF) == High(a) &&
         (At(LAN10G_RAH(entry)) & LAN10G_RAH_AV) != 0;
}

// A refused call: its status, nothing written, the context as it was.
void CheckRefused(std::int32_t status, std::int32_t expected, const lan10g_hw& before, const lan10g_hw* hw,
                  std::uint32_t writes_before, const char* what) {
  fuzz::Check(status == expected, what);
  fuzz::Check(gDevice->writes == writes_before, "a refused call wrote");
  fuzz::Check(std::memcmp(&before, hw, sizeof before) == 0, "a refused call changed the context");
}

// The pool filter entry a VLAN gets, as the hardware's table says.
std::int32_t ExpectedSlot(std::uint32_t vlan) {
  if (vlan == 0) return 0;
  std::int32_t free = 0;
  for (std::uint32_t i = 1; i < LAN10G_VLVF_ENTRIES; ++i) {
    const std::uint32_t entry = At(LAN10G_VLVF(i));
    if (entry == 0 && free == 0) free = static_cast<std::int32_t>(i);
    if (entry != 0 && (entry & LAN10G_VLVF_VLANID_MASK) == vlan) return static_cast<std::int32_t>(i);
  }
  return free != 0 ? free : LAN10G_ERR_NO_SPACE;
}

// A VLAN call: set_vfta, or set_vlvf alone.
void VlanStep(lan10g_hw* hw, Input& in, bool filter_too) {
  const std::uint32_t vlan = in.Vlan();
  const std::uint32_t pool = in.Pool();
  const bool on = (in.Byte() & 1) != 0;
  const lan10g_hw before = *hw;
  const std::uint32_t writes = gDevice->writes;
  const std::uint32_t vfta = LAN10G_VFTA((vlan >> 5) & 0x7F);
  const bool bit_before = (At(vfta) >> (vlan & 0x1F) & 1) != 0;
  const bool virtualised = (At(LAN10G_VT_CTL) & LAN10G_VT_CTL_VT_ENABLE) != 0;
  std::int32_t expected = LAN10G_SUCCESS;
  std::int32_t slot = -1;
  if (vlan > LAN10G_MAX_VLAN) {
    expected = LAN10G_ERR_PARAM;
  } else if (virtualised && pool > LAN10G_MAX_POOL) {
    expected = LAN10G_ERR_INVALID_ARGUMENT;
  } else if (virtualised) {
    slot = ExpectedSlot(vlan);
    if (slot < 0) expected = slot;
  }
  bool changed = true;
  const std::int32_t status = filter_too ? lan10g_set_vfta_generic(hw, vlan, pool, on)
                                         : lan10g_set_vlvf_generic(hw, vlan, pool, on, &changed);
  if (expected != LAN10G_SUCCESS) {
    CheckRefused(status, expected, before, hw, writes, "VLAN: not the status of a refused call");
    return;
  }
  fuzz::Check(status == LAN10G_SUCCESS, "VLAN: a good call failed");
  bool used = on;
  if (slot >= 0) {
    const std::uint32_t entry = static_cast<std::uint32_t>(slot);
    fuzz::Check((At(pool < 32 ? LAN10G_VLVB_LO(entry) : LAN10G_VLVB_HI(entry)) >> (pool % 32) & 1) == (on ? 1u : 0u),
                "VLAN: the pool's bit");
    used = (At(LAN10G_VLVB_LO(entry)) | At(LAN10G_VLVB_HI(entry))) != 0;
    fuzz::Check(At(LAN10G_VLVF(entry)) == (used ? LAN10G_VLVF_VIEN | vlan : 0), "VLAN: the pool filter entry");
  }
  if (filter_too) {
    // The filter bit follows the call, but stays while another pool uses the VLAN.
    const bool bit = (At(vfta) >> (vlan & 0x1F) & 1) != 0;
    fuzz::Check(bit == (on || (used && bit_before)), "VLAN: the filter bit");
  } else {
    fuzz::Check(changed == (on || !used || slot < 0), "VLAN: the changed flag");
  }
}

void Step(lan10g_hw* hw, Input& in, bool user_promisc) {
  const lan10g_hw before = *hw;
  const std::uint32_t writes = gDevice->writes;
  const std::uint32_t entries = hw->mac.rar_count;
  const std::uint8_t operation = in.Byte() % 18;
  switch (operation) {
    case 0: {  // set_rar
      const std::uint32_t entry = in.Byte();
      std::array<std::uint8_t, 6> addr = in.Address();
      const std::uint32_t pool = in.Pool();
      const std::uint32_t enable = in.Byte() & 1;
      const std::uint32_t kept = entry < kEntries ? At(LAN10G_RAH(entry)) & LAN10G_RAH_KEPT : 0;
      const std::int32_t status = lan10g_set_rar_generic(hw, entry, addr.data(), pool, enable);
      if (entry >= entries || pool > LAN10G_MAX_POOL) {
        CheckRefused(status, LAN10G_ERR_INVALID_ARGUMENT, before, hw, writes, "set_rar: not -32");
        return;
      }
      fuzz::Check(status == LAN10G_SUCCESS && At(LAN10G_RAL(entry)) == Low(addr.data()) &&
                      At(LAN10G_RAH(entry)) == (kept | High(addr.data()) | (enable != 0 ? LAN10G_RAH_AV : 0)) &&
                      PoolSet(entry, pool),
                  "set_rar: not the entry asked");
      return;
    }
    case 1: {  // clear_rar
      const std::uint32_t entry = in.Byte();
      const std::int32_t status = lan10g_clear_rar_generic(hw, entry);
      if (entry >= entries) {
        CheckRefused(status, LAN10G_ERR_INVALID_ARGUMENT, before, hw, writes, "clear_rar: not -32");
        return;
      }
      fuzz::Check(status == LAN10G_SUCCESS && At(LAN10G_RAL(entry)) == 0 &&
                      (At(LAN10G_RAH(entry)) & ~LAN10G_RAH_KEPT) == 0 && At(LAN10G_MPSAR_LO(entry)) == 0 &&
                      At(LAN10G_MPSAR_HI(entry)) == 0,
                  "clear_rar: the entry is left");
      return;
    }
    case 2: {  // set_vmdq
      const std::uint32_t entry = in.Byte();
      const std::uint32_t pool = in.Pool();
      const std::int32_t status = lan10g_set_vmdq_generic(hw, entry, pool);
      if (entry >= entries || pool > LAN10G_MAX_POOL) {
        CheckRefused(status, LAN10G_ERR_INVALID_ARGUMENT, before, hw, writes, "set_vmdq: not -32");
        return;
      }
      fuzz::Check(status == LAN10G_SUCCESS && PoolSet(entry, pool), "set_vmdq: the pool is not set");
      return;
    }
    case 3: {  // clear_vmdq
      const std::uint32_t entry = in.Byte();
      const std::uint32_t pool = in.Pool();
      const bool had_pools = entry < kEntries && (At(LAN10G_MPSAR_LO(entry)) | At(LAN10G_MPSAR_HI(entry))) != 0;
      const std::int32_t status = lan10g_clear_vmdq_generic(hw, entry, pool);
      if (entry >= entries || (pool > LAN10G_MAX_POOL && pool != LAN10G_CLEAR_VMDQ_ALL)) {
        CheckRefused(status, LAN10G_ERR_INVALID_ARGUMENT, before, hw, writes, "clear_vmdq: not -32");
        return;
      }
      fuzz::Check(status == LAN10G_SUCCESS, "clear_vmdq: a good call failed");
      const bool none = At(LAN10G_MPSAR_LO(entry)) == 0 && At(LAN10G_MPSAR_HI(entry)) == 0;
      fuzz::Check(pool == LAN10G_CLEAR_VMDQ_ALL ? none : !PoolSet(entry, pool), "clear_vmdq: the pool is left");
      fuzz::Check(!none || !had_pools || entry == 0 || (At(LAN10G_RAH(entry)) & LAN10G_RAH_AV) == 0,
                  "clear_vmdq: an entry in no pool is left valid");
      return;
    }
    case 4: {  // set_vmdq_san_mac
      const std::uint32_t pool = in.Pool();
      const std::int32_t status = lan10g_set_vmdq_san_mac_generic(hw, pool);
      if (pool > LAN10G_MAX_POOL) {
        CheckRefused(status, LAN10G_ERR_INVALID_ARGUMENT, before, hw, writes, "set_vmdq_san_mac: not -32");
        return;
      }
      const std::uint32_t entry = hw->mac.san_rar_index;
      fuzz::Check(status == LAN10G_SUCCESS && PoolSet(entry, pool) &&
                      (At(LAN10G_MPSAR_LO(entry)) | At(LAN10G_MPSAR_HI(entry))) == 1u << (pool % 32),
                  "set_vmdq_san_mac: not the one pool");
      return;
    }
    case 5: {  // insert_mac_addr
      std::array<std::uint8_t, 6> addr = in.Address();
      const std::uint32_t pool = in.Pool();
      std::array<std::uint32_t, 2 * kEntries> old{};  // low and high of each entry
      for (std::uint32_t i = 0; i < kEntries; ++i) {
        old[2 * i] = At(LAN10G_RAL(i));
        old[2 * i + 1] = At(LAN10G_RAH(i));
      }
      const std::int32_t result = lan10g_insert_mac_addr_generic(hw, addr.data(), pool);
      if (result < 0) {
        const bool full = hw->mac.rar_highest_used >= entries;
        fuzz::Check(result == LAN10G_ERR_INVALID_MAC_ADDR ? full : pool > LAN10G_MAX_POOL,
                    "insert_mac_addr: refused without cause");
        CheckRefused(result, result, before, hw, writes, "");
        return;
      }
      const std::uint32_t entry = static_cast<std::uint32_t>(result);
      fuzz::Check(pool <= LAN10G_MAX_POOL && entry < entries && entry < hw->mac.rar_highest_used &&
                      hw->mac.rar_highest_used <= std::max(entries, before.mac.rar_highest_used),
                  "insert_mac_addr: an entry past the table");
      // A new entry (the first empty one, or the next past the high-water
      // mark) holds the address valid; a match (which may be an invalid
      // entry past the first empty one) is left as it was.
      std::uint32_t first_empty = before.mac.rar_highest_used;
      for (std::uint32_t i = 0; i < before.mac.rar_highest_used; ++i) {
        if ((old[2 * i + 1] & LAN10G_RAH_AV) == 0) {
          first_empty = i;
          break;
        }
      }
      const bool matched = entry != first_empty && entry != before.mac.rar_highest_used;
      fuzz::Check(matched ? At(LAN10G_RAL(entry)) == old[2 * entry] && At(LAN10G_RAH(entry)) == old[2 * entry + 1]
                          : Holds(entry, addr.data()),
                  "insert_mac_addr: the entry does not hold the address");
      fuzz::Check(PoolSet(entry, pool) == (entry != 0 || pool != 0), "insert_mac_addr: the pool");
      return;
    }
    case 6: {  // update_uc_addr_list
      const std::uint32_t count = std::min<std::uint32_t>(in.Byte(), kMaxList);
      std::vector<std::uint8_t> list(7 * count);
      for (std::uint8_t& byte : list) byte = in.Byte();
      const bool promiscuous = (At(LAN10G_FCTRL) & LAN10G_FCTRL_UPE) != 0;
      const std::uint32_t overflow_before = hw->addr_filter.uc_overflow_promisc;
      const std::int32_t status = lan10g_update_uc_addr_list_generic(hw, list.data(), count, NextEntry);
      // Where each address goes: the next free entry, unless its pool is refused.
      std::uint32_t used = 1;
      std::uint32_t overflow = 0;
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = &list[7 * i];
        if (used >= entries) {
          ++overflow;
        } else if (entry[6] <= LAN10G_MAX_POOL) {
          fuzz::Check(Holds(used, entry) && PoolSet(used, entry[6]), "uc list: an address not in its entry");
          ++used;
        }
      }
      fuzz::Check(status == LAN10G_SUCCESS && hw->addr_filter.uc_rar_used == used &&
                      hw->addr_filter.uc_overflow_promisc == overflow,
                  "uc list: the counts");
      for (std::uint32_t i = used; i < entries && i < before.addr_filter.uc_rar_used; ++i) {
        fuzz::Check((At(LAN10G_RAH(i)) & LAN10G_RAH_AV) == 0, "uc list: an old entry left valid");
      }
      bool expected = promiscuous;
      if (!user_promisc && overflow != 0 && overflow_before == 0) expected = true;
      if (!user_promisc && overflow == 0 && overflow_before != 0) expected = false;
      fuzz::Check(((At(LAN10G_FCTRL) & LAN10G_FCTRL_UPE) != 0) == expected, "uc list: promiscuous mode");
      return;
    }
    case 7: {  // update_mc_addr_list
      const std::uint8_t settings = in.Byte();
      const std::uint32_t count = std::min<std::uint32_t>(settings >> 1, kMaxList);
      std::vector<std::uint8_t> list(7 * count);
      for (std::uint8_t& byte : list) byte = in.Byte();
      const std::uint32_t control = At(LAN10G_MCSTCTRL);
      const std::int32_t status = lan10g_update_mc_addr_list_generic(hw, list.data(), count, NextEntry,
                                                                     (settings & 1) != 0);
      fuzz::Check(status == LAN10G_SUCCESS && hw->addr_filter.mc_table_used == count, "mc list: the count");
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t vector = lan10g_mta_vector(hw, &list[7 * i]);
        fuzz::Check(vector < 0x1000 && (hw->mac.mc_table_shadow[vector >> 5] >> (vector & 0x1F) & 1) != 0,
                    "mc list: an address not hashed in");
      }
      for (std::uint32_t i = 0; i < LAN10G_MC_TABLE_WORDS; ++i) {
        fuzz::Check(At(LAN10G_MTA(i)) == hw->mac.mc_table_shadow[i], "mc list: the table is not the shadow");
      }
      fuzz::Check(At(LAN10G_MCSTCTRL) == (count > 0 ? hw->mac.mc_hash_select | LAN10G_MCSTCTRL_MFE : control),
                  "mc list: the filter control");
      return;
    }
    case 8: {  // enable_mc, disable_mc
      const bool enable = (in.Byte() & 1) != 0;
      const std::uint32_t control = At(LAN10G_MCSTCTRL);
      const std::int32_t status = enable ? lan10g_enable_mc_generic(hw) : lan10g_disable_mc_generic(hw);
      const std::uint32_t expected =
          hw->addr_filter.mc_table_used == 0 ? control
                                             : hw->mac.mc_hash_select | (enable ? LAN10G_MCSTCTRL_MFE : 0);
      fuzz::Check(status == LAN10G_SUCCESS && At(LAN10G_MCSTCTRL) == expected, "enable/disable mc: the control");
      return;
    }
    case 9: {  // init_rx_addrs, with the caller's address or none
      std::array<std::uint8_t, 6> addr = in.Address();
      std::memcpy(hw->mac.current_addr, addr.data(), 6);
      const bool valid = lan10g_validate_mac_addr(addr.data()) == LAN10G_SUCCESS;
      fuzz::Check(lan10g_init_rx_addrs_generic(hw) == LAN10G_SUCCESS, "init_rx_addrs failed");
      fuzz::Check(std::memcmp(hw->mac.current_addr, valid ? addr.data() : kPermanent, 6) == 0,
                  "init_rx_addrs: the current address");
      fuzz::Check(!valid || (Holds(0, addr.data()) && PoolSet(0, 0) == false), "init_rx_addrs: entry 0");
      for (std::uint32_t i = 1; i < entries; ++i) {
        fuzz::Check(At(LAN10G_RAL(i)) == 0 && At(LAN10G_RAH(i)) == 0, "init_rx_addrs: an entry left");
      }
      for (std::uint32_t i = 0; i < LAN10G_MC_TABLE_WORDS; ++i) {
        fuzz::Check(At(LAN10G_MTA(i)) == 0 && At(LAN10G_UTA(i)) == 0, "init_rx_addrs: a hash table left");
      }
      fuzz::Check(hw->addr_filter.uc_rar_used == 1 && hw->addr_filter.uc_overflow_promisc == 0 &&
                      hw->addr_filter.mc_table_used == 0 && At(LAN10G_MCSTCTRL) == hw->mac.mc_hash_select,
                  "init_rx_addrs: the counts");
      return;
    }
    case 10:
      VlanStep(hw, in, true);
      return;
    case 11:
      VlanStep(hw, in, false);
      return;
    case 12: {  // clear_vfta
      fuzz::Check(lan10g_clear_vfta_generic(hw) == LAN10G_SUCCESS, "clear_vfta failed");
      for (std::uint32_t i = 0; i < LAN10G_VLAN_TABLE_WORDS; ++i) {
        fuzz::Check(At(LAN10G_VFTA(i)) == 0 && At(LAN10G_VLVB_LO(i / 2) + 4 * (i % 2)) == 0 &&
                        At(LAN10G_VLVF(i / 2)) == 0,
                    "clear_vfta: a VLAN left");
      }
      return;
    }
    case 13:
    case 14: {  // MAC or VLAN anti-spoofing
      const bool mac = operation == 13;
      const bool enable = (in.Byte() & 1) != 0;
      const std::uint32_t pool = in.Byte();
      std::array<std::uint32_t, LAN10G_PFVFSPOOF_REGS> expected{};
      for (std::uint32_t j = 0; j < expected.size(); ++j) expected[j] = At(LAN10G_PFVFSPOOF(j));
      const bool acts = hw->mac.type != lan10g_mac_dorran && pool <= LAN10G_MAX_POOL;
      if (acts && mac) {
        for (std::uint32_t j = 0; j < expected.size(); ++j) {
          const std::uint32_t own = j * 8 > pool ? 0 : j * 8 + 8 <= pool ? 8 : pool % 8;  // pools below the PF's
          expected[j] = enable ? (1u << own) - 1 : 0;
        }
      } else if (acts) {
        const std::uint32_t bit = 1u << (pool % 8 + LAN10G_VLAN_AS_SHIFT);
        expected[pool / 8] = enable ? expected[pool / 8] | bit : expected[pool / 8] & ~bit;
      }
      if (mac) {
        lan10g_set_mac_anti_spoofing_generic(hw, enable, pool);
      } else {
        lan10g_set_vlan_anti_spoofing_generic(hw, enable, pool);
      }
      for (std::uint32_t j = 0; j < expected.size(); ++j) {
        fuzz::Check(At(LAN10G_PFVFSPOOF(j)) == expected[j], "anti-spoofing: not the pools asked");
      }
      fuzz::Check(acts || gDevice->writes == writes, "anti-spoofing: written for no register");
      return;
    }
    case 15: {  // find_vlvf_slot
      const std::uint32_t vlan = in.Vlan();
      const std::int32_t expected = vlan > LAN10G_MAX_VLAN ? LAN10G_ERR_PARAM : ExpectedSlot(vlan);
      fuzz::Check(lan10g_find_vlvf_slot(hw, vlan) == expected, "find_vlvf_slot: not the VLAN's entry");
      fuzz::Check(gDevice->writes == writes, "find_vlvf_slot wrote");
      return;
    }
    case 16: {  // init_uta_tables
      fuzz::Check(lan10g_init_uta_tables_generic(hw) == LAN10G_SUCCESS, "init_uta_tables failed");
      for (std::uint32_t i = 0; i < LAN10G_UTA_WORDS; ++i) fuzz::Check(At(LAN10G_UTA(i)) == 0, "UTA: a word left");
      return;
    }
    default: {  // the multicast hash alone
      std::array<std::uint8_t, 6> addr = in.Address();
      const std::uint32_t vector = lan10g_mta_vector(hw, addr.data());
      fuzz::Check(vector < 0x1000 && (hw->mac.mc_hash_select <= 3 || vector == 0), "mta_vector: out of range");
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  sim::Machine machine(fuzz::Folder());
  const sim::ScopedMachine use(machine);
  machine.KeepRecords(false);

  Device device;
  gDevice = &device;
  {
    fuzz::Lan10gContext context(ReadRegister, WriteRegister);
    lan10g_hw* const hw = context.hw();
    device.hw = hw;
    const lan10g_mac_type types[] = {lan10g_mac_dorran, lan10g_mac_velnik, lan10g_mac_tessal, lan10g_mac_orvik};
    const std::uint32_t entries[] = {4, 16, 128, 127};
    hw->mac.type = types[data[0] & 0x3];
    hw->mac.rar_count = entries[(data[0] >> 2) & 0x3];
    hw->mac.san_rar_index = static_cast<std::uint8_t>(hw->mac.rar_count == 127 ? 127 : 0);
    hw->mac.rar_highest_used = 1;
    hw->mac.mc_hash_select = (data[0] >> 4) & 0x7;
    hw->mac.mc_table_size = LAN10G_MC_TABLE_WORDS;
    hw->mac.vlan_table_size = LAN10G_VLAN_TABLE_WORDS;
    hw->addr_filter.uc_rar_used = 1;
    hw->addr_filter.user_promisc = data[1] & 1;
    if ((data[0] & 0x80) != 0) At(LAN10G_VT_CTL) = LAN10G_VT_CTL_VT_ENABLE;
    if ((data[1] & 2) != 0) {
      for (std::uint32_t i = 1; i < LAN10G_VLVF_ENTRIES - 1; ++i) {
        At(LAN10G_VLVF(i)) = LAN10G_VLVF_VIEN | (3000 + i);
        At(LAN10G_VLVB_LO(i)) = 1u << (i % 32);
      }
    }
    lan10g_init_filter_ops_generic(hw);
    hw->mac.ops.get_mac_addr = PermanentAddress;
    hw->mac.ops.set_rar = lan10g_set_rar_generic;
    hw->mac.ops.clear_rar = lan10g_clear_rar_generic;

    Input in(data + 2, size - 2);
    for (std::uint32_t step = 0; step < kMaxSteps && !in.done(); ++step) {
      Step(hw, in, hw->addr_filter.user_promisc != 0);
      fuzz::Check(hw->addr_filter.uc_rar_used <= std::max(1u, hw->mac.rar_count) &&
                      hw->mac.rar_highest_used <= hw->mac.rar_count,
                  "a count past the table");
    }
  }
  gDevice = nullptr;
  fuzz::Check(machine.allocations.live.empty(), "a heap block is left");
  return 0;
}
