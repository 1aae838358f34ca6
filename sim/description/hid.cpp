// The [[hid]] section: HID devices, their IDs, report lengths and faults, and
// the touch controller's sensor information ([hid.touch]).
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/description/description.h"
#include "sim/devices/hid/hid.h"
#include "sim/windows/namespace.h"
#include "sim/core/limits.h"

namespace sim::description {
namespace {

constexpr std::int64_t kFailsMax = 1000;

template <class T>
bool Word(Context& c, const toml::node& n, const std::string& k, T& out) {
  return c.Number(n, k, 0, 0xFFFF, out);
}

template <class T>
bool Byte(Context& c, const toml::node& n, const std::string& k, T& out) {
  return c.Number(n, k, 0, 0xFF, out);
}

using TouchField = Field<TouchController>;
using T = TouchController;
constexpr TouchField kTouchFields[] = {
    {"state", [](Context& c, const toml::node& n, const std::string& k, T& s) { return c.Dword(n, k, s.info.state); }},
    {"vendor_id", [](Context& c, const toml::node& n, const std::string& k, T& s) { return Word(c, n, k, s.info.vendor_id); }},
    {"device_id", [](Context& c, const toml::node& n, const std::string& k, T& s) { return Word(c, n, k, s.info.device_id); }},
    {"hw_revision", [](Context& c, const toml::node& n, const std::string& k, T& s) { return c.Dword(n, k, s.info.hw_revision); }},
    {"fw_revision", [](Context& c, const toml::node& n, const std::string& k, T& s) { return c.Dword(n, k, s.info.fw_revision); }},
    {"frame_size", [](Context& c, const toml::node& n, const std::string& k, T& s) { return c.Dword(n, k, s.info.frame_size); }},
    {"feedback_size", [](Context& c, const toml::node& n, const std::string& k, T& s) { return c.Dword(n, k, s.info.feedback_size); }},
    {"sensor_mode", [](Context& c, const toml::node& n, const std::string& k, T& s) { return c.Dword(n, k, s.info.sensor_mode); }},
    {"max_touch_points", [](Context& c, const toml::node& n, const std::string& k, T& s) { return Byte(c, n, k, s.info.max_touch_points); }},
    {"spi_frequency", [](Context& c, const toml::node& n, const std::string& k, T& s) { return Byte(c, n, k, s.info.spi_frequency); }},
    {"spi_io_mode", [](Context& c, const toml::node& n, const std::string& k, T& s) { return Byte(c, n, k, s.info.spi_io_mode); }},
    {"set_feature_fails", [](Context& c, const toml::node& n, const std::string& k, T& s) { return c.Number(n, k, 0, kFailsMax, s.set_feature_fails); }},
    {"get_feature_fails", [](Context& c, const toml::node& n, const std::string& k, T& s) { return c.Number(n, k, 0, kFailsMax, s.get_feature_fails); }},
    {"report_id", [](Context& c, const toml::node& n, const std::string& k, T& s) { return Byte(c, n, k, s.answer_report_id.emplace()); }},
    {"echo", [](Context& c, const toml::node& n, const std::string& k, T& s) { return c.Dword(n, k, s.answer_echo.emplace()); }},
};

struct HidDraft {
  HidDevice device;
  bool has_path = false;
};

using HidField = Field<HidDraft>;
using H = HidDraft;
constexpr HidField kHidFields[] = {
    {"path", [](Context& c, const toml::node& n, const std::string& k, H& s) {
       if (!c.String(n, k, s.device.path)) return false;
       // Any other name would be a file: the device could never be opened.
       if (!InDeviceNamespace(s.device.path)) return c.Fail(n.source(), k, "expected a device path, \\\\?\\...");
       s.has_path = true;
       return true;
     }},
    {"vendor_id", [](Context& c, const toml::node& n, const std::string& k, H& s) { return Word(c, n, k, s.device.vendor_id); }},
    {"product_id", [](Context& c, const toml::node& n, const std::string& k, H& s) { return Word(c, n, k, s.device.product_id); }},
    {"version", [](Context& c, const toml::node& n, const std::string& k, H& s) { return Word(c, n, k, s.device.version); }},
    {"usage_page", [](Context& c, const toml::node& n, const std::string& k, H& s) { return Word(c, n, k, s.device.usage_page); }},
    {"usage", [](Context& c, const toml::node& n, const std::string& k, H& s) { return Word(c, n, k, s.device.usage); }},
    {"input_report_length", [](Context& c, const toml::node& n, const std::string& k, H& s) { return Word(c, n, k, s.device.input_report_length); }},
    {"output_report_length", [](Context& c, const toml::node& n, const std::string& k, H& s) { return Word(c, n, k, s.device.output_report_length); }},
    {"feature_report_length", [](Context& c, const toml::node& n, const std::string& k, H& s) { return Word(c, n, k, s.device.feature_report_length); }},
    {"detail_fails", [](Context& c, const toml::node& n, const std::string& k, H& s) { return c.Bool(n, k, s.device.detail_fails); }},
    {"open_fails", [](Context& c, const toml::node& n, const std::string& k, H& s) { return c.Bool(n, k, s.device.open_fails); }},
    {"attributes_fail", [](Context& c, const toml::node& n, const std::string& k, H& s) { return c.Bool(n, k, s.device.attributes_fail); }},
    {"preparsed_fails", [](Context& c, const toml::node& n, const std::string& k, H& s) { return c.Bool(n, k, s.device.preparsed_fails); }},
    {"touch", [](Context& c, const toml::node& n, const std::string& k, H& s) {
       return ReadFieldTable(c, n, k, kTouchFields, s.device.touch.emplace());
     }},
};

bool ReadHid(Context& context, const toml::node& node, const std::string& key, std::vector<HidDevice>& devices) {
  const toml::array* list = context.Array(node, key);
  if (list == nullptr) return false;
  std::vector<std::pair<std::string, std::size_t>> described;  // this description's paths, by entry
  for (std::size_t i = 0; i < list->size(); ++i) {
    const std::string entry_key = Index(key, i);
    const toml::node& entry = (*list)[i];
    HidDraft hid;
    if (!ReadFieldTable(context, entry, entry_key, kHidFields, hid)) return false;
    if (!hid.has_path) hid.device.path = HidDevicePath(hid.device.vendor_id, hid.device.product_id, devices.size());
    for (const auto& [path, index] : described) {
      if (SameDevicePath(path, hid.device.path)) {
        return context.Fail(entry.source(), entry_key,
                            "the device " + hid.device.path + " is described already, in " + Index(key, index));
      }
    }
    described.emplace_back(hid.device.path, i);
    // A device the machine has already is described anew.
    const auto known = std::find_if(devices.begin(), devices.end(),
                                    [&hid](const HidDevice& d) { return SameDevicePath(d.path, hid.device.path); });
    if (known != devices.end()) {
      *known = std::move(hid.device);
      continue;
    }
    if (devices.size() >= kMaxHidDevices) {
      return context.Fail(entry.source(), entry_key, "more than " + std::to_string(kMaxHidDevices) + " HID devices");
    }
    devices.push_back(std::move(hid.device));
  }
  return true;
}

using HidSection = PartSection<std::vector<HidDevice>, [](auto& m) -> auto& { return m.hid().devices; }, ReadHid>;

}  // namespace

extern constinit const SectionKind kHidSection = SectionOf<HidSection>("hid", true, "no HID devices");

}  // namespace sim::description
