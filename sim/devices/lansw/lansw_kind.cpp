// The switch host-interface controller as a kind of [[adapter]] (`model =
// "lansw"`): a configuration space only, with no keys of its own.
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "sim/description/adapter.h"
#include "sim/devices/lansw/lansw.h"

namespace sim::description {
namespace {

class LanswSettings final : public AdapterSettings {
 public:
  std::span<const std::string_view> Keys() const override { return {}; }
  bool Read(Context&, const toml::node&, std::string_view, const std::string&) override { return false; }
  bool Check(Context&, const toml::source_region&, const std::string&) const override { return true; }
  std::unique_ptr<AdapterModel> Make(Clock& clock, std::uint16_t device_id) override {
    return std::make_unique<Lansw>(clock, device_id);
  }
};

}  // namespace

extern constinit const AdapterKind kLanswAdapterKind = {
    .model = Lansw::kModel,
    .settings = []() -> std::unique_ptr<AdapterSettings> { return std::make_unique<LanswSettings>(); },
    .readme = "sim/devices/lansw/README.md",
    .bars = {},
    .vendor = lansw::kVendor,
};

}  // namespace sim::description
