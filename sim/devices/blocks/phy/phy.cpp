#include "sim/devices/blocks/phy/phy.h"

namespace sim {

const std::array<PhyKindName, 11> kPhyKindNames = {{
    {.name = "m88", .kind = PhyKind::kM88},
    {.name = "quarn", .kind = PhyKind::kQuarn},
    {.name = "quarn_2", .kind = PhyKind::kQuarn2},
    {.name = "quarn3", .kind = PhyKind::kQuarn3},
    {.name = "grunde", .kind = PhyKind::kGrunde},
    {.name = "grunde2", .kind = PhyKind::kGrunde2},
    {.name = "dresk", .kind = PhyKind::kDresk},
    {.name = "kestow", .kind = PhyKind::kKestow},
    {.name = "wimbrel", .kind = PhyKind::kWimbrel},
    {.name = "vexa", .kind = PhyKind::kVexa},
    {.name = "harbold", .kind = PhyKind::kHarbold},
}};

std::optional<PhyKind> PhyKindFromName(std::string_view name) {
  for (const PhyKindName& row : kPhyKindNames) {
    if (row.name == name) return row.kind;
  }
  return std::nullopt;
}

std::string_view NameOf(PhyKind kind) {
  for (const PhyKindName& row : kPhyKindNames) {
    if (row.kind == kind) return row.name;
  }
  return "?";
}

Phy::Phy(const Clock& clock, PhyKind kind, std::uint32_t id, std::optional<CopperPartner> partner)
    : clock_(clock), kind_(kind), id_(id), partner_(partner) {}

std::uint16_t Phy::Read(std::uint8_t, std::uint8_t reg) {
  ++counters_.reads;
  if (reg == 2) return static_cast<std::uint16_t>(id_ >> 16);
  if (reg == 3) return static_cast<std::uint16_t>(id_);
  return 0;
}

void Phy::Write(std::uint8_t, std::uint8_t, std::uint16_t) { ++counters_.writes; }

void Phy::SetResetLine(bool asserted) { reset_line_ = asserted; }
bool Phy::InReset() const { return reset_line_; }
void Phy::SetPartner(std::optional<CopperPartner> partner) { partner_ = partner; }
PhyLink Phy::Link() const { return {}; }
std::uint16_t Phy::Peek(std::uint16_t, std::uint8_t, std::uint8_t) const { return 0; }
void Phy::Poke(std::uint16_t, std::uint8_t, std::uint16_t, std::uint8_t) {}
std::uint16_t Phy::WakeupRegister(std::uint16_t) const { return 0; }
std::uint16_t Phy::DebugRegister(std::uint8_t) const { return 0; }
std::uint16_t Phy::SelectedPage(std::uint8_t) const { return 0; }
std::uint16_t Phy::Mmd(std::uint8_t, std::uint16_t) const { return 0; }

}  // namespace sim
