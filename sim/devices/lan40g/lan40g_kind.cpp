// The 40-gigabit controller's physical function as a kind of [[adapter]]
// (`model = "lan40g"`): its station address, what its firmware answers
// (versions, return codes, the NVM resource, capabilities, the switch
// configuration, the link, the NVM commands), its shadow RAM, its windows,
// its queues, the far end of its wire, its IEEE 1588 clock, its protocol
// engine and its faults.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/description/adapter.h"
#include "sim/description/adapter_bars.h"
#include "sim/description/adapter_faults.h"
#include "sim/description/adapter_flash.h"
#include "sim/description/adapter_nvm.h"
#include "sim/description/adapter_wire.h"
#include "sim/devices/lan40g/lan40g.h"

namespace sim::description {
namespace {

// Lists a description may give, at most this long.
constexpr std::size_t kMostCapabilities = 256;
constexpr std::size_t kMostElements = 256;
constexpr std::size_t kMostReturnCodes = 64;
constexpr std::size_t kMostReadOnlyWords = 4096;

struct ShadowRamDraft {
  std::uint8_t size_code = 5;
  std::optional<std::string> image;
  toml::source_region image_where;
  std::optional<std::vector<std::uint16_t>> words;
  toml::source_region words_where;
  bool blank = false;
};

struct Lan40gFaults {
  bool no_writeback = false;
  std::optional<std::uint16_t> writeback_datalen;
  std::optional<std::uint16_t> event_datalen;
  bool event_error = false;
  bool pf_reset_never = false;
  bool reset_never_done = false;
  bool shadow_never_done = false;
  bool mdio_never_done = false;
  bool autoload_failed = false;
};

// The flash part beside the controller, its window's straps and its timings.
struct FlashDraft {
  SpiFlashPart spi;
  bool window = true;
  std::optional<std::uint8_t> window_place;  // none: 1, or the protocol engine's doorbell mode
  std::optional<std::uint8_t> window_code;
  std::uint64_t erase_ms = 100;
  bool erase_never = false;
  std::uint32_t engine_reads = 0;
  bool engine_never = false;
  bool grant_never = false;
};

struct Lan40gSettings {
  Lan40gFirmwareSettings firmware = Lan40g::DefaultFirmware();
  std::uint64_t writeback_us = 0;
  std::uint8_t size_code = 5;
  std::optional<std::vector<std::uint16_t>> shadow_ram;  // none: the model's own image
  bool blank = false;
  std::uint64_t shadow_write_us = 0;
  bool shadow_write_never = false;
  Lan40gFaults faults;
  bool memory = true;
  bool msix = true;
  std::optional<FlashDraft> flash;
  Lan40gHmcLimits hmc;
  std::optional<std::uint32_t> queues;  // none: the capabilities' own
  WirePeer wire;                        // nothing at the far end when left out
  std::uint32_t vf_admin_queues = 0;
  // The IEEE 1588 clock: its time at power-on, its increment out of reset,
  // and whether every stamp latch is stuck.
  std::uint64_t time_start_ns = 0;
  std::uint64_t time_increment = 3;
  bool time_stuck = false;
  // The protocol engine: none without the `pe` key. Its doorbell mode is
  // 0xBE484 bits 4-5, the bits `flash.window_place` names too.
  std::optional<Lan40gPeSettings> pe;
  std::optional<std::uint8_t> doorbell_mode;
  toml::source_region pe_where;
  // The engine's faults: CCQ entries not written, and send WQE opcodes that
  // fail with their codes (major << 16 | minor).
  std::uint32_t pe_lost_completions = 0;
  std::map<std::uint32_t, std::uint32_t> pe_wqe_errors;
  std::vector<LinkChange> link_changes;
  std::vector<CounterStart> counters;
  std::vector<StuckBits> stuck_bits;
};

using L = Lan40gSettings;

// An array of inline tables, each read with `fields` into a fresh row.
template <class Row, std::size_t N>
bool ReadRows(Context& c, const toml::node& n, const std::string& k, const Field<Row> (&fields)[N], std::size_t most,
              std::vector<Row>& rows) {
  const toml::array* list = c.Array(n, k);
  if (list == nullptr) return false;
  if (list->size() > most) return c.Fail(n.source(), k, "at most " + std::to_string(most) + " entries");
  rows.clear();
  for (std::size_t i = 0; i < list->size(); ++i) {
    Row row{};
    if (!ReadFieldTable(c, (*list)[i], Index(k, i), fields, row)) return false;
    rows.push_back(row);
  }
  return true;
}

struct ReturnCode {
  std::optional<std::uint16_t> opcode;
  std::uint16_t code = 0;
};
constexpr Field<ReturnCode> kReturnCodeFields[] = {
    {"opcode",
     [](Context& c, const toml::node& n, const std::string& k, ReturnCode& s) {
       return c.Number(n, k, 0, 0xFFFF, s.opcode.emplace());
     }},
    {"code", [](Context& c, const toml::node& n, const std::string& k, ReturnCode& s) { return c.Number(n, k, 0, 0xFFFF, s.code); }},
};

struct FirmwareDraft {
  Lan40gFirmwareSettings* firmware;
  std::uint64_t* writeback_us;
};
constexpr Field<FirmwareDraft> kFirmwareFields[] = {
    {"major",
     [](Context& c, const toml::node& n, const std::string& k, FirmwareDraft& s) {
       return c.Number(n, k, 0, 0xFFFF, s.firmware->fw_major);
     }},
    {"minor",
     [](Context& c, const toml::node& n, const std::string& k, FirmwareDraft& s) {
       return c.Number(n, k, 0, 0xFFFF, s.firmware->fw_minor);
     }},
    {"api_major",
     [](Context& c, const toml::node& n, const std::string& k, FirmwareDraft& s) {
       return c.Number(n, k, 0, 0xFFFF, s.firmware->api_major);
     }},
    {"api_minor",
     [](Context& c, const toml::node& n, const std::string& k, FirmwareDraft& s) {
       return c.Number(n, k, 0, 0xFFFF, s.firmware->api_minor);
     }},
    {"return_codes",
     [](Context& c, const toml::node& n, const std::string& k, FirmwareDraft& s) {
       std::vector<ReturnCode> rows;
       if (!ReadRows(c, n, k, kReturnCodeFields, kMostReturnCodes, rows)) return false;
       s.firmware->return_codes.clear();
       for (std::size_t i = 0; i < rows.size(); ++i) {
         if (!rows[i].opcode) return c.Fail(n.source(), Join(Index(k, i), "opcode"), "is required");
         if (!s.firmware->return_codes.emplace(*rows[i].opcode, rows[i].code).second) {
           return c.Fail(n.source(), Index(k, i), "names an opcode given already");
         }
       }
       return true;
     }},
    {"nvm_held_ms",
     [](Context& c, const toml::node& n, const std::string& k, FirmwareDraft& s) {
       return c.Number(n, k, 0, kDwordMax, s.firmware->nvm_held_ms.emplace());
     }},
    {"nvm_grant_ms",
     [](Context& c, const toml::node& n, const std::string& k, FirmwareDraft& s) {
       return c.Number(n, k, 0, kDwordMax, s.firmware->nvm_grant_ms);
     }},
    {"writeback_us",
     [](Context& c, const toml::node& n, const std::string& k, FirmwareDraft& s) {
       return c.Number(n, k, 0, 3600000000, *s.writeback_us);
     }},
    {"failing_tests",
     [](Context& c, const toml::node& n, const std::string& k, FirmwareDraft& s) {
       return c.Number(n, k, 0, 0xFFFF, s.firmware->failing_tests);
     }},
};

constexpr Field<Lan40gCapability> kCapabilityFields[] = {
    {"id", [](Context& c, const toml::node& n, const std::string& k, Lan40gCapability& s) { return c.Number(n, k, 0, 0xFFFF, s.id); }},
    {"number", [](Context& c, const toml::node& n, const std::string& k, Lan40gCapability& s) { return c.Dword(n, k, s.number); }},
    {"logical", [](Context& c, const toml::node& n, const std::string& k, Lan40gCapability& s) { return c.Dword(n, k, s.logical); }},
    {"physical", [](Context& c, const toml::node& n, const std::string& k, Lan40gCapability& s) { return c.Dword(n, k, s.physical); }},
};

constexpr Field<Lan40gFirmwareSettings> kCapabilitiesFields[] = {
    {"function",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gFirmwareSettings& s) {
       return ReadRows(c, n, k, kCapabilityFields, kMostCapabilities, s.function_caps);
     }},
    {"device",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gFirmwareSettings& s) {
       return ReadRows(c, n, k, kCapabilityFields, kMostCapabilities, s.device_caps);
     }},
    {"reported",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gFirmwareSettings& s) {
       return c.Dword(n, k, s.caps_count.emplace());
     }},
};

