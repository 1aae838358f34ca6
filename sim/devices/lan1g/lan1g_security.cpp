// The IPsec SA engine behind 0xB400-0xB46C (lan1g_security.h).
#include "sim/devices/lan1g/lan1g_internal.h"

namespace sim {

using namespace lan1g_security;

void Lan1g::AddSecurity() {
  auto show_control = [this](RegisterFile& file) {
    std::uint32_t value = static_cast<std::uint32_t>(file.Value(kRxSaControl)) & ~(kBusy | (0x1FFu << 8));
    value |= static_cast<std::uint32_t>(ipsec.rx.size()) << 8;
    const bool busy = !ipsec_busy_reads.has_value() || ipsec.busy_left != 0;
    if (busy) value |= kBusy;
    file.Set(kRxSaControl, value);
  };
  // The read command copies the SA the index names into the words (zeros
  // past the last one).
  registers.OnWrite(kRxSaIndex, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    const auto value = static_cast<std::uint32_t>(written);
    file.Set(offset, value & ~kReadCommand);
    if ((value & kReadCommand) == 0) return;
    ++ipsec.reads;
    const std::uint32_t index = value & 0xFF;
    const Lan1gIpsecRxSa sa = index < ipsec.rx.size() ? ipsec.rx[index] : Lan1gIpsecRxSa{};
    file.Set(kRxSaTag, sa.tag);
    file.Set(kRxSaWord, sa.word);
    for (std::uint32_t i = 0; i < 4; ++i) {
      file.Set(kRxSaSelector + 4 * i, sa.selector[i]);
      file.Set(kRxSaKey + 4 * i, sa.key[i]);
    }
  });
  registers.OnWrite(kRxSaControl, [this, show_control](RegisterFile& file, std::uint32_t, std::uint64_t written) {
    const auto value = static_cast<std::uint32_t>(written);
    const bool write = (value & kWrite) != 0;
    if (write && ipsec.rx.size() < kEntries) {
      Lan1gIpsecRxSa sa;
      sa.tag = static_cast<std::uint32_t>(file.Value(kRxSaTag));
      sa.word = static_cast<std::uint32_t>(file.Value(kRxSaWord));
      for (std::uint32_t i = 0; i < 4; ++i) {
        sa.selector[i] = static_cast<std::uint32_t>(file.Value(kRxSaSelector + 4 * i));
        sa.key[i] = static_cast<std::uint32_t>(file.Value(kRxSaKey + 4 * i));
      }
      sa.mode = value & kModeBits;
      ipsec.rx.push_back(sa);
      ++ipsec.adds;
    } else if (!write && ipsec.write_bit) {
      // Valid cleared: the SA the index names goes.
      const std::uint32_t index = static_cast<std::uint32_t>(file.Value(kRxSaIndex)) & 0xFF;
      if (index < ipsec.rx.size()) {
        ipsec.rx.erase(ipsec.rx.begin() + index);
        ++ipsec.deletes;
      }
    }
    ipsec.write_bit = write;
    ipsec.busy_left = ipsec_busy_reads.value_or(0);
    file.Set(kRxSaControl, value & (kWrite | kModeBits));
    show_control(file);
  });
  registers.OnRead(kRxSaControl, [this, show_control](RegisterFile& file, std::uint32_t) {
    show_control(file);
    if (ipsec.busy_left != 0) --ipsec.busy_left;
  });
  // The transmit SAs: the index loads the entry's words, a word written
  // stores into the entry the index names.
  registers.OnWrite(kTxSaIndex, [this](RegisterFile& file, std::uint32_t, std::uint64_t written) {
    const Lan1gIpsecTxSa& sa = ipsec.tx[written & 0xFF];
    file.Set(kTxSaTag, sa.tag);
    for (std::uint32_t i = 0; i < 4; ++i) file.Set(kTxSaSelector + 4 * i, sa.selector[i]);
  });
  auto tx_entry = [this](RegisterFile& file) -> Lan1gIpsecTxSa& { return ipsec.tx[file.Value(kTxSaIndex) & 0xFF]; };
  registers.OnWrite(kTxSaTag, [tx_entry](RegisterFile& file, std::uint32_t, std::uint64_t written) {
    tx_entry(file).tag = static_cast<std::uint32_t>(written);
  });
  for (std::uint32_t i = 0; i < 4; ++i) {
    registers.OnWrite(kTxSaSelector + 4 * i, [tx_entry, i](RegisterFile& file, std::uint32_t, std::uint64_t written) {
      tx_entry(file).selector[i] = static_cast<std::uint32_t>(written);
    });
  }
}

}  // namespace sim
