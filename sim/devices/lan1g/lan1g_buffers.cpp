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
  registers.OnWrite(kLineAddress, [this](RegisterFile& file, std::uint32_t, std::uint64_t written) {
    if (features.packet_buffer_window != Lan1gPacketBufferWindow::kLines) return;
    const auto address = static_cast<std::uint32_t>(written);
    const std::uint32_t region = (address >> 19) & 0x3;
    const std::uint32_t line = address & kLineMask;
    // Both bits: the commit, then the read.
    for (std::uint32_t i = 0; i < 4 && (address & kLineWrite) != 0; ++i) {
      packet_buffer[PacketBufferKey(region, line + 4 * i)] = static_cast<std::uint32_t>(file.Value(kLineData + 4 * i));
      ++packet_buffer_writes;
    }
    for (std::uint32_t i = 0; i < 4 && (address & kLineRead) != 0; ++i) {
      const auto found = packet_buffer.find(PacketBufferKey(region, line + 4 * i));
      file.Set(kLineData + 4 * i, found == packet_buffer.end() ? 0 : found->second);
    }
  });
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
  DeviceAccess inner = registers.Access();
  DeviceAccess access;
  access.read = [this, read = inner.read](std::uint64_t offset, int width) -> std::uint64_t {
    if (std::uint32_t* dword = MemoryDword(offset, width)) {
      registers.log.push_back({static_cast<std::uint32_t>(offset), *dword, width, false, clock_.Now()});
      return *dword;
    }
    return read(offset, width);
  };
  access.write = [this, write = inner.write](std::uint64_t offset, std::uint64_t value, int width) {
    if (std::uint32_t* dword = MemoryDword(offset, width)) {
      registers.log.push_back({static_cast<std::uint32_t>(offset), value & 0xFFFFFFFF, width, true, clock_.Now()});
      *dword = static_cast<std::uint32_t>(value);
      ++packet_buffer_writes;
      return;
    }
    write(offset, value, width);
  };
  access.peek = [this, peek = inner.peek](std::uint64_t offset, int width) -> std::uint64_t {
    if (std::uint32_t* dword = MemoryDword(offset, width)) return *dword;
    return peek(offset, width);
  };
  return access;
}

}  // namespace sim
