// Bounds on what a machine may be built from. Descriptions and dumps come
// from users and may be anything; these are far above any real machine and
// keep a hostile input to a clear error instead of exhausting memory or the
// stack. machines/README.md lists them.
#pragma once

#include <cstddef>

namespace sim {

// The description's text, checked before it is parsed.
constexpr std::size_t kMaxDescriptionBytes = std::size_t{16} << 20;
constexpr std::size_t kMaxDescriptionDepth = 100;     // tables, arrays and key parts, nested
constexpr std::size_t kMaxDescriptionItems = 200000;  // key parts and values in all

// Files a description names.
constexpr std::size_t kMaxLspciBytes = std::size_t{64} << 20;       // one configuration dump text
constexpr std::size_t kMaxSmbiosDumpBytes = std::size_t{16} << 20;  // one SMBIOS table dump
constexpr std::size_t kMaxInputFileBytes = std::size_t{256} << 20;  // all the files of one description

// What is built from them.
constexpr std::size_t kMaxPciFunctions = 4096;
constexpr std::size_t kMaxSmbiosStructures = 4096;
constexpr std::size_t kMaxRegistryEntries = 4096;   // keys and values
constexpr std::size_t kMaxEngineAnswers = 4096;     // rules and scripted answers of all clients
constexpr std::size_t kMaxEngineAnswerBytes = std::size_t{16} << 20;
constexpr int kMaxEngineFailures = 1000;  // engine.version_fails and engine.connect_fails, each
constexpr std::size_t kMaxEngineFiles = 4096;                        // files of all clients' stores
constexpr std::size_t kMaxEngineFileBytes = std::size_t{64} << 10;  // one engine file
constexpr std::size_t kMaxConsoleKeys = 65536;
constexpr std::size_t kMaxHidDevices = 256;
constexpr std::size_t kMaxNetworkDrivers = 256;
constexpr std::size_t kMaxAdapters = 64;               // modelled network controllers
constexpr std::size_t kMaxAdapterNvmWords = 32768;     // one controller's NVM
constexpr std::size_t kMaxNetworkDriverOids = 64;   // OIDs one of a driver's lists names
constexpr std::size_t kMaxServices = 4096;          // services and the devices they offer
constexpr int kMaxHeapFailNth = 1000000;            // heap.fail_nth: which request fails, counted from the first
constexpr std::size_t kMaxHwlDriverFaults = 4096;   // the library's kernel driver: requests refused or answered a status
constexpr std::size_t kMaxEnvironmentVariables = 4096;
constexpr std::size_t kMaxEnvironmentText = 32767;  // one variable's name, or its value, as the system allows

}  // namespace sim
