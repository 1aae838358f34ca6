// The physical-access library's calling interface, as its callers see it.
#pragma once

#include <cstdint>

namespace os {

constexpr std::uint32_t kKpaInitRecordSize = 0x4310;

struct KpaInitRecord {
  std::uint32_t size;      // kKpaInitRecordSize
  std::uint32_t reserved;  // 0
  std::uint8_t library[kKpaInitRecordSize - 8];
};
static_assert(sizeof(KpaInitRecord) == 0x4310);

struct KpaPciRequest {
  std::uint32_t size;       // 28
  std::uint32_t operation;  // 3: read one configuration dword
  std::uint32_t address;    // configuration-mechanism-1 address
  std::uint32_t unused[3];
  std::uint32_t data;
};
static_assert(sizeof(KpaPciRequest) == 28);

struct KpaPhysMap {
  std::uint32_t size;             // 16
  std::uint32_t dwPhysAddr;       // page-aligned physical address
  std::uint32_t kind;             // 2
  std::uint32_t dwVirtualAddress; // filled by the library; 0 when not mapped
};
static_assert(sizeof(KpaPhysMap) == 16);

constexpr std::uint32_t kKpaPciRead = 3;
constexpr std::uint32_t kKpaPhysMapKind = 2;

using KPaInitFn = int (*)(std::uint32_t zero, KpaInitRecord* record);
using KPaPCIFn = int (*)(KpaPciRequest* request);
using KPaMapPhysFn = int (*)(KpaPhysMap* map);
using KPaUnmapPhysFn = int (*)(KpaPhysMap* map);
using KPaGetLastErrorFn = int (*)(char* buffer, std::uint32_t size);
using KPaDestroyFn = int (*)();

}  // namespace os
