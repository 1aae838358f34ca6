// The kinds of network adapter a description places with [[adapter]]: each
// kind names itself (`model = "..."`), reads its own keys beside those every
// adapter has (bus, device, function, model, device_id, revision) and makes
// its model, and says where firmware leaves its BARs. A kind is defined in
// its model's folder (sim/devices/<kind>/) and registered with one line in
// sim/devices/adapter_kinds.def.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "sim/description/bar_placement.h"
#include "sim/description/description.h"
#include "sim/devices/adapter_model.h"

namespace sim::description {

// One entry's settings of the kind's own keys, and the model they make.
class AdapterSettings {
 public:
  virtual ~AdapterSettings() = default;
  // The entry's own function (Pci::Key), told before its keys are read.
  virtual void Locate(std::uint32_t) {}
  // The kind's own keys (its README documents each).
  virtual std::span<const std::string_view> Keys() const = 0;
  // Whether `name` is one of them.
  bool Knows(std::string_view name) const { return std::ranges::find(Keys(), name) != Keys().end(); }
  // Reads one of them (`key` is its whole path); false with the error set.
  virtual bool Read(Context& context, const toml::node& node, std::string_view name, const std::string& key) = 0;
  // Whether the keys read go together (`where` and `key` are the entry's);
  // false with the error set.
  virtual bool Check(Context& context, const toml::source_region& where, const std::string& key) const = 0;
  // Whether the keys read suit the device of `device_id` (`key` is the
  // entry's); false with the error set.
  virtual bool CheckDevice(Context&, const std::string&, std::uint16_t) const { return true; }
  // The model as described, for the device of `device_id`, not yet
  // attached to its function.
  virtual std::unique_ptr<AdapterModel> Make(Clock& clock, std::uint16_t device_id) = 0;
  // The function (Pci::Key) of another entry of the description this one
  // works with (a virtual function's physical function), if any; that entry
  // must exist and suit `CheckPartner`, which sees its kind and device ID.
  virtual std::optional<std::uint32_t> Partner() const { return std::nullopt; }
  virtual bool CheckPartner(Context&, const std::string&, std::string_view, std::uint16_t) const { return true; }
};

// Settings read with a table of fields, checked as a whole by `kCheck`
// (Context&, where, key, const Settings&), against the device by
// `kCheckDevice` when given (Context&, key, device ID, const Settings&), and
// made into a model by `kMake` (Clock&, device ID, Settings&).
template <class Settings, const auto& kFields, auto kCheck, auto kMake, auto kCheckDevice = nullptr>
class FieldSettings final : public AdapterSettings {
 public:
  std::span<const std::string_view> Keys() const override { return kKeys; }
  bool Read(Context& context, const toml::node& node, std::string_view name, const std::string& key) override {
    return Find(name)->read(context, node, key, settings_);
  }
  bool Check(Context& context, const toml::source_region& where, const std::string& key) const override {
    return kCheck(context, where, key, settings_);
  }
  bool CheckDevice(Context& context, const std::string& key, std::uint16_t device_id) const override {
    if constexpr (std::is_null_pointer_v<decltype(kCheckDevice)>) {
      return true;
    } else {
      return kCheckDevice(context, key, device_id, settings_);
    }
  }
  std::unique_ptr<AdapterModel> Make(Clock& clock, std::uint16_t device_id) override {
    return kMake(clock, device_id, settings_);
  }

 private:
  static const Field<Settings>* Find(std::string_view name) {
    for (const Field<Settings>& field : kFields) {
      if (field.name == name) return &field;
    }
    return nullptr;
  }
  static constexpr auto kKeys = [] {
    std::array<std::string_view, std::size(kFields)> keys;
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = kFields[i].name;
    return keys;
  }();
  Settings settings_;
};

// A row of the table of adapter kinds.
struct AdapterKind {
  std::string_view model;  // as `model = "..."` names it
  // A new entry's settings, with the kind's defaults.
  std::unique_ptr<AdapterSettings> (*settings)();
  // The README beside the model that documents the kind's keys (from the
  // checkout's root): a table of them under the heading `model = "<model>"`.
  std::string_view readme;
  // Where its BARs go (the model declares them).
  BarLayout bars{};
  // The PCI vendor its functions show.
  std::uint16_t vendor = 0x7A1C;
};

template <class Settings, const auto& kFields, auto kCheck, auto kMake, auto kCheckDevice = nullptr>
constexpr AdapterKind AdapterKindOf(std::string_view model, std::string_view readme, const BarLayout& bars = {}) {
  return {model,
          []() -> std::unique_ptr<AdapterSettings> {
            return std::make_unique<FieldSettings<Settings, kFields, kCheck, kMake, kCheckDevice>>();
          },
          readme, bars};
}

// Every kind, in the order of sim/devices/adapter_kinds.def.
std::span<const AdapterKind* const> AdapterKinds();
// The kind a model's name names, or null.
const AdapterKind* FindAdapterKind(std::string_view model);

}  // namespace sim::description
