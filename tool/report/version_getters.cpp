#include "report/version_getters.h"

#include <cstring>
#include <vector>

#include "console/messages.h"
#include "engine/client_exchange.h"
#include "engine/fwu_client.h"
#include "platform/host_info.h"
#include "platform/kpa_glue.h"
#include "report/capability_words.h"
#include "report/feature_getters.h"
#include "report/getter_values.h"

WdxConnection& GeneralClientConnection() {
  static WdxConnection connection;
  return connection;
}

int GetPressaVersion(char* text) {
  const std::uint32_t request = GeneralClientHeader(0xFF, 0x02);
  WdxReply reply;
  const int result = ClientExchange(kGeneralClientGuid, GeneralClientConnection(), &request, sizeof(request), 28,
                                    kErrFwuClient, reply);
  if (result != 0) return result;
  const int formatted = FormatString(text, kValueBufferSize, kValueBufferSize - 1, "%d.%d.%d.%d", reply.U16(22),
                                     reply.U16(20), reply.U16(26), reply.U16(24));
  if (formatted != 0) ReportError(formatted, "");
  return formatted;
}

int GetInternalBuildVersion(std::uint32_t* build) {
  const std::uint32_t request = GeneralClientHeader(0xF0, 0x13);
  WdxReply reply;
  const int result = ClientExchange(kGeneralClientGuid, GeneralClientConnection(), &request, sizeof(request), 8,
                                    kErrGeneralClient, reply);
  if (result != 0) return result;
  if (build == nullptr) return kErrMissingArgument;
  *build = reply.U32(4);
  return 0;
}

namespace {

constexpr int kErrNfcClient = 85;

// The NFC client's one request: eight zero bytes, the 16-bit value 1, then 1.
constexpr std::uint8_t kNfcVersionRequest[11] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};
constexpr std::uint32_t kNfcLeastLength = 25;
constexpr std::size_t kNfcNoVersionAt = 1;  // nonzero: the client has no version to give
constexpr std::size_t kNfcVersionAt = 12;   // three bytes

// The NFC client's own connection record.
WdxConnection gNfcConnection;

constexpr std::uint32_t kSkuH = 1u << 8;
constexpr std::uint32_t kSkuLp = 1u << 9;

// The adapter-version texts: the driver row asks with room for long texts,
// the hardware row with short ones.
constexpr std::size_t kDriverVersionRoom = 8192;
constexpr std::size_t kHardwareVersionRoom = 256;

template <typename T>
T VersionInfoField(std::size_t offset) {
  T field;
  std::memcpy(&field, FwVersionInfo + offset, sizeof(field));
  return field;
}

// The rows of the wireless micro-code partition: each asks for its two IDs
// itself (0 when the partition has none) and shows them its own way.
using UcodeText = int (*)(char* value, std::uint32_t first, std::uint32_t second);
[[nodiscard]] int WirelessUcodeRow(char* value, UcodeText text) {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  const int result = GetWirelessUcodeIds(&first, &second);
  if (result != 0) {
    ReportError(result, "");
    return result;
  }
  return text(value, first, second);
}

// Finds the maker's wireless card on the bus: null when it is there and
// supported, else the text the card rows show instead.
const char* NoSupportedCard(WirelessCardEntry& card) {
  if (FindWirelessCard(&card, nullptr) == 0) return "No Arvane WLAN card installed";
  if (card.supported == 0) return "No supported Arvane WLAN card installed";
  return nullptr;
}

enum class AdapterText { kDriver, kHardware };

[[nodiscard]] int WirelessAdapterText(char* value, std::size_t room, AdapterText which) {
  std::vector<char> hardware(room, '\0');
  std::vector<char> driver(room, '\0');
  const int result = GetWirelessAdapterInfo(hardware.data(), room, driver.data(), room);
  if (result != 0) {
    ReportError(result, "");
    return result;
  }
  const char* text = which == AdapterText::kDriver ? driver.data() : hardware.data();
  return WriteFeatureValue(value, text);
}

}  // namespace

int GetStrellVersion(char* value) {
  const std::uint32_t revision = KpaPci_IN(PciAddress(0, 31, 0, 8)) & 0xFF;
  return ReportFormatting(FormatString(value, kValueBufferSize, kValueBufferSize - 1, "%X", revision));
}

