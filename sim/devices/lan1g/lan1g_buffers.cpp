// The packet-buffer and secondary-buffer windows (lan1g_buffers.h). Their
// accesses join the register log, as the register file's do.
#include "sim/devices/lan1g/lan1g_buffers_internal.h"

#include "sim/devices/lan1g/lan1g_internal.h"

namespace sim {

using namespace lan1g;

std::uint64_t Lan1g::PacketBufferKey(std::uint32_t region, std::uint32_t byte) {
  return (std::uint64_t{region} << 20) | (byte & ~std::uint32_t{3});
}

void Lan1g::AddBuffers() {
  // A line moves whole between the memory and the four data registers.
  state_->packet_buffer_lines = std::make_unique<LineWindow>(
      registers,
      LineWindowLayout{.control = kLineAddress, .data = kLineData, .dwords = 4, .read = kLineRead, .write = kLineWrite},
      packet_buffer,
      [this](std::uint32_t address) -> std::optional<std::uint64_t> {
        if (features.packet_buffer_window != Lan1gPacketBufferWindow::kLines) return std::nullopt;
        return PacketBufferKey((address >> 19) & 0x3, address & kLineMask);
      },
      nullptr, &packet_buffer_writes);
}

std::uint32_t* Lan1g::MemoryDword(std::uint64_t offset, int width) {
  if (width != 4 || (offset & 3) != 0) return nullptr;
  if (offset >= kPacketBufferWindow && offset < kPacketBufferWindowEnd) {
    const auto byte = static_cast<std::uint32_t>(offset - kPacketBufferWindow);
    if (features.packet_buffer_window == Lan1gPacketBufferWindow::kMapped) {
      return &packet_buffer[PacketBufferKey(0, byte)];
    }
    if (features.packet_buffer_window == Lan1gPacketBufferWindow::kPaged && byte < kPageBytes) {
      const auto page = static_cast<std::uint32_t>(registers.Value(kPacketBufferPage) & 0x3F);
      return &packet_buffer[PacketBufferKey(0, page * kPageBytes + byte)];
    }
    return nullptr;
  }
  if (!features.secondary_buffer) return nullptr;
  for (std::uint32_t part = 0; part < 2; ++part) {
    if (offset < kSecondaryWindow[part] || offset >= kSecondaryWindow[part] + kSecondaryPageBytes) continue;
    const auto page = static_cast<std::uint32_t>(registers.Value(kSecondaryPage[part]) & kSecondaryPageMask);
    const auto dword = static_cast<std::uint32_t>(offset - kSecondaryWindow[part]) / 4;
    return &secondary_buffer[part][page * (kSecondaryPageBytes / 4) + dword];
  }
  return nullptr;
}

DeviceAccess Lan1g::WindowAccess() {
  // The register file is called directly, not through its own window's
  // callbacks: one hop per access fewer.
  DeviceAccess inner = registers.Access();
  DeviceAccess access;
  access.read = [this](std::uint64_t offset, int width) -> std::uint64_t {
    if (std::uint32_t* dword = MemoryDword(offset, width)) {
      registers.log.push_back({static_cast<std::uint32_t>(offset), *dword, width, false, clock_.Now()});
      return *dword;
    }
    return registers.Read(offset, width);
  };
  access.write = [this](std::uint64_t offset, std::uint64_t value, int width) {
    if (std::uint32_t* dword = MemoryDword(offset, width)) {
      registers.log.push_back({static_cast<std::uint32_t>(offset), value & 0xFFFFFFFF, width, true, clock_.Now()});
      *dword = static_cast<std::uint32_t>(value);
      ++packet_buffer_writes;
      return;
    }
    registers.Write(offset, value, width);
  };
  access.peek = [this, peek = inner.peek](std::uint64_t offset, int width) -> std::uint64_t {
    if (std::uint32_t* dword = MemoryDword(offset, width)) return *dword;
    return peek(offset, width);
  };
  return access;
}

}  // namespace sim
