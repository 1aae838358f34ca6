#include "support/report_machines.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "sim/hardware/pci.h"
#include "sim/standins/engine.h"

namespace test {

namespace {

const os::Guid kFwuClient = *sim::ParseGuid("{309DCDE8-CCB1-4062-8F78-600115A34327}");
const os::Guid kFarlinkClient = *sim::ParseGuid("{12F80028-B4B7-4B2D-ACA8-46E0FF65814C}");

[[noreturn]] void Broken(const char* what) {
  std::cerr << "report machine: " << what << "\n";
  std::abort();
}

void SetLpcDeviceId(sim::Machine& machine, std::uint16_t device_id) {
  auto found = machine.pci().functions.find(sim::Pci::Key(0, 31, 0));
  if (found == machine.pci().functions.end()) Broken("no LPC bridge");
  found->second.Set(2, device_id, 2);
}

}  // namespace

void SetFwuWord(sim::Machine& machine, std::uint8_t message, std::uint32_t value) {
  sim::EngineClient* client = machine.engine().FindClient(kFwuClient);
  if (client == nullptr) Broken("no firmware-update client");
  const std::vector<std::uint8_t> prefix = {message, 0, 0, 0};
  for (sim::EngineRule& rule : client->rules) {
    if (rule.prefix != prefix || rule.reply.size() < 12) continue;
    for (int i = 0; i < 4; ++i) rule.reply[8 + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return;
  }
  Broken("no rule for the message");
}

void LoadReportMachine(sim::Machine& machine, ReportMachine kind) {
  const std::string error = machine.LoadDescription(sim::kDefaultMachineDescription, "machines/default.toml");
  if (!error.empty()) Broken(error.c_str());
  switch (kind) {
    case ReportMachine::kDefault:
      break;
    case ReportMachine::kServer: {
      // Pelham server chipset with the processor that puts its SPI
      // controller on the server layout: the configuration window's base
      // comes from bus 0 device 29 function 1, found through device 8
      // function 2.
      SetLpcDeviceId(machine, 0x2185);
      machine.os_identity().processor_signature = 0x00050654;
      machine.pci().Add(0, 8, 2, 0x7A1C, 0x2014).SetDword(0xCC, 0x00000000);
      machine.pci().Add(0, 29, 1, 0x7A1C, 0x2035).SetDword(0xC0, 0xE0000000);
      machine.pci().functions.erase(sim::Pci::Key(2, 0, 0));  // no wireless card
      SetFwuWord(machine, 0x0C, 0x20000000);                  // Lockbox only
      SetFwuWord(machine, 0x0A, 0x00000000);                  // nothing enabled
      SetFwuWord(machine, 0x0E, 0x00000004);
      break;
    }
    case ReportMachine::kNoRemoteManagement: {
      SetFwuWord(machine, 0x0C, 0x00000100);  // no manageability application, the "H" line
      auto& clients = machine.engine().clients;
      clients.erase(std::remove_if(clients.begin(), clients.end(),
                                   [](const sim::EngineClient& c) { return c.guid == kFarlinkClient; }),
                    clients.end());
      break;
    }
  }
}

}  // namespace test