constexpr Field<Lan40gSwitchElement> kElementFields[] = {
    {"type", [](Context& c, const toml::node& n, const std::string& k, Lan40gSwitchElement& s) { return c.Number(n, k, 0, 255, s.type); }},
    {"revision",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gSwitchElement& s) { return c.Number(n, k, 0, 255, s.revision); }},
    {"seid", [](Context& c, const toml::node& n, const std::string& k, Lan40gSwitchElement& s) { return c.Number(n, k, 0, 0xFFFF, s.seid); }},
    {"uplink",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gSwitchElement& s) { return c.Number(n, k, 0, 0xFFFF, s.uplink); }},
    {"downlink",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gSwitchElement& s) {
       return c.Number(n, k, 0, 0xFFFF, s.downlink);
     }},
};

constexpr Field<Lan40gFirmwareSettings> kSwitchFields[] = {
    {"elements",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gFirmwareSettings& s) {
       return ReadRows(c, n, k, kElementFields, kMostElements, s.switch_elements);
     }},
    {"reported",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gFirmwareSettings& s) {
       return c.Number(n, k, 0, 0xFFFF, s.switch_reported.emplace());
     }},
};

using Settings = Lan40gFirmwareSettings;
constexpr Field<Settings> kLinkFields[] = {
    {"phy_type", [](Context& c, const toml::node& n, const std::string& k, Settings& s) { return c.Number(n, k, 0, 255, s.link.phy_type); }},
    {"speed", [](Context& c, const toml::node& n, const std::string& k, Settings& s) { return c.Number(n, k, 0, 255, s.link.speed); }},
    {"info", [](Context& c, const toml::node& n, const std::string& k, Settings& s) { return c.Number(n, k, 0, 255, s.link.info); }},
    {"an_info", [](Context& c, const toml::node& n, const std::string& k, Settings& s) { return c.Number(n, k, 0, 255, s.link.an_info); }},
    {"ext_info",
     [](Context& c, const toml::node& n, const std::string& k, Settings& s) { return c.Number(n, k, 0, 255, s.link.ext_info); }},
    {"phy_types",
     [](Context& c, const toml::node& n, const std::string& k, Settings& s) {
       return c.Number(n, k, 0, 0xFFFFFFFF, s.abilities.phy_types);
     }},
    {"speeds",
     [](Context& c, const toml::node& n, const std::string& k, Settings& s) { return c.Number(n, k, 0, 255, s.abilities.speeds); }},
};

