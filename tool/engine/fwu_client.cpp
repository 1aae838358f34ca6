#include "engine/fwu_client.h"

#include <cstring>

#include "console/messages.h"
#include "engine/client_exchange.h"

const LanguageEntry kLanguageTable[kLanguageCount] = {
    {0, "Unknown"},         {1, "English"},
    {2, "French"},          {3, "German"},
    {4, "Chinese Traditional"}, {5, "Japanese"},
    {6, "Russian"},         {7, "Italian"},
    {8, "Spanish"},         {9, "Brazilian Portuguese"},
    {10, "Korean"},         {11, "Chinese Simplified"},
    {12, "Arabic"},         {13, "Czech"},
    {14, "Danish"},         {15, "Greek"},
    {16, "Finnish"},        {17, "Hebrew"},
    {18, "Hungarian"},      {19, "Dutch"},
    {20, "Norwegian"},      {21, "Polish"},
    {22, "Portuguese"},     {23, "Slovak"},
    {24, "Slovenian"},      {25, "Swedish"},
    {26, "Thai"},           {27, "Turkish"},
};

std::uint32_t FwCapabilities = 0;
std::uint32_t FeatureEnablement = 0;
std::uint32_t PlatformType = 0;
std::uint8_t FwVersionInfo[kFwVersionInfoSize] = {};

namespace {

constexpr int kErrNoLanguage = 59;
constexpr std::uint32_t kOemIdReply = 0x13;
constexpr std::uint32_t kPartitionRecordSize = 48;
constexpr std::uint32_t kPartitionRecordsStart = 24;

// The requests of this client share one connection record.
WdxConnection gConnection;

// A request is the message ID, then `zero_words` zero words.
[[nodiscard]] int Exchange(std::uint32_t message, int zero_words, std::uint32_t least_length, WdxReply& reply) {
  std::uint32_t request[3] = {message, 0, 0};
  return ClientExchange(kFwUpdateClientGuid, gConnection, request, 4u * (1 + zero_words), least_length, kErrFwuClient,
                        reply);
}

// Copies the reply's first bytes; a reply shorter than the block leaves the rest zero.
[[nodiscard]] int CopyReply(void* block, std::uint32_t size, const WdxReply& reply) {
  return CopyBytes(block, size, reply.bytes(), size);
}

// Messages whose reply carries one word at offset 8.
[[nodiscard]] int GetWordAt8(std::uint32_t message, std::uint32_t* word) {
  WdxReply reply;
  int result = Exchange(message, 0, 12, reply);
  if (result != 0) return result;
  std::uint8_t kept[12];
  result = CopyReply(kept, sizeof(kept), reply);
  if (result != 0) return result;
  std::memcpy(word, kept + 8, 4);
  return 0;
}

}  // namespace

int GetFwVersionInfo() {
  WdxReply reply;
  const int result = Exchange(kFwuGetVersion, 0, kFwVersionInfoSize, reply);
  if (result != 0) return result;
  return CopyReply(FwVersionInfo, kFwVersionInfoSize, reply);
}

int GetFwCapabilities() { return GetWordAt8(kFwuGetCapabilities, &FwCapabilities); }

int GetFeatureEnablement() { return GetWordAt8(kFwuGetFeatureEnablement, &FeatureEnablement); }

int GetPlatformType(std::uint8_t* block) {
  WdxReply reply;
  const int result = Exchange(kFwuGetPlatformType, 0, 12, reply);
  if (result != 0) return result;
  if (block == nullptr) return kErrMissingArgument;
  return CopyReply(block, 12, reply);
}

int GetFwStateInfo(std::uint8_t* block) {
  WdxReply reply;
  const int result = Exchange(kFwuGetState, 0, 52, reply);
  if (result != 0) return result;
  if (block == nullptr) return kErrMissingArgument;
  return CopyReply(block, 52, reply);
}

int IsOemIdAvailable(std::uint32_t* available) {
  if (available == nullptr) return kErrMissingArgument;
  WdxReply reply;
  const int result = Exchange(kFwuGetOemId, 0, 24, reply);
  if (result != 0) return result;
  *available = reply.U32(0) == kOemIdReply && reply.U32(4) == 0 ? 1 : 0;
  return 0;
}

int GetWirelessUcodeIds(std::uint32_t* first, std::uint32_t* second) {
  WdxReply reply;
  const int result = Exchange(kFwuGetPartitions, 1, 232, reply);
  if (result != 0) return result;
  const std::uint32_t at = FindPartitionRecord(reply, PartitionTag("WCOD"));
  if (at == 0) return 0;
  if (first == nullptr || second == nullptr) return kErrMissingArgument;
  *first = reply.U32(at + 16);
  *second = reply.U32(at + 24);
  return 0;
}

std::uint32_t FindPartitionRecord(const WdxReply& reply, std::uint32_t tag) {
  const std::uint32_t count = reply.U32(20);
  // Only the records that lie whole inside what arrived.
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t at = kPartitionRecordsStart + static_cast<std::uint64_t>(i) * kPartitionRecordSize;
    if (at + kPartitionRecordSize > reply.received()) break;
    if (reply.U32(at) == tag) return static_cast<std::uint32_t>(at);
  }
  return 0;
}

int FindLanguage(LanguageEntry* entry, std::uint32_t code) {
  if (entry == nullptr) return kErrMissingArgument;
  for (const LanguageEntry& row : kLanguageTable) {
    if (row.code == code) {
      *entry = row;
      return 0;
    }
  }
  return kErrNoLanguage;
}

void ResetFwuClient() {
  FwCapabilities = 0;
  FeatureEnablement = 0;
  PlatformType = 0;
  std::memset(FwVersionInfo, 0, sizeof(FwVersionInfo));
  gConnection = WdxConnection{};
}
