// Reading NVAR variables through the general client: one variable by name,
// shown through its handler into an NvarResult, or its raw bytes.
#pragma once

#include <cstdint>

#include "report/nvar_display.h"
#include "report/nvar_table.h"

constexpr std::uint32_t kNvarReplySize = 512;

constexpr int kErrNvarLookup = 10;
constexpr int kErrNvarFailed = 57;
constexpr int kErrNvarEmpty = 252;
constexpr int kErrNvarGeneral = 529;
constexpr int kErrNvarHidden = 551;

// Reads the row's variable into `reply` (kNvarReplySize bytes, the value at
// offset 8, after the item header for item rows at 16). Returns the mapped
// engine result (0, 508-529) or the failing step's code; `result` gets the
// same and `value_length` the value's length, held to the bytes received.
[[nodiscard]] int ReadNvarVariable(const NvarEntry* entry, std::uint8_t* reply, int print, int* result,
                                   std::uint32_t* value_length);
// Reads and stores the variable (display mode 4) into `record`.
[[nodiscard]] int ShowNvarVariable(const char* name, NvarResult* record, int print);
// Copies the first `count` bytes of the variable's value to `output`.
[[nodiscard]] int QueryNvarVariable(const char* name, std::uint8_t* output, std::uint32_t count);