constexpr Field<ShadowRamDraft> kShadowRamFields[] = {
    {"size_code", [](Context& c, const toml::node& n, const std::string& k, ShadowRamDraft& s) { return c.Number(n, k, 0, 7, s.size_code); }},
    {"image",
     [](Context& c, const toml::node& n, const std::string& k, ShadowRamDraft& s) {
       s.image_where = n.source();
       return c.String(n, k, s.image.emplace(), 4096);
     }},
    {"words",
     [](Context& c, const toml::node& n, const std::string& k, ShadowRamDraft& s) {
       s.words_where = n.source();
       const toml::array* list = c.Array(n, k);
       if (list == nullptr) return false;
       if (list->size() > (std::size_t{512} << 7)) return c.Fail(n.source(), k, "more words than a shadow RAM holds");
       std::vector<std::uint16_t>& words = s.words.emplace();
       for (std::size_t i = 0; i < list->size(); ++i) {
         if (!c.Number((*list)[i], Index(k, i), 0, 0xFFFF, words.emplace_back())) return false;
       }
       return true;
     }},
    {"blank", [](Context& c, const toml::node& n, const std::string& k, ShadowRamDraft& s) { return c.Bool(n, k, s.blank); }},
};

// The image (a raw little-endian file) or the words, within the size code's words.
bool ReadShadowRam(Context& c, const toml::node& n, const std::string& k, L& s) {
  ShadowRamDraft draft;
  if (!ReadFieldTable(c, n, k, kShadowRamFields, draft)) return false;
  const std::size_t words = std::size_t{512} << draft.size_code;
  s.size_code = draft.size_code;
  s.blank = draft.blank;
  if (draft.image && draft.words) return c.Fail(n.source(), k, "takes an image or words, not both");
  if (draft.words) {
    if (draft.words->size() > words) {
      return c.Fail(draft.words_where, Join(k, "words"), "more words than the size code's " + std::to_string(words));
    }
    s.shadow_ram = std::move(draft.words);
  }
  if (draft.image) {
    return ReadWordFile(c, draft.image_where, Join(k, "image"), *draft.image, static_cast<std::uint32_t>(words),
                        s.shadow_ram.emplace());
  }
  return true;
}

