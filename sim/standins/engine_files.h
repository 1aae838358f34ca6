// The engine's file store, read through the general client. A file-read
// request is 77 bytes: the 4-byte header 0A 02 00 00 (group 0x0A, command 2),
// a 64-byte NUL-terminated path, a 32-bit offset, a 32-bit count and a form
// byte (0 the contents, 1 the 32-byte hashed form). The reply is the header
// with the response bit (bit 15) set and the result in byte 3, a 16-bit count
// of data bytes, two zero bytes, then the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

constexpr std::size_t kFileReadRequestSize = 77;
constexpr std::size_t kFileReadReplyHeader = 8;
constexpr std::uint8_t kFileGroup = 0x0A;
constexpr std::uint8_t kFileReadCommand = 2;
constexpr std::uint8_t kFileResultNotFound = 3;   // no file by that path and form
constexpr std::uint8_t kFileResultBadRequest = 11;  // the request is malformed

enum class FileForm : std::uint8_t { kContents = 0, kHashed = 1 };

struct EngineFile {
  std::string path;
  FileForm form = FileForm::kContents;
  std::vector<std::uint8_t> data;
  std::uint8_t result = 0;  // the engine's status for a read of it; data is still given
  // Faults: echoes other than the request's, the response bit clear, a count
  // field that is not the number of data bytes.
  std::optional<std::uint8_t> group;
  std::optional<std::uint8_t> command;
  bool response = true;
  std::optional<std::uint16_t> stated_length;
};

struct EngineFiles {
  std::vector<EngineFile> files;

  // Adds the file, or replaces the one with that path and form.
  EngineFile& Add(std::string path, std::vector<std::uint8_t> data, FileForm form = FileForm::kContents);
  EngineFile* Find(const std::string& path, FileForm form);

  // Observations: every file read the store answered, in order.
  struct Read {
    std::string path;
    std::uint32_t offset;
    std::uint32_t count;
    std::uint8_t form;
  };
  std::vector<Read> reads;
};

// A request the store answers: its header is a file read (response bit and
// the bytes above it clear).
bool IsFileRead(const std::vector<std::uint8_t>& request);

// The reply to one file-read request; the data stops where a message of
// `max_message_length` bytes ends.
std::vector<std::uint8_t> FileReadAnswer(EngineFiles& store, const std::vector<std::uint8_t>& request,
                                         std::uint32_t max_message_length);

}  // namespace sim
