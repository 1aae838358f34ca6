// The [spi_flash] section, which [firmware_tables] looks at: the firmware's
// memory must stay clear of the controller's page and window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sim/description/description.h"
#include "sim/devices/chipset_spi_controller/chipset_spi_controller.h"

namespace sim::description {

class ChipsetSpiControllerSection final : public Section {
 public:
  static constexpr std::string_view kName = "spi_flash";
  explicit ChipsetSpiControllerSection(const Machine&) {}
  bool Read(Context& context, const toml::node& node, const std::string& key, Drafts& drafts) override;
  // Whether its page and window fit the machine's physical memory as it
  // will be once installed.
  bool Check(Context& context, const Machine& machine, const Drafts& drafts) const override;
  // Places the controller, in place of one there already.
  void Commit(Machine& machine) override;

  std::optional<ChipsetSpiControllerDescription> description;  // when described
  toml::source_region where;
};

}  // namespace sim::description
