// A 10-gigabit virtual function as a kind of [[adapter]] (`model =
// "lan10g_vf"`): which physical function it belongs to, its number there
// and the address that PF hands out to it.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/description/adapter.h"
#include "sim/description/adapter_vf.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/devices/lan10g/lan10g_bar_layout.h"
#include "sim/devices/lan10g/lan10g_vf.h"

namespace sim::description {
namespace {

// Its PF is a velnik or a tessal (by the device ID's type digit; a
// personality key does not change what the PF is).
bool PfFits(std::string_view model, std::uint16_t device_id) {
  const Lan10gPersonality personality = Lan10gPersonalityFor(device_id);
  return model == Lan10g::kModel &&
         (personality == Lan10gPersonality::kVelnik || personality == Lan10gPersonality::kTessal);
}
constexpr char kPfNeeds[] = "names no lan10g velnik or tessal adapter";

}  // namespace

extern constinit const AdapterKind kLan10gVfAdapterKind = {
    .model = Lan10gVf::kModel,
    .settings = []() -> std::unique_ptr<AdapterSettings> {
      return std::make_unique<AdapterVfSettings<Lan10gVf, lan10g_vf::kPfVfs - 1, PfFits, kPfNeeds>>();
    },
    .readme = "sim/devices/lan10g/README.md",
    .bars = kLan10gBarLayout,
};

}  // namespace sim::description
