// The 10-gigabit controller's MDIO: the command register MSCA starts a
// clause-45 cycle on the MDIO bus (address, write, read, read with
// increment) by port, MMD and register, busy in bit 30 for its time; the
// data register MSRWD holds what a write sends (bits 0-15) and what a read
// brought (bits 16-31, all ones when nothing answered).
#include <memory>

#include "sim/devices/lan10g/lan10g_internal.h"

namespace sim {

using namespace lan10g;

void Lan10g::AddMdio() {
  registers.OnWrite(kMdioCommand, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    if (state_->mdio_command) {
      // One cycle at a time: the running one stays in the register.
      file.Set(offset, *state_->mdio_command);
      return;
    }
    if ((written & kMdioBusy) == 0) return;
    StartMdio(static_cast<std::uint32_t>(written));
  });
}

void Lan10g::StartMdio(std::uint32_t command) {
  state_->mdio_command = command;
  if (mdio_stuck) return;
  if (mdio_busy_us == 0) return CompleteMdio();
  state_->mdio_event = clock_.At(clock_.Now() + mdio_busy_us * kMicrosecond, [this] {
    state_->mdio_event.reset();
    CompleteMdio();
  });
}

void Lan10g::CompleteMdio() {
  const std::uint32_t command = *state_->mdio_command;
  state_->mdio_command.reset();
  const auto op = static_cast<Mdio45Op>((command & kMdioOp) >> 26);
  MdioFrame frame{.address = static_cast<std::uint8_t>((command & kMdioPort) >> 21),
                  .clause45 = true,
                  .op = op,
                  .device = static_cast<std::uint8_t>((command & kMdioDevice) >> 16)};
  const auto data = static_cast<std::uint32_t>(registers.Value(kMdioData));
  if (op == Mdio45Op::kAddress) frame.data = static_cast<std::uint16_t>(command & kMdioRegister);
  if (op == Mdio45Op::kWrite) frame.data = static_cast<std::uint16_t>(data);
  // The PHY's far end is the model's: a partner changed since (a cable
  // pulled) reaches it before it answers.
  Phy45* phy = state_->phy.get();
  if (phy != nullptr && phy->partner() != std::optional<Phy45Partner>(partner)) phy->SetPartner(partner);
  mdio.Carry(frame);
  if (!frame.write) registers.Set(kMdioData, (data & ~kMdioReadData) | std::uint32_t{frame.data} << 16);
  registers.Set(kMdioCommand, command & ~kMdioBusy);
  mdio_frames.push_back(frame);
}

// A device reset drops a cycle still running; the PHY is not reset.
void Lan10g::ResetMdio() {
  if (state_->mdio_event) clock_.Cancel(*state_->mdio_event);
  state_->mdio_event.reset();
  state_->mdio_command.reset();
}

Phy45& Lan10g::UsePhy(const Phy45Kind& kind, std::uint32_t id, std::uint8_t address,
                      std::optional<Phy45Partner> partner) {
  if (state_->phy) mdio.Detach(state_->phy_address);
  state_->phy = std::make_unique<Phy45>(clock_, kind, id, partner);
  state_->phy_address = address;
  state_->phy->SetLogging(registers.log.logging);
  mdio.Attach(address, *state_->phy);
  AttachSfp();  // the cage is wired to the new PHY's bus too
  return *state_->phy;
}

Phy45* Lan10g::phy() { return state_->phy.get(); }

}  // namespace sim
