// The gigabit shared code's PHY identification and status routines against
// a PHY that answers anything: every register read, on whatever page, takes
// the next two input bytes (little-endian); once the input runs out every
// read fails with -2. Writes are recorded, never refused.
//
// Input: one byte of settings (bits 0-2 the identifier the second-generation
// m88 cable length and the m88 set-up see: the one read, the wimbrel one,
// 0x01410DC0, 0x01410DF0, 0x01410EA0, 0x01410C90, 0x01410C20, an unknown
// one; bit 3 the media is fiber; bits 4-7 the PHY address), then the reads'
// answers.
//
// Run in order: identifier read, the address scan, then for each PHY
// family its polarity check, its PHY information (with its own cable-length
// routine in the slot) and its cable length; then the second-generation m88
// cable length and the downshift check for every PHY type. Each status must
// be one its routine gives (0, -2 for a failed read or a refused reading, -3
// for PHY information without link or copper, -6 from the scan), the fields
// a success sets must hold values its tables allow, and a routine that moves
// the page select must put back the page it found.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "shared/lan1g/lan1g_link_generic.h"
#include "shared/lan1g/lan1g_phy_setup.h"
#include "sim/machine.h"

namespace {

struct Access {
  std::uint32_t offset;
  std::uint16_t value;
  bool read;
  bool ok;
};

struct AnsweringPhy {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  std::uint32_t reads = 0;
  std::vector<Access> log;
};

AnsweringPhy* gPhy = nullptr;

std::int32_t ReadReg(lan1g_hw*, std::uint32_t offset, std::uint16_t* data) {
  ++gPhy->reads;
  if (gPhy->at + 2 > gPhy->size) {
    gPhy->log.push_back({.offset = offset, .value = 0, .read = true, .ok = false});
    return LAN1G_ERR_PHY;
  }
  *data = static_cast<std::uint16_t>(gPhy->data[gPhy->at] | gPhy->data[gPhy->at + 1] << 8);
  gPhy->at += 2;
  gPhy->log.push_back({.offset = offset, .value = *data, .read = true, .ok = true});
  return LAN1G_SUCCESS;
}

std::int32_t WriteReg(lan1g_hw*, std::uint32_t offset, std::uint16_t value) {
  gPhy->log.push_back({.offset = offset, .value = value, .read = false, .ok = true});
  return LAN1G_SUCCESS;
}

bool OneOf(std::int32_t status, std::initializer_list<std::int32_t> set) {
  return std::find(set.begin(), set.end(), status) != set.end();
}

constexpr std::uint32_t kIdChoices[] = {0, LAN1G_PHY_ID_WIMBREL, LAN1G_PHY_ID_M88_DC0, LAN1G_PHY_ID_M88_DF0,
                                        LAN1G_PHY_ID_M88_EA0, LAN1G_PHY_ID_M88_C90, LAN1G_PHY_ID_M88_C20,
                                        0x0BAD0000};
constexpr std::uint16_t kM88Lengths[] = {0, 50, 80, 110, 140, 140, 255};

struct Family {
  lan1g_phy_type type;
  std::int32_t (*check_polarity)(lan1g_hw*);
  std::int32_t (*get_info)(lan1g_hw*);
  std::int32_t (*get_cable_length)(lan1g_hw*);
};
constexpr Family kFamilies[] = {
    {lan1g_phy_m88, lan1g_check_polarity_m88, lan1g_get_phy_info_m88, lan1g_get_cable_length_m88},
    {lan1g_phy_quarn_2, lan1g_check_polarity_quarn, lan1g_get_phy_info_quarn, lan1g_get_cable_length_quarn_2},
    {lan1g_phy_vexa, lan1g_check_polarity_vexa, lan1g_get_phy_info_vexa, lan1g_get_cable_length_harbold},
    {lan1g_phy_harbold, lan1g_check_polarity_harbold, lan1g_get_phy_info_harbold, lan1g_get_cable_length_harbold},
    {lan1g_phy_wimbrel, lan1g_check_polarity_m88, lan1g_get_phy_info_m88, lan1g_get_cable_length_m88_gen2},
};

// The length fields a successful cable-length routine leaves.
void CheckLengths(const lan1g_hw& hw, std::int32_t (*routine)(lan1g_hw*)) {
  const lan1g_phy_info& phy = hw.phy;
  if (routine == lan1g_get_cable_length_m88 ||
      (routine == lan1g_get_cable_length_m88_gen2 && phy.id == LAN1G_PHY_ID_M88_C90)) {
    fuzz::Check(std::find(std::begin(kM88Lengths), std::end(kM88Lengths) - 1, phy.min_cable_length) !=
                    std::end(kM88Lengths) - 1,
                "m88 length: a lower bound outside the table");
    fuzz::Check(phy.min_cable_length <= phy.cable_length && phy.cable_length <= phy.max_cable_length &&
                    phy.max_cable_length <= 255,
                "m88 length: the mean outside its bounds");
  } else if (routine == lan1g_get_cable_length_quarn_2) {
    fuzz::Check(phy.max_cable_length <= 124 + 15 && phy.min_cable_length <= phy.cable_length &&
                    phy.cable_length <= phy.max_cable_length,
                "quarn_2 length: outside what the gains allow");
  } else if (routine == lan1g_get_cable_length_harbold) {
    fuzz::Check(phy.cable_length < 255, "harbold length: the unavailable mark taken as a length");
  }
}

// A routine that wrote the page select (22) must end by writing back what
// it read there first. `from`: the first access of the routine.
void CheckPageRestored(const AnsweringPhy& phy, std::size_t from, const char* what) {
  const Access* held = nullptr;
  const Access* last = nullptr;
  for (std::size_t i = from; i < phy.log.size(); ++i) {
    const Access& access = phy.log[i];
    if (access.offset != 22) continue;
    if (access.read && held == nullptr) held = &access;
    if (!access.read) last = &access;
  }
  if (last == nullptr) return;
  fuzz::Check(held != nullptr && held->ok && last->value == held->value, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  sim::Machine machine(fuzz::Folder());
  const sim::ScopedMachine use(machine);

  const std::uint8_t settings = data[0];
  AnsweringPhy phy;
  phy.data = data + 1;
  phy.size = size - 1;
  gPhy = &phy;

  const auto hw = std::make_unique<lan1g_hw>();
  hw->phy.ops.read_reg = ReadReg;
  hw->phy.ops.write_reg = WriteReg;
  hw->phy.addr = settings >> 4;
  hw->phy.media_type = (settings & 0x08) != 0 ? lan1g_media_type_fiber : lan1g_media_type_copper;

  std::int32_t status = lan1g_get_phy_id(hw.get());
  fuzz::Check(OneOf(status, {0, LAN1G_ERR_PHY}), "identifier: a status outside its set");
  fuzz::Check(hw->phy.revision <= 0xF && (hw->phy.id & 0xF) == 0, "identifier: the revision nibble kept in the id");
  const lan1g_phy_type read_type = lan1g_phy_type_for_id(hw->phy.id);
  fuzz::Check(read_type == lan1g_phy_unknown ||
                  std::any_of(std::begin(lan1g_phy_id_table), std::end(lan1g_phy_id_table),
                              [&](const lan1g_phy_id_row& row) { return row.id == hw->phy.id && row.type == read_type; }),
              "identifier: a type for an identifier the table does not hold");

  const std::uint32_t reads_before_scan = phy.reads;
  status = lan1g_probe_phy_address(hw.get());
  fuzz::Check(OneOf(status, {0, LAN1G_ERR_PHY_TYPE}), "scan: a status outside its set");
  fuzz::Check(status == 0 ? lan1g_phy_type_for_id(hw->phy.id) != lan1g_phy_unknown : hw->phy.addr == 7,
              "scan: the outcome does not match the identifier found");
  fuzz::Check(phy.reads - reads_before_scan <= 8 * 10 * 2 * 2, "scan: more reads than ten tries per address");
  fuzz::Check(hw->phy.addr <= 7, "scan: an address past 7");

  const std::uint32_t choice = kIdChoices[settings & 0x07];
  if (choice != 0) hw->phy.id = choice;
  hw->phy.addr = settings >> 4;

  for (const Family& family : kFamilies) {
    hw->phy.type = family.type;
    hw->phy.ops.get_cable_length = family.get_cable_length;

    hw->phy.cable_polarity = 0x5A;
    status = family.check_polarity(hw.get());
    fuzz::Check(OneOf(status, {0, LAN1G_ERR_PHY}), "polarity: a status outside its set");
    fuzz::Check(status != 0 || hw->phy.cable_polarity <= 1, "polarity: neither normal nor reversed");

    std::size_t from = phy.log.size();
    status = family.get_info(hw.get());
    fuzz::Check(OneOf(status, {0, LAN1G_ERR_PHY, LAN1G_ERR_CONFIG}), "PHY information: a status outside its set");
    if (status == 0) {
      fuzz::Check(hw->phy.local_rx == 0 || hw->phy.local_rx == 1 || hw->phy.local_rx == 255,
                  "PHY information: local receiver status");
      fuzz::Check(hw->phy.remote_rx == 0 || hw->phy.remote_rx == 1 || hw->phy.remote_rx == 255,
                  "PHY information: remote receiver status");
      fuzz::Check(hw->phy.cable_polarity <= 1, "PHY information: polarity");
    }
    CheckPageRestored(phy, from, "PHY information: the page select was left on another page");

    from = phy.log.size();
    status = family.get_cable_length(hw.get());
    fuzz::Check(OneOf(status, {0, LAN1G_ERR_PHY}), "cable length: a status outside its set");
    if (status == 0) CheckLengths(*hw, family.get_cable_length);
    CheckPageRestored(phy, from, "cable length: the page select was left on another page");
  }

  for (std::int32_t type = lan1g_phy_unknown; type <= lan1g_phy_wimbrel; ++type) {
    hw->phy.type = static_cast<lan1g_phy_type>(type);
    status = lan1g_check_downshift_generic(hw.get());
    fuzz::Check(OneOf(status, {0, LAN1G_ERR_PHY}), "downshift: a status outside its set");
  }

  gPhy = nullptr;
  return 0;
}
