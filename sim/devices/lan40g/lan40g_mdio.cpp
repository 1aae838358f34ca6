// The 40-gigabit controller's MDIO: four ports, each a command register
// that starts a clause-22 or clause-45 frame on the MDIO bus (busy in bit 30
// for the command's time, or for ever) and a data register with what a write
// sends (bits 0-15) and what a read brought (bits 16-31, all ones when
// nothing answered). A command written while one of its port runs is not
// taken: the running one stays in the register.
#include <optional>

#include "sim/devices/lan40g/lan40g_internal.h"

namespace sim {

using namespace lan40g;

void AddLan40gMdioRows(std::vector<Register>& rows) {
  for (std::uint32_t port = 0; port < kMdioPorts; ++port) {
    AddLan40gRow(rows, "MDIO_COMMAND", MdioCommand(port));
    rows.push_back({.name = "MDIO_DATA", .offset = MdioData(port), .width = 4, .read_only = kMdioReadData});
  }
}

void Lan40g::AddMdio() {
  for (std::uint32_t port = 0; port < kMdioPorts; ++port) {
    registers.OnWrite(MdioCommand(port), [this, port](RegisterFile&, std::uint32_t, std::uint64_t written) {
      MdioWritten(port, static_cast<std::uint32_t>(written));
    });
  }
}

void Lan40g::MdioWritten(std::uint32_t port, std::uint32_t command) {
  std::optional<std::uint32_t>& running = state_->mdio_running[port];
  if (running) {
    registers.Set(MdioCommand(port), *running);
    return;
  }
  if ((command & kMdioBusy) == 0) return;
  running = command;
  ++state_->mdio_commands;
  if (timings.mdio_never_done || (mdio_commands_done && state_->mdio_commands > *mdio_commands_done)) return;
  if (timings.mdio_us == 0) return CompleteMdio(port);
  state_->mdio_events[port] = clock_.At(clock_.Now() + timings.mdio_us * kMicrosecond, [this, port] {
    state_->mdio_events[port].reset();
    CompleteMdio(port);
  });
}

void Lan40g::CompleteMdio(std::uint32_t port) {
  const std::uint32_t command = *state_->mdio_running[port];
  state_->mdio_running[port].reset();
  const std::uint32_t data = static_cast<std::uint32_t>(registers.Value(MdioData(port)));
  const std::uint32_t op = (command & kMdioOpMask) >> 26;
  const auto phy = static_cast<std::uint8_t>((command & kMdioPhyMask) >> 21);
  const auto field = static_cast<std::uint8_t>((command & kMdioDeviceMask) >> 16);
  MdioFrame frame{.address = phy};
  bool carried = true;
  switch (command & kMdioStartMask) {
    case kMdioClause22:
      // Clause 22: op 01 writes, 10 reads; the others are no frame.
      frame.reg = field;
      frame.write = op == 1;
      if (frame.write) frame.data = static_cast<std::uint16_t>(data);
      carried = op == 1 || op == 2;
      break;
    case 0:
      frame.clause45 = true;
      frame.device = field;
      frame.op = static_cast<Mdio45Op>(op);
      if (frame.op == Mdio45Op::kAddress) frame.data = static_cast<std::uint16_t>(command & kMdioAddressMask);
      if (frame.op == Mdio45Op::kWrite) frame.data = static_cast<std::uint16_t>(data);
      break;
    default:
      carried = false;  // no frame starts so
      break;
  }
  if (carried) {
    mdio.Carry(frame);
    if (!frame.write) registers.Set(MdioData(port), (data & ~kMdioReadData) | std::uint32_t{frame.data} << 16);
    mdio_frames.push_back(frame);
  }
  registers.Set(MdioCommand(port), command & ~kMdioBusy);
}

// A reset drops the commands still running; the PHY is not reset.
void Lan40g::ResetMdio() {
  for (std::uint32_t port = 0; port < kMdioPorts; ++port) {
    if (state_->mdio_events[port]) clock_.Cancel(*state_->mdio_events[port]);
    state_->mdio_events[port].reset();
    state_->mdio_running[port].reset();
  }
}

}  // namespace sim
