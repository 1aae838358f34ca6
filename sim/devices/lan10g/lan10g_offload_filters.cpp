// The later generations' offload filter registers: the five-tuple filters,
// the EtherType filters and their queue registers, the congestion
// notification's EtherType and control, FCoE's control and redirection
// table, the manageability filters and the wake-up registers. All keep what
// software writes but the wake-up status (write 1 to clear); only the flow
// director (lan10g_flow_director.*) acts on received frames.
#include <cstdint>
#include <vector>

#include "sim/devices/blocks/wake_up.h"
#include "sim/devices/lan10g/lan10g_internal.h"

namespace sim {

using namespace lan10g;

namespace {

void Table(std::vector<Register>& rows, const char* name, std::uint32_t base, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) rows.push_back({.name = name, .offset = base + 4 * i, .width = 4});
}

}  // namespace

void AddLan10gOffloadFilterRows(std::vector<Register>& rows, Lan10gPersonality personality) {
  if (personality == Lan10gPersonality::kDorran) return;
  Table(rows, "SAQF", kTupleSource, kTupleFilters);
  Table(rows, "DAQF", kTupleDestination, kTupleFilters);
  Table(rows, "SDPQF", kTuplePorts, kTupleFilters);
  Table(rows, "FTQF", kTupleControl, kTupleFilters);
  Table(rows, "L34T_IMIR", kTupleQueue, kTupleFilters);
  Table(rows, "ETQF", kEtherTypeFilter, kEtherTypeFilters);
  Table(rows, "ETQS", kEtherTypeQueue, kEtherTypeFilters);
  Table(rows, "BCN_ETYPE", kBcnEtherType, 1);
  Table(rows, "BCN_CTRL", kBcnControl, 1);
  Table(rows, "FCRXCTRL", kFcoeControl, 1);
  Table(rows, "FCRETA", kFcoeRedirection, kFcoeRedirections);
  Table(rows, "MNG_FILTER", kManageabilityFilters, kManageabilityRegisters);
  for (const Register& row : wake_up::kRows) rows.push_back(row);
}

}  // namespace sim
