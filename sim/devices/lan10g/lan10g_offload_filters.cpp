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

void AddLan10gOffloadFilterRows(std::vector<Register>& rows, Lan10gPersonality personality) {
  if (personality == Lan10gPersonality::kDorran) return;
  AddPlainRows(rows, "SAQF", kTupleSource, kTupleFilters);
  AddPlainRows(rows, "DAQF", kTupleDestination, kTupleFilters);
  AddPlainRows(rows, "SDPQF", kTuplePorts, kTupleFilters);
  AddPlainRows(rows, "FTQF", kTupleControl, kTupleFilters);
  AddPlainRows(rows, "L34T_IMIR", kTupleQueue, kTupleFilters);
  AddPlainRows(rows, "ETQF", kEtherTypeFilter, kEtherTypeFilters);
  AddPlainRows(rows, "ETQS", kEtherTypeQueue, kEtherTypeFilters);
  AddPlainRow(rows, "BCN_ETYPE", kBcnEtherType);
  AddPlainRow(rows, "BCN_CTRL", kBcnControl);
  AddPlainRow(rows, "FCRXCTRL", kFcoeControl);
  AddPlainRows(rows, "FCRETA", kFcoeRedirection, kFcoeRedirections);
  AddPlainRows(rows, "MNG_FILTER", kManageabilityFilters, kManageabilityRegisters);
  for (const Register& row : wake_up::kRows) rows.push_back(row);
}

}  // namespace sim