constexpr Field<L> kNvmFields[] = {
    {"read_only",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       const toml::array* list = c.Array(n, k);
       if (list == nullptr) return false;
       if (list->size() > kMostReadOnlyWords) {
         return c.Fail(n.source(), k, "at most " + std::to_string(kMostReadOnlyWords) + " words");
       }
       s.firmware.nvm_read_only.clear();
       for (std::size_t i = 0; i < list->size(); ++i) {
         std::uint32_t word = 0;
         if (!c.Number((*list)[i], Index(k, i), 0, (std::int64_t{512} << 7) - 1, word)) return false;
         s.firmware.nvm_read_only.insert(word);
       }
       return true;
     }},
    {"completion",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       std::string name;
       if (!Choice(c, n, k, {"event", "error", "none"}, name)) return false;
       s.firmware.nvm_completion = name == "event"   ? Lan40gNvmCompletion::kEvent
                                   : name == "error" ? Lan40gNvmCompletion::kErrorEvent
                                                     : Lan40gNvmCompletion::kNone;
       return true;
     }},
    {"event_return",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       return c.Number(n, k, 0, 0xFFFF, s.firmware.nvm_event_return);
     }},
    {"event_ms",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       return c.Number(n, k, 0, 3600000, s.firmware.nvm_event_ms);
     }},
    {"write_us",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       return c.Number(n, k, 0, 3600000000, s.shadow_write_us);
     }},
    {"write_never", [](Context& c, const toml::node& n, const std::string& k, L& s) { return c.Bool(n, k, s.shadow_write_never); }},
};

// The host memory cache's limits: maxima up to 2048 queue contexts and
// 65536 FCoE contexts, size codes 0..15 (the register's four bits).
constexpr Field<Lan40gHmcLimits> kHmcFields[] = {
    {"queue_max",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gHmcLimits& s) {
       return c.Number(n, k, 0, 2048, s.queue_max);
     }},
    {"fcoe_context_max",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gHmcLimits& s) {
       return c.Number(n, k, 0, 65536, s.fcoe_context_max);
     }},
    {"tx_size_code",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gHmcLimits& s) {
       return c.Number(n, k, 0, 15, s.tx_size_code);
     }},
    {"rx_size_code",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gHmcLimits& s) {
       return c.Number(n, k, 0, 15, s.rx_size_code);
     }},
    {"fcoe_context_size_code",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gHmcLimits& s) {
       return c.Number(n, k, 0, 15, s.fcoe_context_size_code);
     }},
    {"fcoe_filter_size_code",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gHmcLimits& s) {
       return c.Number(n, k, 0, 15, s.fcoe_filter_size_code);
     }},
};

