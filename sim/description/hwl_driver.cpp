// The [hwl_driver] section: the faults of the library's kernel driver, so
// that a run can be made to fail at each request it sends. The driver itself
// comes with its service (see [[services]]).
#include "sim/description/description.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/devices/hwl_driver/hwl_driver.h"
#include "sim/core/limits.h"

namespace sim::description {
namespace {

// A request's code: one of the driver's four.
bool ReadCode(Context& context, const toml::node& node, const std::string& key, os::DWORD& out) {
  if (!context.Dword(node, key, out)) return false;
  if (out == kHwlGeneralCode || out == kHwlPciConfigCode || out == kHwlInterruptCode || out == kHwlAdapterCode) {
    return true;
  }
  return context.Fail(node.source(), key, "expected one of the driver's codes 0x7A1C2007, 0x7A1C200B, 0x7A1C200F, 0x7A1C2013");
}

struct RequestFault {
  os::DWORD code = 0;
  std::uint32_t function = 0;
  std::uint32_t status = 0;
  bool has_code = false;
  bool has_function = false;
  bool has_status = false;
};

using RequestField = Field<RequestFault>;
constexpr RequestField kCodeField = {"code", [](Context& c, const toml::node& n, const std::string& k, RequestFault& s) {
                                       s.has_code = true;
                                       return ReadCode(c, n, k, s.code);
                                     }};
constexpr RequestField kFunctionField = {"function", [](Context& c, const toml::node& n, const std::string& k, RequestFault& s) {
                                           s.has_function = true;
                                           return c.Dword(n, k, s.function);
                                         }};
constexpr RequestField kRefusedFields[] = {kCodeField, kFunctionField};
constexpr RequestField kStatusFields[] = {
    kCodeField,
    kFunctionField,
    {"status", [](Context& c, const toml::node& n, const std::string& k, RequestFault& s) {
       s.has_status = true;
       return c.Dword(n, k, s.status);
     }},
};

// An array of request tables, each with its code and function (and its
// status where the fields have one), each handed to `take`.
template <std::size_t N, class Take>
bool ReadRequests(Context& context, const toml::node& node, const std::string& key, const RequestField (&fields)[N],
                  Take take) {
  const toml::array* list = context.Array(node, key);
  if (list == nullptr) return false;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const std::string entry_key = Index(key, i);
    const toml::node& entry = (*list)[i];
    RequestFault fault;
    if (!ReadFieldTable(context, entry, entry_key, fields, fault)) return false;
    if (!fault.has_code || !fault.has_function || (N == 3 && !fault.has_status)) {
      return context.Fail(entry.source(), entry_key,
                          N == 3 ? "a request needs its 'code', 'function' and 'status'"
                                 : "a request needs its 'code' and 'function'");
    }
    if (!context.Spend(1, kMaxHwlDriverFaults, entry.source(), entry_key, "driver requests refused or answered")) {
      return false;
    }
    take(fault);
  }
  return true;
}

using DriverField = Field<HwlDriver>;
constexpr DriverField kDriverFields[] = {
    {"open_fails", [](Context& c, const toml::node& n, const std::string& k, HwlDriver& s) { return c.Bool(n, k, s.open_fails); }},
    {"refused", [](Context& c, const toml::node& n, const std::string& k, HwlDriver& s) {
       return ReadRequests(c, n, k, kRefusedFields, [&s](const RequestFault& f) { s.refused.insert({f.code, f.function}); });
     }},
    {"statuses", [](Context& c, const toml::node& n, const std::string& k, HwlDriver& s) {
       return ReadRequests(c, n, k, kStatusFields, [&s](const RequestFault& f) { s.statuses[{f.code, f.function}] = f.status; });
     }},
    {"map_limit", [](Context& c, const toml::node& n, const std::string& k, HwlDriver& s) {
       std::uint32_t bytes = 0;
       if (!c.Dword(n, k, bytes)) return false;
       s.map_limit = bytes;
       return true;
     }},
    {"config_unavailable", [](Context& c, const toml::node& n, const std::string& k, HwlDriver& s) { return c.Bool(n, k, s.config_unavailable); }},
    {"other_handles", [](Context& c, const toml::node& n, const std::string& k, HwlDriver& s) { return c.Dword(n, k, s.other_handles); }},
    {"dma_limit", [](Context& c, const toml::node& n, const std::string& k, HwlDriver& s) { return c.Dword(n, k, s.dma_limit); }},
    {"map_size_limit", [](Context& c, const toml::node& n, const std::string& k, HwlDriver& s) { return c.Dword(n, k, s.map_size_limit); }},
};

using HwlDriverSection = PartSection<HwlDriver, [](auto& m) -> auto& { return m.hwl_driver(); }, ReadPart<HwlDriver, kDriverFields>>;

}  // namespace

extern constinit const SectionKind kHwlDriverSection = SectionOf<HwlDriverSection>(
    "hwl_driver", false,
    "the library's kernel driver (there once its service starts) serves every request; mappings up to 256 MiB, DMA blocks up to 16 MiB");

}  // namespace sim::description
