// The link-security registers and the IPsec SA engine of the later
// controllers: the receive SAs behind an index and read command, a write
// bit that adds the staged words as the next SA (and, cleared after a read,
// deletes the SA read), a busy bit after each command; the transmit SAs
// behind their own index. The engine only keeps the tables: frames pass
// unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

namespace lan1g_security {
constexpr std::uint32_t kRxSaIndex = 0xB400;  // bits 0-7 the index, bit 31 reads the SA into the words
constexpr std::uint32_t kRxSaTag = 0xB404;
constexpr std::uint32_t kRxSaControl = 0xB408;  // bit 31 busy, bit 30 write/valid, bits 8-16 count, bits 2-4 mode
constexpr std::uint32_t kRxSaWord = 0xB40C;
constexpr std::uint32_t kRxSaSelector = 0xB410;  // four words
constexpr std::uint32_t kRxSaKey = 0xB420;       // four words
constexpr std::uint32_t kIpsecControl = 0xB430;
constexpr std::uint32_t kTxSaIndex = 0xB450;
constexpr std::uint32_t kTxSaTag = 0xB454;
constexpr std::uint32_t kTxSaSelector = 0xB460;  // four words
constexpr std::uint32_t kReadCommand = 0x80000000;
constexpr std::uint32_t kBusy = 0x80000000;
constexpr std::uint32_t kWrite = 0x40000000;
constexpr std::uint32_t kModeBits = 0x1C;
constexpr std::uint32_t kEntries = 256;

// The link-security block's registers, plain words.
constexpr std::uint32_t kWiresafeRegisters[] = {
    0xB004, 0xB008, 0xB00C, 0xB010, 0xB018, 0xB01C, 0xB020, 0xB024, 0xB028, 0xB02C,  // transmit
    0xB304, 0xB310, 0xB314, 0xB330, 0xB350, 0xB354, 0xB358, 0xB35C, 0xB3D0, 0xB3E0,  // receive
};

template <typename Plain>
constexpr void AddSecurityRows(Plain plain) {
  for (std::uint32_t offset : kWiresafeRegisters) plain("LINKSEC", offset);
  for (std::uint32_t offset = kRxSaIndex; offset <= kIpsecControl; offset += 4) plain("IPSRX", offset);
  for (std::uint32_t offset = kTxSaIndex; offset <= kTxSaSelector + 12; offset += 4) plain("IPSTX", offset);
}
}  // namespace lan1g_security

struct Lan1gIpsecRxSa {
  std::uint32_t tag = 0;
  std::array<std::uint32_t, 4> selector{};
  std::uint32_t word = 0;
  std::array<std::uint32_t, 4> key{};
  std::uint32_t mode = 0;  // bits 2-4 of the control as written
  bool operator==(const Lan1gIpsecRxSa&) const = default;
};

struct Lan1gIpsecTxSa {
  std::uint32_t tag = 0;
  std::array<std::uint32_t, 4> selector{};
};

struct Lan1gIpsec {
  std::vector<Lan1gIpsecRxSa> rx;  // in index order: an add appends, a delete closes the gap
  std::array<Lan1gIpsecTxSa, lan1g_security::kEntries> tx{};
  std::uint32_t adds = 0;
  std::uint32_t deletes = 0;
  std::uint32_t reads = 0;  // read commands
  // Engine state.
  std::uint32_t busy_left = 0;  // reads still to see the busy bit
  bool write_bit = false;       // bit 30 as last written
};

}  // namespace sim
