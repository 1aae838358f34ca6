#include "sim/standins/engine_files.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sim {
namespace {

constexpr std::size_t kPathAt = 4;
constexpr std::size_t kPathRoom = 64;
constexpr std::size_t kOffsetAt = 68;
constexpr std::size_t kCountAt = 72;
constexpr std::size_t kFormAt = 76;

std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::vector<std::uint8_t> Answer(std::uint8_t group, std::uint8_t command, bool response, std::uint8_t result,
                                 std::uint16_t length, const std::uint8_t* data, std::size_t count) {
  std::vector<std::uint8_t> reply(kFileReadReplyHeader + count, 0);
  reply[0] = group;
  reply[1] = static_cast<std::uint8_t>((command & 0x7F) | (response ? 0x80 : 0));
  reply[3] = result;
  reply[4] = static_cast<std::uint8_t>(length);
  reply[5] = static_cast<std::uint8_t>(length >> 8);
  if (count != 0) std::memcpy(reply.data() + kFileReadReplyHeader, data, count);
  return reply;
}

}  // namespace

EngineFile& EngineFiles::Add(std::string path, std::vector<std::uint8_t> data, FileForm form) {
  EngineFile* file = Find(path, form);
  if (file == nullptr) file = &files.emplace_back();
  *file = EngineFile{};
  file->path = std::move(path);
  file->form = form;
  file->data = std::move(data);
  return *file;
}

EngineFile* EngineFiles::Find(const std::string& path, FileForm form) {
  const auto found = std::find_if(files.begin(), files.end(),
                                  [&](const EngineFile& f) { return f.form == form && f.path == path; });
  return found == files.end() ? nullptr : &*found;
}

bool IsFileRead(const std::vector<std::uint8_t>& request) {
  return request.size() >= 4 && request[0] == kFileGroup && request[1] == kFileReadCommand && request[2] == 0 &&
         request[3] == 0;
}

std::vector<std::uint8_t> FileReadAnswer(EngineFiles& store, const std::vector<std::uint8_t>& request,
                                         std::uint32_t max_message_length) {
  if (request.size() != kFileReadRequestSize) {
    return Answer(kFileGroup, kFileReadCommand, true, kFileResultBadRequest, 0, nullptr, 0);
  }
  const auto* path_begin = request.data() + kPathAt;
  const auto* path_end = std::find(path_begin, path_begin + kPathRoom, std::uint8_t{0});
  const std::uint8_t form = request[kFormAt];
  const std::uint32_t offset = U32At(request, kOffsetAt);
  const std::uint32_t count = U32At(request, kCountAt);
  std::string path(path_begin, path_end);
  store.reads.push_back({path, offset, count, form});
  if (path_end == path_begin + kPathRoom || form > 1) {
    return Answer(kFileGroup, kFileReadCommand, true, kFileResultBadRequest, 0, nullptr, 0);
  }
  const EngineFile* file = store.Find(path, static_cast<FileForm>(form));
  if (file == nullptr) return Answer(kFileGroup, kFileReadCommand, true, kFileResultNotFound, 0, nullptr, 0);

  std::size_t given = 0;
  if (offset < file->data.size()) given = std::min<std::size_t>(count, file->data.size() - offset);
  // No message is longer than the client's maximum, nor can the count field say more.
  const std::size_t room = max_message_length > kFileReadReplyHeader ? max_message_length - kFileReadReplyHeader : 0;
  given = std::min<std::size_t>({given, room, 0xFFFF});
  const std::uint16_t length = file->stated_length.value_or(static_cast<std::uint16_t>(given));
  return Answer(file->group.value_or(kFileGroup), file->command.value_or(kFileReadCommand), file->response,
                file->result, length, given == 0 ? nullptr : file->data.data() + offset, given);
}

}  // namespace sim
