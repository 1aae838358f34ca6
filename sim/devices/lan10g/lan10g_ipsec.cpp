// The security engines of velnik and later (lan10g.h): link security's
// registers, the security controls, and the IPsec tables behind their two
// index registers, each a line window over `ipsec_tables`.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/devices/lan10g/lan10g_internal.h"

namespace sim {

using namespace lan10g;

namespace {

constexpr std::uint32_t kIndexShift = 3;
constexpr std::uint32_t kIndexMask = 0x3FF;
constexpr std::uint32_t kTableShift = 1;
constexpr std::uint32_t kTableMask = 0x3;
constexpr std::uint32_t kEntryBytes = 32;
constexpr std::uint32_t kWiresafeTxLast = 0x08A28;
constexpr std::uint32_t kWiresafeRxLast = 0x08F2C;
constexpr std::uint32_t kIpsecTxLast = 0x08914;
constexpr std::uint32_t kIpsecRxLast = 0x08E30;

// The receive tables by the index register's bits 1-2, and the words each
// moves through.
struct ReceiveTable {
  std::uint32_t code;
  std::uint64_t key;
  std::uint32_t entries;
  std::uint32_t data;
  std::uint32_t dwords;
};
constexpr ReceiveTable kReceiveTables[] = {
    {.code = 1, .key = kIpsecIpTable, .entries = kIpsecIpEntries, .data = 0x08E04, .dwords = 4},
    {.code = 2, .key = kIpsecSpiTable, .entries = kIpsecEntries, .data = 0x08E14, .dwords = 2},
    {.code = 3, .key = kIpsecKeyTable, .entries = kIpsecEntries, .data = 0x08E1C, .dwords = 6},
};

const ReceiveTable* ReceiveTableOf(std::uint32_t control) {
  const std::uint32_t code = (control >> kTableShift) & kTableMask;
  for (const ReceiveTable& table : kReceiveTables) {
    if (table.code == code) return &table;
  }
  return nullptr;
}

// An index register whose command bits read set while the command runs.
LineWindowLayout IndexRegister(std::uint32_t control, std::uint32_t data, std::uint32_t dwords) {
  return {.control = control,
          .data = data,
          .dwords = dwords,
          .read = kIpsecRead,
          .write = kIpsecWrite,
          .busy = kIpsecRead | kIpsecWrite};
}

std::uint32_t EntryOf(std::uint32_t control) { return (control >> kIndexShift) & kIndexMask; }


}  // namespace

void AddLan10gSecurityRows(std::vector<Register>& rows) {
  AddPlainRow(rows, "SECTXCTRL", kTxSecurityControl);
  AddPlainRow(rows, "SECTXBUFF", kTxSecurityBuffer);
  AddPlainRows(rows, "WSFTX", kWiresafeTx, (kWiresafeTxLast - kWiresafeTx) / 4 + 1);
  AddPlainRows(rows, "WSFRX", kWiresafeRx, (kWiresafeRxLast - kWiresafeRx) / 4 + 1);
  AddPlainRows(rows, "IPSTX", kIpsecTxIndex, (kIpsecTxLast - kIpsecTxIndex) / 4 + 1);
  AddPlainRows(rows, "IPSRX", kIpsecRxIndex, (kIpsecRxLast - kIpsecRxIndex) / 4 + 1);
}

void Lan10g::AddIpsec() {
  const std::optional<std::uint32_t>* reads = &ipsec_command_reads;
  const LineWindowLayout transmit = IndexRegister(kIpsecTxIndex, kIpsecTxIndex + 4, 5);  // salt, then the key
  state_->ipsec_windows.push_back(std::make_unique<LineWindow>(
      registers, transmit, ipsec_tables,
      [](std::uint32_t control) -> std::optional<std::uint64_t> {
        return kIpsecTxTable | std::uint64_t{EntryOf(control)} * kEntryBytes;
      },
      reads));
  // A table code of none, or an entry past its table, moves nothing.
  const LineWindowLayout receive = IndexRegister(kIpsecRxIndex, 0, 0);  // each table's own words
  state_->ipsec_windows.push_back(std::make_unique<LineWindow>(
      registers, receive, ipsec_tables,
      [](std::uint32_t control) -> std::optional<std::uint64_t> {
        const ReceiveTable* table = ReceiveTableOf(control);
        if (table == nullptr || EntryOf(control) >= table->entries) return std::nullopt;
        return table->key | std::uint64_t{EntryOf(control)} * kEntryBytes;
      },
      reads, nullptr, [](std::uint32_t control) {
        const ReceiveTable* table = ReceiveTableOf(control);
        return table == nullptr ? LineWindow::LineData{0, 0} : LineWindow::LineData{table->data, table->dwords};
      }));
}

std::uint32_t Lan10g::IpsecWord(std::uint64_t table, std::uint32_t entry, std::uint32_t word) const {
  const auto found = ipsec_tables.find(table | (std::uint64_t{entry} * kEntryBytes + 4 * word));
  return found == ipsec_tables.end() ? 0 : found->second;
}

void Lan10g::SetIpsecWord(std::uint64_t table, std::uint32_t entry, std::uint32_t word, std::uint32_t value) {
  ipsec_tables[table | (std::uint64_t{entry} * kEntryBytes + 4 * word)] = value;
}

}  // namespace sim
