#include "sim/devices/blocks/host_interface/host_interface_agent.h"

#include <algorithm>

namespace sim {

HostInterfaceAgent::HostInterfaceAgent(Clock& clock, RegisterFile& file, const HostInterfaceRegisters& registers,
                                       const HostInterfaceFirmware& firmware, EventLog<HostInterfaceCommand>& log)
    : clock_(clock), file_(file), registers_(registers), firmware_(firmware), log_(log) {
  file.OnWrite(registers.control, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    if ((written & registers_.command) != 0) CommandStarted();
  });
}

HostInterfaceAgent::~HostInterfaceAgent() { Reset(); }

void HostInterfaceAgent::Reset() {
  if (event_) clock_.Cancel(*event_);
  event_.reset();
}

void HostInterfaceAgent::Apply() {
  if (firmware_.host_interface) {
    file_.SetBits(registers_.control, registers_.enabled);
  } else {
    file_.ClearBits(registers_.control, registers_.enabled);
  }
}

std::vector<std::uint32_t> HostInterfaceAgent::Ram() const {
  std::vector<std::uint32_t> ram(registers_.ram_bytes / 4);
  for (std::uint32_t i = 0; i < ram.size(); ++i) {
    ram[i] = static_cast<std::uint32_t>(file_.Value(registers_.ram + 4 * i));
  }
  return ram;
}

void HostInterfaceAgent::CommandStarted() {
  if (!firmware_.host_interface) return;  // no firmware behind it
  file_.ClearBits(registers_.control, registers_.status_valid);
  // What software left in the RAM: the header and the bytes its length gives.
  const std::vector<std::uint32_t> ram = Ram();
  const std::uint32_t length =
      registers_.length_word < ram.size() ? (ram[registers_.length_word] >> registers_.length_shift) & registers_.length_mask
                                          : 0;
  const std::uint32_t words =
      std::min<std::uint32_t>(registers_.header_words + (length + 3) / 4, registers_.ram_bytes / 4);
  log_.push_back({clock_.Now(), std::vector<std::uint32_t>(ram.begin(), ram.begin() + words)});
  if (firmware_.stays_busy) return;
  Reset();
  event_ = clock_.At(clock_.Now() + firmware_.command_us * kMicrosecond, [this] {
    event_.reset();
    if (firmware_.reply || registers_.response_byte) {
      std::vector<std::uint32_t> answer = Ram();
      if (registers_.response_byte && *registers_.response_byte < registers_.ram_bytes) {
        const std::uint32_t at = *registers_.response_byte;
        const int shift = 8 * static_cast<int>(at & 3);
        answer[at / 4] = (answer[at / 4] & ~(0xFFu << shift)) | 1u << shift;
      }
      if (firmware_.reply) firmware_.reply(answer);
      answer.resize(registers_.ram_bytes / 4);
      for (std::uint32_t i = 0; i < answer.size(); ++i) file_.Set(registers_.ram + 4 * i, answer[i]);
    }
    file_.ClearBits(registers_.control, registers_.command);
    if (firmware_.status_valid) file_.SetBits(registers_.control, registers_.status_valid);
  });
}

void HostInterfaceAgent::SetBytes(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size() && offset + i < registers_.ram_bytes; ++i) {
    const std::uint32_t at = static_cast<std::uint32_t>(offset + i);
    const std::uint32_t word = registers_.ram + (at & ~3u);
    const int shift = 8 * static_cast<int>(at & 3);
    file_.Set(word, (file_.Value(word) & ~(0xFFull << shift)) | std::uint64_t{bytes[i]} << shift);
  }
}

std::vector<std::uint8_t> HostInterfaceAgent::Bytes(std::uint32_t offset, std::uint32_t count) const {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t at = offset; at < offset + count && at < registers_.ram_bytes; ++at) {
    bytes.push_back(static_cast<std::uint8_t>(file_.Value(registers_.ram + (at & ~3u)) >> (8 * (at & 3))));
  }
  return bytes;
}

}  // namespace sim
