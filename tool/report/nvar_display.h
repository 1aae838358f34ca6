// Showing an NVAR value: printed, written to the NVAR output file, compared
// with an expected value, or stored in an NvarResult for the feature getters.
#pragma once

#include <cstdint>

#include "os/files.h"
#include "report/nvar_table.h"

// Display modes.
constexpr int kNvarPrint = 0;
constexpr int kNvarWriteFile = 1;
constexpr int kNvarCompareBytes = 2;
constexpr int kNvarCompareText = 3;
constexpr int kNvarStore = 4;

// Display results.
constexpr int kNvarNothingDone = 0;
constexpr int kNvarBadArguments = 1;
constexpr int kNvarPrinted = 2;
constexpr int kNvarMatched = 3;
constexpr int kNvarMismatched = 4;
constexpr int kNvarStored = 5;

constexpr std::uint32_t kNvarTextSize = 512;

// Mode 4's output; the caller clears it first.
struct NvarResult {
  std::uint8_t kind;    // 2 text or named value, 3 short number
  std::uint8_t length;  // the value length, at most 255
  std::uint8_t raw[4];
  char text[kNvarTextSize];
};
static_assert(sizeof(NvarResult) == 518);

constexpr std::uint8_t kNvarKindText = 2;
constexpr std::uint8_t kNvarKindNumber = 3;

// In mode 4 a value that matched value names also gets the first matching
// name as its text.
[[nodiscard]] int DisplayNvarValue(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode,
                                   void* target, std::uint32_t target_length);

// Where mode 1 writes; none: mode 1 does nothing.
void SetNvarOutputFile(os::File* file);

// How the profile handler reads the variables it combines (name, output,
// byte count -> tool code). The variable reader installs its own.
using NvarQuery = int (*)(const char* name, std::uint8_t* output, std::uint32_t count);
void SetNvarQuery(NvarQuery query);

// The handlers the table names.
[[nodiscard]] int ShowNvarDefault(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode,
                                  void* target, std::uint32_t target_length);
// Bits shift..shift+width-1 of the little-endian value, handed on as one
// byte with the field at bit 0.
template <unsigned Shift, unsigned Width>
[[nodiscard]] int ShowNvarBits(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode,
                               void* target, std::uint32_t target_length);
[[nodiscard]] int ShowNvarCertificate(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode,
                                      void* target, std::uint32_t target_length);
[[nodiscard]] int ShowNvarCertificateActive(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length,
                                            int mode, void* target, std::uint32_t target_length);
[[nodiscard]] int ShowNvarCertificateName(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length,
                                          int mode, void* target, std::uint32_t target_length);
[[nodiscard]] int ShowNvarCertificateStream(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length,
                                            int mode, void* target, std::uint32_t target_length);
[[nodiscard]] int ShowNvarGuid(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode,
                               void* target, std::uint32_t target_length);
[[nodiscard]] int ShowNvarOptInPolicy(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode,
                                      void* target, std::uint32_t target_length);
[[nodiscard]] int ShowNvarGpioTable(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode,
                                    void* target, std::uint32_t target_length);
[[nodiscard]] int ShowNvarGpioPin(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode,
                                  void* target, std::uint32_t target_length);
[[nodiscard]] int ShowNvarIpAddress(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode,
                                    void* target, std::uint32_t target_length);
[[nodiscard]] int ShowNvarProfile(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode,
                                  void* target, std::uint32_t target_length);