constexpr Field<FlashDraft> kFlashFields[] = {
    kSpiFlashKindField<FlashDraft, &FlashDraft::spi>,
    kSpiFlashPartField<FlashDraft, &FlashDraft::spi>,
    kSpiFlashSizeField<FlashDraft, &FlashDraft::spi, 0x1000>,
    kSpiFlashImageField<FlashDraft, &FlashDraft::spi>,
    {"window", [](Context& c, const toml::node& n, const std::string& k, FlashDraft& s) { return c.Bool(n, k, s.window); }},
    {"window_place",
     [](Context& c, const toml::node& n, const std::string& k, FlashDraft& s) { return c.Number(n, k, 0, 3, s.window_place.emplace()); }},
    {"window_code",
     [](Context& c, const toml::node& n, const std::string& k, FlashDraft& s) {
       return c.Number(n, k, 0, 7, s.window_code.emplace());
     }},
    {"erase_ms",
     [](Context& c, const toml::node& n, const std::string& k, FlashDraft& s) { return c.Number(n, k, 0, 3600000, s.erase_ms); }},
    {"erase_never", [](Context& c, const toml::node& n, const std::string& k, FlashDraft& s) { return c.Bool(n, k, s.erase_never); }},
    {"engine_reads",
     [](Context& c, const toml::node& n, const std::string& k, FlashDraft& s) {
       return c.Number(n, k, 0, 1000000, s.engine_reads);
     }},
    {"engine_never",
     [](Context& c, const toml::node& n, const std::string& k, FlashDraft& s) { return c.Bool(n, k, s.engine_never); }},
    {"grant_never", [](Context& c, const toml::node& n, const std::string& k, FlashDraft& s) { return c.Bool(n, k, s.grant_never); }},
};

bool ReadFlash(Context& c, const toml::node& n, const std::string& k, L& s) {
  FlashDraft& draft = s.flash.emplace();
  return ReadFieldTable(c, n, k, kFlashFields, draft) && ReadSpiFlashPart(c, n, k, draft.spi);
}

constexpr Field<Lan40gFaults> kFaultFields[] = {
    {"no_writeback", [](Context& c, const toml::node& n, const std::string& k, Lan40gFaults& s) { return c.Bool(n, k, s.no_writeback); }},
    {"writeback_datalen",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gFaults& s) {
       return c.Number(n, k, 0, 0xFFFF, s.writeback_datalen.emplace());
     }},
    {"event_datalen",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gFaults& s) {
       return c.Number(n, k, 0, 0xFFFF, s.event_datalen.emplace());
     }},
    {"event_error", [](Context& c, const toml::node& n, const std::string& k, Lan40gFaults& s) { return c.Bool(n, k, s.event_error); }},
    {"pf_reset_never",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gFaults& s) { return c.Bool(n, k, s.pf_reset_never); }},
    {"reset_never_done",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gFaults& s) { return c.Bool(n, k, s.reset_never_done); }},
    {"shadow_never_done",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gFaults& s) { return c.Bool(n, k, s.shadow_never_done); }},
    {"mdio_never_done",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gFaults& s) { return c.Bool(n, k, s.mdio_never_done); }},
    {"autoload_failed",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gFaults& s) { return c.Bool(n, k, s.autoload_failed); }},
};

// The clock's time at power-on (ns), its increment out of reset (38 bits)
// and the stuck-latch fault.
constexpr Field<L> kTimeFields[] = {
    {"start", [](Context& c, const toml::node& n, const std::string& k, L& s) { return c.Number(n, k, 0, INT64_MAX, s.time_start_ns); }},
    {"increment",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       return c.Number(n, k, 0, 0x3FFFFFFFFF, s.time_increment);
     }},
    {"stuck", [](Context& c, const toml::node& n, const std::string& k, L& s) { return c.Bool(n, k, s.time_stuck); }},
};

// One object's row of the FPM query's answer.
struct PeObjectDraft {
  std::optional<std::uint32_t> object;
  std::optional<std::uint32_t> max_count;
  std::optional<std::uint32_t> size_log2;
};
constexpr Field<PeObjectDraft> kPeObjectFields[] = {
    {"object",
     [](Context& c, const toml::node& n, const std::string& k, PeObjectDraft& s) {
       if (!c.Number(n, k, 0, lan40g::kPeObjects - 1, s.object.emplace())) return false;
       return *s.object != lan40g::kPeApbvtObject || c.Fail(n.source(), k, "5 has no row in the answer");
     }},
    {"max_count",
     [](Context& c, const toml::node& n, const std::string& k, PeObjectDraft& s) {
       return c.Dword(n, k, s.max_count.emplace());
     }},
    {"size_log2",
     [](Context& c, const toml::node& n, const std::string& k, PeObjectDraft& s) {
       return c.Dword(n, k, s.size_log2.emplace());
     }},
};

