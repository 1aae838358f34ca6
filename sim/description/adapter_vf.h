// What the kinds of virtual functions and of their physical functions read
// alike: a VF kind's `vf` key (`vf.pf`, the PF's function, "bb:dd.f" or
// {bus, device, function}; `vf.number`; `vf.address`, six bytes,
// "02:7A:1C:00:12:10") with the settings that make its model, and a PF's
// `sriov.page_size` (the system page size register's first value).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/description/adapter.h"
#include "sim/description/description.h"

namespace sim::description {

// The function as Pci::Key.
bool ReadAdapterFunction(Context& context, const toml::node& node, const std::string& key,
                         std::optional<std::uint32_t>& function);
bool ReadAdapterAddress(Context& context, const toml::node& node, const std::string& key,
                        std::array<std::uint8_t, 6>& address);
// One of the supported sizes 1, 2, 16, 64, 256 or 1024 (4 KB pages to 4 MB).
constexpr std::uint32_t kSriovPageSizes = 0x553;
bool ReadSriovPageSize(Context& context, const toml::node& node, const std::string& key, std::uint32_t& page_size);

struct AdapterVf {
  std::optional<std::uint32_t> pf;
  std::optional<std::uint32_t> number;
  std::array<std::uint8_t, 6> address{};
  toml::source_region where;
};

template <std::uint32_t kLastNumber>
inline constexpr Field<AdapterVf> kAdapterVfFields[] = {
    {"pf", [](Context& c, const toml::node& n, const std::string& k, AdapterVf& s) { return ReadAdapterFunction(c, n, k, s.pf); }},
    {"number", [](Context& c, const toml::node& n, const std::string& k, AdapterVf& s) {
       return c.Number(n, k, 0, kLastNumber, s.number.emplace());
     }},
    {"address", [](Context& c, const toml::node& n, const std::string& k, AdapterVf& s) {
       return ReadAdapterAddress(c, n, k, s.address);
     }},
};

// A VF kind's settings: its `vf` key (numbers 0 to `kLastNumber`) made into
// a `Model` (with `pf_location`, `pf_number` and `address`), its PF
// checked by `kPfFits` (model, device ID), which `kPfNeeds` says otherwise.
template <class Model, std::uint32_t kLastNumber, auto kPfFits, const char* kPfNeeds>
class AdapterVfSettings final : public AdapterSettings {
 public:
  std::span<const std::string_view> Keys() const override { return kKeys; }
  bool Read(Context& context, const toml::node& node, std::string_view, const std::string& key) override {
    settings_.where = node.source();
    read_ = true;
    return ReadFieldTable(context, node, key, kAdapterVfFields<kLastNumber>, settings_);
  }
  bool Check(Context& context, const toml::source_region& where, const std::string& key) const override {
    if (!read_) return context.Fail(where, key, "needs vf = {pf, number}");
    if (!settings_.pf || !settings_.number) return context.Fail(settings_.where, Join(key, "vf"), "needs a pf and a number");
    return true;
  }
  std::unique_ptr<AdapterModel> Make(Clock& clock, std::uint16_t) override {
    auto vf = std::make_unique<Model>(clock);
    vf->pf_location = *settings_.pf;
    vf->pf_number = *settings_.number;
    vf->address = settings_.address;
    return vf;
  }
  std::optional<std::uint32_t> Partner() const override { return settings_.pf; }
  bool CheckPartner(Context& context, const std::string& key, std::string_view model,
                    std::uint16_t device_id) const override {
    if (!kPfFits(model, device_id)) return context.Fail(settings_.where, Join(Join(key, "vf"), "pf"), kPfNeeds);
    return true;
  }

 private:
  static constexpr std::string_view kKeys[] = {"vf"};
  AdapterVf settings_;
  bool read_ = false;
};

}  // namespace sim::description
