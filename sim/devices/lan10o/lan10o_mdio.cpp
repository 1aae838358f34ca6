#include "sim/devices/lan10o/lan10o_mdio.h"

#include "sim/devices/lan10o/lan10o.h"

namespace sim {

using namespace lan10o;

namespace {

constexpr std::uint32_t kStartClause22 = 1, kStartClause45 = 0;
constexpr std::uint32_t kTurnaround = 2;
constexpr std::uint32_t kComplete = 1;
// The clause-22 operations: 10 read, 01 write.
constexpr std::uint32_t kRead22 = 2, kWrite22 = 1;

}  // namespace

Lan10oMdio::Lan10oMdio(Clock& clock, RegisterFile& indirect) : clock_(clock), indirect_(indirect) {
  indirect_.OnWrite(kMdio, [this](RegisterFile& file, std::uint32_t, std::uint64_t) {
    Frame(static_cast<std::uint32_t>(file.Value(kMdio)));
  });
}

void Lan10oMdio::Frame(std::uint32_t value) {
  const std::uint32_t start = value >> 30;
  const std::uint32_t op = value >> 28 & 3;
  MdioFrame frame;
  frame.address = static_cast<std::uint8_t>(value >> 23 & 0x1F);
  const auto field = static_cast<std::uint8_t>(value >> 18 & 0x1F);
  const auto data = static_cast<std::uint16_t>(value);
  if ((value >> 16 & 3) != kTurnaround || (start == kStartClause22 && op != kRead22 && op != kWrite22) ||
      (start != kStartClause22 && start != kStartClause45)) {
    ++bad_frames;
    return;
  }
  if (start == kStartClause22) {
    frame.reg = field;
    frame.write = op == kWrite22;
  } else {
    frame.clause45 = true;
    frame.device = field;
    frame.op = static_cast<Mdio45Op>(op);
    frame.write = frame.op == Mdio45Op::kAddress || frame.op == Mdio45Op::kWrite;
  }
  if (frame.write) frame.data = data;
  bus.Carry(frame);
  frames.push_back(frame);
  if (!frame.write) indirect_.Set(kMdio, (value & 0xFFFF0000u) | frame.data);
  if (frame.clause45 && !never_completes) indirect_.SetBits(kMdioStatus, kComplete);
}

void Lan10oMdio::SetPhy(std::uint32_t f, const Lan10oPhySetup& setup, bool plugged) {
  Port& port = ports_[f & 1];
  if (port.firmware || port.gigabit) bus.Detach(port.setup.address);
  port.firmware.reset();
  port.gigabit.reset();
  port.setup = setup;
  switch (setup.kind) {
    case Lan10oPhySetup::Kind::kNone:
      return;
    case Lan10oPhySetup::Kind::kFirmware10g: {
      port.firmware = std::make_unique<FirmwarePhy45>(clock_, kFirmwarePhy10g, setup.id);
      FirmwarePhy45& phy = *port.firmware;
      phy.dead = setup.dead;
      phy.heartbeat_stuck = setup.heartbeat_stuck;
      phy.never_ready = setup.never_ready;
      phy.needs_nudge = setup.needs_nudge;
      phy.ready_ns = 10 * kMillisecond;
      bus.Attach(setup.address, phy);
      break;
    }
    case Lan10oPhySetup::Kind::kGigabit:
      port.gigabit = std::make_unique<Phy>(clock_, kPlainGigabitPhy, setup.id != 0 ? setup.id : 0x01410DD1);
      bus.Attach(setup.address, *port.gigabit);
      break;
  }
  SetPlugged(f, plugged);
  // The machine starts long after the PHY was powered: a partner's link is up.
  if (port.gigabit) port.gigabit->PoweredLongAgo();
}

void Lan10oMdio::SetPlugged(std::uint32_t f, bool plugged) {
  Port& port = ports_[f & 1];
  if (port.firmware) {
    port.firmware->SetPartner(plugged ? std::optional<Phy45Partner>(Phy45Partner{}) : std::nullopt);
  }
  if (port.gigabit) {
    port.gigabit->SetPartner(plugged ? std::optional<CopperPartner>(CopperPartner{}) : std::nullopt);
  }
}

bool Lan10oMdio::HasPhy(std::uint32_t f) const {
  const Port& port = ports_[f & 1];
  return port.firmware || port.gigabit;
}

bool Lan10oMdio::LinkUp(std::uint32_t f) const {
  const Port& port = ports_[f & 1];
  if (port.firmware) return port.firmware->Link().up;
  return port.gigabit && (port.gigabit->Link().up || port.gigabit->InLoopback());
}

bool Lan10oMdio::InLoopback(std::uint32_t f) const {
  const Port& port = ports_[f & 1];
  if (port.firmware) return port.firmware->InLoopback();
  return port.gigabit && port.gigabit->InLoopback();
}

void Lan10oMdio::SetLogging(bool on) {
  frames.logging = on;
  for (Port& port : ports_) {
    if (port.firmware) port.firmware->SetLogging(on);
    if (port.gigabit) port.gigabit->SetLogging(on);
  }
}

}  // namespace sim