constexpr Field<Lan40gPeFpm> kPeFpmFields[] = {
    {"first_sd",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gPeFpm& s) {
       return c.Number(n, k, 0, 0x3FFF, s.first_sd);
     }},
    {"sd_count",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gPeFpm& s) {
       return c.Number(n, k, 0, 0x3FFF, s.sd_count);
     }},
    {"tag",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gPeFpm& s) { return c.Number(n, k, 0, 255, s.tag); }},
    {"objects",
     [](Context& c, const toml::node& n, const std::string& k, Lan40gPeFpm& s) {
       std::vector<PeObjectDraft> rows;
       if (!ReadRows(c, n, k, kPeObjectFields, lan40g::kPeObjects, rows)) return false;
       std::uint32_t seen = 0;
       for (std::size_t i = 0; i < rows.size(); ++i) {
         if (!rows[i].object) return c.Fail(n.source(), Join(Index(k, i), "object"), "is required");
         const std::uint32_t object = *rows[i].object;
         if ((seen & 1u << object) != 0) return c.Fail(n.source(), Index(k, i), "names an object given already");
         seen |= 1u << object;
         if (rows[i].max_count) s.objects[object].max_count = *rows[i].max_count;
         if (rows[i].size_log2) s.objects[object].size_log2 = *rows[i].size_log2;
       }
       return true;
     }},
};

// A send WQE opcode the engine fails, and the codes its completion carries.
struct WqeErrorDraft {
  std::optional<std::uint32_t> opcode;
  std::optional<std::uint32_t> major;
  std::uint32_t minor = 0;
};
constexpr Field<WqeErrorDraft> kWqeErrorFields[] = {
    {"opcode", [](Context& c, const toml::node& n, const std::string& k,
                  WqeErrorDraft& s) { return c.Number(n, k, 0, 63, s.opcode.emplace()); }},
    {"major", [](Context& c, const toml::node& n, const std::string& k,
                 WqeErrorDraft& s) { return c.Number(n, k, 1, 255, s.major.emplace()); }},
    {"minor", [](Context& c, const toml::node& n, const std::string& k,
                 WqeErrorDraft& s) { return c.Number(n, k, 0, 255, s.minor); }},
};

bool ReadWqeErrors(Context& c, const toml::node& n, const std::string& k, L& s) {
  std::vector<WqeErrorDraft> rows;
  if (!ReadRows(c, n, k, kWqeErrorFields, 64, rows)) return false;
  s.pe_wqe_errors.clear();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].opcode || !rows[i].major) return c.Fail(n.source(), Index(k, i), "needs an opcode and a major code");
    if (!s.pe_wqe_errors.emplace(*rows[i].opcode, *rows[i].major << 16 | rows[i].minor).second) {
      return c.Fail(n.source(), Index(k, i), "names an opcode given already");
    }
  }
  return true;
}

// The protocol engine: whether it starts enabled, its doorbell mode, its
// completion delay, its FPM answer and its faults.
constexpr Field<L> kPeFields[] = {
    {"enabled", [](Context& c, const toml::node& n, const std::string& k, L& s) { return c.Bool(n, k, s.pe->enabled); }},
    {"doorbell_mode",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       return c.Number(n, k, 0, 3, s.doorbell_mode.emplace());
     }},
    {"completion_us",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       return c.Number(n, k, 0, 3600000000, s.pe->completion_us);
     }},
    {"fpm",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       return ReadFieldTable(c, n, k, kPeFpmFields, s.pe->fpm);
     }},
    {"lost_completions",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       return c.Dword(n, k, s.pe_lost_completions);
     }},
    {"wqe_errors", ReadWqeErrors},
};

bool ReadPe(Context& c, const toml::node& n, const std::string& k, L& s) {
  s.pe.emplace();
  s.pe_where = n.source();
  return ReadFieldTable(c, n, k, kPeFields, s);
}

