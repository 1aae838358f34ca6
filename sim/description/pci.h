// The [[pci]] section, which the sections that add functions of their own
// ([[adapter]]) look at.
#pragma once

#include <string>
#include <string_view>

#include "sim/description/description.h"

namespace sim::description {

class PciSection final : public Section {
 public:
  static constexpr std::string_view kName = "pci";
  explicit PciSection(const Machine& machine) : pci(machine.pci()) {}
  bool Read(Context& context, const toml::node& node, const std::string& key, Drafts& drafts) override;
  void Commit(Machine& machine) override { machine.pci() = std::move(pci); }

  Pci pci;  // the draft: the machine's functions and those described
};

}  // namespace sim::description
