// The single-root I/O virtualization capability of a physical function (PF)
// in its extended configuration space, and the virtual functions (VFs) it
// makes: setting VF enable creates them on the PF's bus, each with the
// personality its device gives it and its BARs decoding in the VF BARs'
// apertures; clearing it (or a change of the count, the VF BARs or the page
// size while they are on, or a reset of the PF) removes them.
//
// VF n sits on the PF's bus at the place its index value names:
// v = (first VF offset / 8 + n * VF stride) AND 0x7F, device v AND 0x1F,
// function (v >> 5) | (bit 0 of the PF's function) << 2. This is how the
// platform's software finds its VFs (with an offset of 0x80 and a stride of
// 2, VF n is device 16 + 2n, function 0).
//
// VF BAR k's window for VF n starts at (VF BAR k AND NOT 0xF) + n * its
// stride, the stride being the per-VF size of the BAR raised to the system
// page size. In the VF function's own configuration space the decoded
// windows show in its BAR registers (read-only), so the operating system
// lists them as the VF's resources; its memory-space bit follows VF memory
// space enable.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>
#include "sim/hardware/pci.h"


namespace sim {

namespace sriov {
constexpr std::uint16_t kCapabilityId = 0x0010;
// Registers, from the capability's start.
constexpr std::uint32_t kHeader = 0x00;  // ID, version (bits 16-19), next (bits 20-31)
constexpr std::uint32_t kCapabilities = 0x04;
constexpr std::uint32_t kControl = 0x08;
constexpr std::uint32_t kStatus = 0x0A;
constexpr std::uint32_t kInitialVfs = 0x0C;
constexpr std::uint32_t kTotalVfs = 0x0E;
constexpr std::uint32_t kNumVfs = 0x10;
constexpr std::uint32_t kFunctionLink = 0x12;
constexpr std::uint32_t kFirstOffset = 0x14;
constexpr std::uint32_t kStride = 0x16;
constexpr std::uint32_t kVfDeviceId = 0x1A;
constexpr std::uint32_t kSupportedPageSizes = 0x1C;
constexpr std::uint32_t kSystemPageSize = 0x20;
constexpr std::uint32_t kVfBar0 = 0x24;  // VF BAR k at kVfBar0 + 4k
constexpr std::uint32_t kMigrationState = 0x3C;
constexpr std::uint32_t kSize = 0x40;
// Control bits.
constexpr std::uint16_t kVfEnable = 0x0001;
constexpr std::uint16_t kVfMemoryEnable = 0x0008;
constexpr std::uint16_t kAriCapable = 0x0010;
constexpr std::uint16_t kWritableControl = kVfEnable | kVfMemoryEnable | kAriCapable;
constexpr std::uint32_t kPageBytes = 0x1000;  // system page size bit 0
}  // namespace sriov

struct SriovSettings {
  std::uint16_t total_vfs = 1;
  std::uint16_t initial_vfs = 0;  // 0: total_vfs
  std::uint16_t first_offset = 0x80;
  std::uint16_t stride = 2;
  std::uint16_t vf_device_id = 0;
  std::uint32_t supported_page_sizes = 0x553;  // 4K, 8K, 64K, 256K, 1M, 4M
  std::uint32_t system_page_size = 1;          // out of reset: 4K
  std::array<std::uint32_t, 6> vf_bar_bytes{};  // per VF, a power of two; 0: no such VF BAR
  std::uint8_t version = 1;
  std::uint16_t next = 0;  // the next extended capability's offset
};

// What the PF's device makes of a VF function: `create` gives a function
// just added (vendor, device ID, class and subsystem as the PF's) its
// personality (declaring its BARs); `remove` takes it away again, after
// its windows have stopped decoding and before the function goes.
struct SriovPersonality {
  std::function<void(PciFunction& function, std::uint32_t key, std::uint32_t vf)> create;
  std::function<void(std::uint32_t key, std::uint32_t vf)> remove;
};

class Sriov {
 public:
  // Lays the capability out at `offset` (a dword at 0x100 or above) of
  // `pf`, which must outlive it; VFs come once it is connected.
  Sriov(PciFunction& pf, std::uint32_t offset, const SriovSettings& settings);
  Sriov(const Sriov&) = delete;
  Sriov& operator=(const Sriov&) = delete;

  // The bus the PF is on, its key there and what its VFs become. VFs the
  // registers already ask for are created now.
  void Connect(Pci& pci, std::uint32_t pf_key, SriovPersonality personality);
  // A reset of the PF: the registers as they came out of reset, no VFs.
  void Reset();

  std::uint32_t offset() const { return offset_; }
  const SriovSettings& settings() const { return settings_; }
  // Where VF n sits (Pci::Key), from the PF's key and the routing fields.
  std::uint32_t VfKey(std::uint32_t n) const;
  // The system page size in bytes (its lowest bit set; none: 4K).
  std::uint64_t PageBytes() const;
  // Bytes from one VF's window of VF BAR `bar` to the next VF's.
  std::uint64_t VfStride(int bar) const;
  // The functions made, by VF number (none where a function already sat).
  const std::vector<std::optional<std::uint32_t>>& vfs() const { return made_; }

 private:
  struct Wanted {
    std::uint32_t count = 0;  // VFs, 0 while VF enable is clear
    bool memory = false;
    std::array<std::uint32_t, 6> bars{};
    std::uint64_t page = 0;
    bool operator==(const Wanted&) const = default;
  };
  std::uint32_t Reg(std::uint32_t at, int width) const { return pf_.Get(offset_ + at, width); }
  Wanted Asked() const;
  void Follow();
  void Create(std::uint32_t n);
  void Remove(std::uint32_t n);

  PciFunction& pf_;
  std::uint32_t offset_;
  SriovSettings settings_;
  std::array<std::uint8_t, sriov::kSize> reset_{};
  Pci* pci_ = nullptr;
  std::uint32_t pf_key_ = 0;
  SriovPersonality personality_;
  Wanted now_;
  std::vector<std::optional<std::uint32_t>> made_;
};

}  // namespace sim
