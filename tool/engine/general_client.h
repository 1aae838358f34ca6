// The general client's file reads: the file-read request and its reply, and
// the fuse-file readers built on them.
#pragma once

#include <cstddef>
#include <cstdint>

// The file-read request: the header (group 0x0A, command 2), a 64-byte
// NUL-terminated path, the byte offset, the byte count and the form flag,
// packed, little-endian.
constexpr std::uint32_t kFileGroup = 0x0A;
constexpr std::uint32_t kFileReadCommand = 0x02;
constexpr std::size_t kFileReadRequestSize = 77;
constexpr std::size_t kFilePathRoom = 64;
constexpr std::uint8_t kFileFormContents = 0;
constexpr std::uint8_t kFileFormHashed = 1;  // the file's 32-byte hashed form

struct FileReadRequest {
  std::uint8_t bytes[kFileReadRequestSize];
};
static_assert(sizeof(FileReadRequest) == kFileReadRequestSize);

// Fills the request: 0, 3 without a path or request, or the bounded copy's
// code when the path does not fit (63 characters at most).
[[nodiscard]] int BuildFileReadRequest(const char* path, std::uint32_t offset, std::uint32_t count, std::uint8_t form,
                                       FileReadRequest* request);

// The reply: the header echoed with the response bit (bit 15) and the result
// in byte 3, a 16-bit count of data bytes, two bytes not examined, the data.
constexpr std::size_t kFileReplyDataAt = 8;
// The buffer a fuse read leaves its reply in.
constexpr std::size_t kFileReplyBufferSize = 4104;

struct FileReplyHeader {
  std::uint8_t group;
  std::uint8_t command;  // 7 bits
  bool response;
  std::uint8_t result;
  std::uint16_t length;
};
// The first 8 bytes of a reply, read at their offsets.
FileReplyHeader ParseFileReplyHeader(const std::uint8_t* reply);
// Whether the header answers a file read: response bit set, group and
// command echoed.
[[nodiscard]] bool AnswersFileRead(const FileReplyHeader& header);

// Codes of the fuse reads.
constexpr int kErrUnexpected = 2;     // "Failure. Unexpected error occurred"
constexpr int kErrFpfClient = 84;     // the general client's fuse-file communication error
constexpr int kErrFwStatusFive = 299;  // the engine's status 5 for a fuse file

// Reads `size` bytes at offset 0 of a fuse file into the caller's reply
// buffer of kFileReplyBufferSize bytes (data at kFileReplyDataAt): 0, 3
// without a path or buffer, 2 for a path that does not fit, 84 (or 43, 25)
// when the exchange fails, 32 for a reply that stops before the data ends,
// or what the engine's result maps to.
[[nodiscard]] int ReadFpfFile(const char* path, std::uint8_t* reply, std::uint32_t size);

// Bit 0 of "/fpf/LockboxEnabled" and of "/fpf/LockboxOwr"; 3 without an
// output, 52 when the byte cannot be copied out.
[[nodiscard]] int ReadFpfLockboxEnabled(std::uint8_t* enabled);
[[nodiscard]] int ReadFpfLockboxOverride(std::uint8_t* override_enforced);
// "/fpf/Enf0" OR'ed with "/fpf/Enf1" shifted left by one, whole bytes. Both
// files are read even when the first read fails; the output is set only
// when both succeed.
[[nodiscard]] int ReadFpfEnforcementPolicy(std::uint8_t* policy);
