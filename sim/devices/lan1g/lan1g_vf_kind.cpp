// A gigabit virtual function as a kind of [[adapter]] (`model =
// "lan1g_vf"`): which physical function it belongs to, its number there and
// the address that PF hands out to it.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/description/adapter.h"
#include "sim/description/adapter_vf.h"
#include "sim/devices/lan1g/lan1g_bar_layout.h"
#include "sim/devices/lan1g/lan1g_vf.h"

namespace sim::description {
namespace {

// MAC types (device ID bits 4-11) of the physical functions with virtual
// functions.
constexpr std::uint8_t kPfTypes[] = {26, 28, 29};

bool OfTypes(std::uint16_t device_id, std::span<const std::uint8_t> types) {
  if ((device_id & 0xF000) != 0x1000) return false;
  const auto type = static_cast<std::uint8_t>(device_id >> 4);
  for (std::uint8_t t : types) {
    if (t == type) return true;
  }
  return false;
}

bool PfFits(std::string_view model, std::uint16_t device_id) { return model == "lan1g" && OfTypes(device_id, kPfTypes); }
constexpr char kPfNeeds[] = "names no lan1g adapter with virtual functions (MAC type 26, 28 or 29)";

}  // namespace

extern constinit const AdapterKind kLan1gVfAdapterKind = {
    .model = Lan1gVf::kModel,
    .settings = []() -> std::unique_ptr<AdapterSettings> {
      return std::make_unique<AdapterVfSettings<Lan1gVf, lan1g_vf::kPfVfs - 1, PfFits, kPfNeeds>>();
    },
    .readme = "sim/devices/lan1g/README.md",
    .bars = kLan1gBarLayout,
};

}  // namespace sim::description
