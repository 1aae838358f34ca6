#include "sim/devices/blocks/admin_queue/admin_queue.h"

namespace sim {

struct AdminQueue::Impl {};

std::uint16_t AdminCommand::opcode() const { return u16(2); }
std::uint16_t AdminCommand::flags() const { return u16(0); }
std::uint16_t AdminCommand::u16(std::size_t offset) const {
  return static_cast<std::uint16_t>(descriptor[offset] | descriptor[offset + 1] << 8);
}
std::uint32_t AdminCommand::u32(std::size_t offset) const {
  return static_cast<std::uint32_t>(u16(offset)) | static_cast<std::uint32_t>(u16(offset + 2)) << 16;
}
void AdminCommand::set_u16(std::size_t offset, std::uint16_t value) {
  descriptor[offset] = static_cast<std::uint8_t>(value);
  descriptor[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
void AdminCommand::set_u32(std::size_t offset, std::uint32_t value) {
  set_u16(offset, static_cast<std::uint16_t>(value));
  set_u16(offset + 2, static_cast<std::uint16_t>(value >> 16));
}

AdminQueue::AdminQueue(RegisterFile&, AdminQueueRegisters) : impl_(new Impl) {}
AdminQueue::~AdminQueue() { delete impl_; }
void AdminQueue::Handle(std::uint16_t, AdminHandler) {}
bool AdminQueue::PostEvent(std::uint16_t, std::uint16_t, std::span<const std::uint8_t>,
                           std::span<const std::uint8_t>) {
  ++counters.events_lost;
  return false;
}
bool AdminQueue::Running() const { return false; }
void AdminQueue::Reset() {}

}  // namespace sim