constexpr Field<L> kLan40gFields[] = {
    {"mac",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       std::vector<std::uint8_t> bytes;
       if (!ReadHexText(c, n, k, bytes)) return false;
       if (bytes.size() != s.firmware.mac.size()) return c.Fail(n.source(), k, "expected 6 bytes in hexadecimal");
       std::copy(bytes.begin(), bytes.end(), s.firmware.mac.begin());
       return true;
     }},
    {"firmware",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       FirmwareDraft draft{&s.firmware, &s.writeback_us};
       return ReadFieldTable(c, n, k, kFirmwareFields, draft);
     }},
    {"capabilities",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       return ReadFieldTable(c, n, k, kCapabilitiesFields, s.firmware);
     }},
    {"switch",
     [](Context& c, const toml::node& n, const std::string& k, L& s) { return ReadFieldTable(c, n, k, kSwitchFields, s.firmware); }},
    {"link",
     [](Context& c, const toml::node& n, const std::string& k, L& s) { return ReadFieldTable(c, n, k, kLinkFields, s.firmware); }},
    {"shadow_ram", [](Context& c, const toml::node& n, const std::string& k, L& s) { return ReadShadowRam(c, n, k, s); }},
    {"nvm", [](Context& c, const toml::node& n, const std::string& k, L& s) { return ReadFieldTable(c, n, k, kNvmFields, s); }},
    {"faults",
     [](Context& c, const toml::node& n, const std::string& k, L& s) { return ReadFieldTable(c, n, k, kFaultFields, s.faults); }},
    {"flash", [](Context& c, const toml::node& n, const std::string& k, L& s) { return ReadFlash(c, n, k, s); }},
    {"hmc", [](Context& c, const toml::node& n, const std::string& k, L& s) { return ReadFieldTable(c, n, k, kHmcFields, s.hmc); }},
    {"queues",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       return c.Number(n, k, 1, lan40g::kMostQueues, s.queues.emplace());
     }},
    {"wire", [](Context& c, const toml::node& n, const std::string& k, L& s) { return ReadAdapterWire(c, n, k, s.wire); }},
    {"vf_admin_queues",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       return c.Number(n, k, 0, lan40g::kVfQueueSets, s.vf_admin_queues);
     }},
    {"time", [](Context& c, const toml::node& n, const std::string& k, L& s) { return ReadFieldTable(c, n, k, kTimeFields, s); }},
    {"pe", [](Context& c, const toml::node& n, const std::string& k, L& s) { return ReadPe(c, n, k, s); }},
    kMemoryBarField<L, &L::memory>,
    kMsixBarField<L, &L::msix>,
    kLinkChangesField<L, &L::link_changes>,
    kCountersField<L, &L::counters>,
    kStuckBitsField<L, &L::stuck_bits>,
};

// The doorbell mode and the flash window's place are the same two bits.
bool CheckLan40g(Context& c, const toml::source_region&, const std::string& key, const L& s) {
  if (s.doorbell_mode && s.flash && s.flash->window_place && *s.flash->window_place != *s.doorbell_mode) {
    return c.Fail(s.pe_where, Join(Join(key, "pe"), "doorbell_mode"),
                  "differs from flash.window_place (both are 0xBE484 bits 4-5)");
  }
  const bool counted = CheckCounterStarts(c, key, s.counters, [](std::uint32_t offset) {
    const auto found = std::ranges::find(lan40g::kCounterRegisters, offset, &lan40g::CounterRegister::offset);
    return found == lan40g::kCounterRegisters.end() ? 0u : found->wide ? 48u : 32u;
  });
  return counted && CheckStuckBits(c, key, s.stuck_bits, [&s](std::uint32_t offset) {
           return Lan40g::HasRegister(offset, s.pe.has_value());
         });
}

void ApplyQueueFaults(const Lan40gFaults& faults, std::uint64_t writeback_us, AdminQueue& queue) {
  queue.writeback_us = writeback_us;
  queue.faults.writeback_never = faults.no_writeback;
  queue.faults.datalen = faults.writeback_datalen;
  queue.faults.event_datalen = faults.event_datalen;
  queue.faults.event_error = faults.event_error;
}