int GetVendorId(char* value) {
  return ReportFormatting(
      FormatString(value, kValueBufferSize, kValueBufferSize - 1, "%X", VersionInfoField<std::uint32_t>(16)));
}

int GetFwVersion(char* value) {
  const char* sku = "Unknown";
  if ((FwCapabilities & kSkuH) != 0) {
    sku = "H";
  } else if ((FwCapabilities & kSkuLp) != 0) {
    sku = "LP";
  }
  return ReportFormatting(FormatString(value, kValueBufferSize, kValueBufferSize - 1, "%i.%i.%i.%i %s",
                                       VersionInfoField<std::uint16_t>(28), VersionInfoField<std::uint16_t>(30),
                                       VersionInfoField<std::uint16_t>(32), VersionInfoField<std::uint16_t>(34), sku));
}

int GetWdxDriverVersion(char* value) {
  return ReportFormatting(FormatString(value, kValueBufferSize, kValueBufferSize - 1, "%d.%d.%d.%d",
                                       WdxDriverVersion.major, WdxDriverVersion.minor, WdxDriverVersion.hotfix,
                                       WdxDriverVersion.build));
}

int GetKelvoVersion(char* value) {
  if (GetServiceFileVersion(value) == 0) return 0;
  return WriteFeatureValue(value, kNotAvailable);
}

int GetWirelessDriverVersion(char* value) {
  return WirelessAdapterText(value, kDriverVersionRoom, AdapterText::kDriver);
}

int GetWirelessHardwareVersion(char* value) {
  return WirelessAdapterText(value, kHardwareVersionRoom, AdapterText::kHardware);
}

int GetNfcFwVersion(char* value) {
  WdxReply reply;
  int result = ClientExchange(kNfcClientGuid, gNfcConnection, kNfcVersionRequest, sizeof(kNfcVersionRequest),
                              kNfcLeastLength, kErrNfcClient, reply);
  if (result != 0) return result;
  // A reply that stops before the bytes read is no answer.
  result = CheckReplyReaches(reply, kNfcNoVersionAt + 1);
  if (result != 0) return result;
  if (reply.U8(kNfcNoVersionAt) != 0) return WriteFeatureValue(value, kNotAvailable);
  result = CheckReplyReaches(reply, kNfcVersionAt + 3);
  if (result != 0) return result;
  return ReportFormatting(FormatString(value, kValueBufferSize, kValueBufferSize - 1, "%X.%X.%X",
                                       reply.U8(kNfcVersionAt), reply.U8(kNfcVersionAt + 1),
                                       reply.U8(kNfcVersionAt + 2)));
}

int GetFwCapabilitiesValue(char* value) {
  return ReportFormatting(FormatString(value, kValueBufferSize, kValueBufferSize - 1, "0x%08X", FwCapabilities));
}

int GetWirelessUcodeMismatch(char* value) {
  return WirelessUcodeRow(value, [](char* v, std::uint32_t first, std::uint32_t second) {
    return WriteFeatureValue(v, first == second ? "No" : "Yes");
  });
}

int GetWirelessUcodeId(char* value) {
  return WirelessUcodeRow(value, [](char* v, std::uint32_t first, std::uint32_t) {
    return ReportFormatting(FormatString(v, kValueBufferSize, kValueBufferSize - 1, "0x%04X", first));
  });
}

int GetWirelessLanInFw(char* value) {
  return WirelessUcodeRow(value, [](char* v, std::uint32_t first, std::uint32_t) {
    // Every row takes part, the closing "Unknown" row (ID 0) too.
    const char* name = "Unknown";
    for (const WirelessCardEntry& row : WirelessCardTable) {
      if (row.device_id == (first & 0xFFFF)) {
        name = row.name;
        break;
      }
    }
    return WriteFeatureValue(v, name);
  });
}

int GetWirelessLanHardware(char* value) {
  WirelessCardEntry card{};
  const char* absent = NoSupportedCard(card);
  return WriteFeatureValue(value, absent != nullptr ? absent : card.name);
}

int GetWirelessHardwareId(char* value) {
  WirelessCardEntry card{};
  if (const char* absent = NoSupportedCard(card)) return WriteFeatureValue(value, absent);
  return ReportFormatting(
      FormatString(value, kValueBufferSize, kValueBufferSize - 1, "0x%04X", static_cast<unsigned>(card.device_id)));
}
