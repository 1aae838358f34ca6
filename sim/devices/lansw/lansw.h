// The switch host-interface controller as far as the library meets it: a
// PCI function of the maker's that shows its physical-function or
// virtual-function ID and nothing behind it (no BAR, an empty register
// file). Written from what software sees; the kind (`model = "lansw"`) is
// in lansw_kind.cpp and documented in README.md beside this file.
#pragma once

#include <cstdint>
#include <string_view>

#include "sim/core/clock.h"
#include "sim/devices/adapter_model.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

namespace lansw {

inline constexpr std::uint16_t kVendor = 0x7A1C;
// The physical function and its virtual function.
inline constexpr std::uint16_t kPhysicalFunction = 0x5E00, kVirtualFunction = 0x5E01;
inline constexpr std::uint16_t kSubsystem = 0x0000;

}  // namespace lansw

class Lansw final : public AdapterModel {
 public:
  static constexpr std::string_view kModel = "lansw";

  Lansw(Clock& clock, std::uint16_t device_id);

  std::string_view model() const override { return kModel; }
  void Attach(PciFunction& function, std::uint8_t revision) override;
  void Reset() override {}
  void SetLogging(bool on) override { registers_.log.logging = on; }
  // Always empty: no register is reachable.
  const RegisterLog& log() const override { return registers_.log; }

  std::uint16_t device_id() const { return device_id_; }

 private:
  std::uint16_t device_id_;
  RegisterFile registers_;
};

}  // namespace sim