// The function's transmit (0x0042) and receive (0x0041) queue counts; the
// allocation register follows them.
void SetQueueCount(Lan40gFirmwareSettings& firmware, std::uint32_t queues) {
  for (const std::uint16_t id : {std::uint16_t{0x0041}, std::uint16_t{0x0042}}) {
    const auto cap = std::find_if(firmware.function_caps.begin(), firmware.function_caps.end(),
                                  [id](const Lan40gCapability& c) { return c.id == id; });
    if (cap != firmware.function_caps.end()) {
      cap->number = queues;
    } else {
      firmware.function_caps.push_back({.id = id, .number = queues, .logical = 0, .physical = 0});
    }
  }
}

std::unique_ptr<AdapterModel> MakeLan40g(Clock& clock, std::uint16_t, L& settings) {
  const Lan40gFaults& faults = settings.faults;
  if (settings.queues) SetQueueCount(settings.firmware, *settings.queues);
  auto nic = std::make_unique<Lan40g>(clock, std::move(settings.firmware),
                                      Lan40gTimings{.shadow_write_us = settings.shadow_write_us,
                                                    .pf_reset_never = faults.pf_reset_never,
                                                    .reset_never_done = faults.reset_never_done,
                                                    .shadow_never_done = faults.shadow_never_done,
                                                    .shadow_write_never = settings.shadow_write_never,
                                                    .mdio_never_done = faults.mdio_never_done,
                                                    .time_start_ns = settings.time_start_ns,
                                                    .time_increment = settings.time_increment},
                                      settings.pe);
  nic->memory_bar = settings.memory;
  nic->wire.peer = settings.wire;
  nic->msix_bar = settings.msix;
  nic->shadow_size_code = settings.size_code;
  nic->shadow_ram = settings.shadow_ram ? std::move(*settings.shadow_ram) : Lan40g::DefaultShadowRam(512u << settings.size_code);
  nic->nvm_valid = !settings.blank;
  nic->autoload_ok = !faults.autoload_failed;
  nic->hmc = settings.hmc;
  nic->vf_admin_queues = settings.vf_admin_queues;
  nic->flash_window_place = settings.doorbell_mode.value_or(1);
  ApplyQueueFaults(faults, settings.writeback_us, nic->primary_queue());
  ApplyQueueFaults(faults, settings.writeback_us, nic->alternate_queue());
  if (settings.flash) {
    const FlashDraft& flash = *settings.flash;
    nic->timings.flash_erase_ms = flash.erase_ms;
    nic->timings.flash_erase_never = flash.erase_never;
    nic->timings.flash_grant_never = flash.grant_never;
    nic->timings.flash_engine_reads = flash.engine_reads;
    nic->timings.flash_read_never = flash.engine_never;
    nic->timings.flash_write_never = flash.engine_never;
    nic->flash_window = flash.window;
    nic->flash_window_place = flash.window_place.value_or(settings.doorbell_mode.value_or(1));
    nic->flash_window_code = flash.window_code;
    const std::string& bytes = flash.spi.image_bytes;
    const std::span<const std::uint8_t> image(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    nic->UseFlash(static_cast<std::uint16_t>(*flash.spi.part), flash.spi.size, image);
  }
  if (settings.time_stuck) nic->time_sync().faults = {.stuck_tx = (1u << lan40g::kTxLatches) - 1, .stuck_rx = true};
  if (Lan40gPe* pe = nic->pe()) {
    pe->faults.lost_completions = settings.pe_lost_completions;
    pe->faults.wqe_errors = settings.pe_wqe_errors;
  }
  for (const CounterStart& start : settings.counters) nic->counter_starts[start.offset] = start.value;
  for (const StuckBits& stuck : settings.stuck_bits) {
    nic->stuck_bits[stuck.offset] = {.mask = stuck.mask, .value = stuck.value};
  }
  nic->ScheduleLinkChanges(settings.link_changes);
  nic->Apply();
  return nic;
}

}  // namespace

extern constinit const AdapterKind kLan40gAdapterKind =
    AdapterKindOf<L, kLan40gFields, CheckLan40g, MakeLan40g>(Lan40g::kModel, "sim/devices/lan40g/README.md");

}  // namespace sim::description
