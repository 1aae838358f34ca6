// Machines that several tests share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/standins/engine.h"

namespace test {

// LPC bridge device IDs of the platform table, one per kind of chipset.
constexpr std::uint16_t kSupportedLpc = 0x2100;    // generation 14
constexpr std::uint16_t kUnsupportedLpc = 0x1E81;  // generation 9

// The engine clients' GUIDs.
inline const os::Guid kFwu = *sim::ParseGuid("{309DCDE8-CCB1-4062-8F78-600115A34327}");
inline const os::Guid kGeneral = *sim::ParseGuid("{8E6A6715-9ABC-4043-88EF-9E39C6F63E0F}");
inline const os::Guid kFarlink = *sim::ParseGuid("{12F80028-B4B7-4B2D-ACA8-46E0FF65814C}");
// The firmware-update client's request for the partitions' versions.
inline const std::vector<std::uint8_t> kPartitionsRequest = {0x1A, 0, 0, 0, 0, 0, 0, 0};
// What the program prints when a client fails.
inline const std::string kUnexpectedLine = "\nError 32: Unexpected result in command response\n";
inline const std::string kTooSmallLine = "\nError 43: Application or driver internal error\n";
inline const std::string kFwuLine =
    "\nError 86: Communication error between application and Arvane(R) Warden module (FWU client)\n";

// The network adapters' class key.
inline constexpr char kClassKey[] =
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002bE10318}";

// The mask of bit n.
constexpr std::uint32_t Bit(int n) { return 1u << n; }

struct StatusWords {
  std::uint32_t fwsts[6];
};
constexpr StatusWords kHealthyStatus = {{0x90000245, 0x30120106, 0x00000020, 0x00004000, 0x00000000, 0x40000000}};

// A host bridge, the chipset's LPC bridge and the engine messaging device
// holding the status words.
void AddPlatform(sim::Machine& machine, std::uint16_t lpc_device_id = kSupportedLpc,
                 const StatusWords& status = kHealthyStatus);

// The engine driver with the firmware-update client and the general client
// answering as a healthy engine does (firmware 16.1.25.1258).
void AddEngine(sim::Machine& machine, std::uint32_t fwu_max_length = 2048, std::uint32_t general_max_length = 4096);

// The remote-management client answering from its model: both interfaces
// present with addresses, provisioned (PKI) and configured. The reference
// lasts until the next engine client is added.
sim::Farlink& AddFarlink(sim::Machine& machine, std::uint32_t max_length = 4096);

// A wireless card of the maker at device 0 of `bus`, behind a bridge on the
// root bus; `kesa` sets the subsystem ID's Kesa mark.
void AddWirelessCard(sim::Machine& machine, std::uint8_t bus, std::uint16_t device_id, bool kesa);

}  // namespace test
