// The standard exchange every engine client request makes, with the client's
// own error lines.
#pragma once

#include <cstdint>

#include "engine/wdx_transport.h"

// Communication errors of the clients (catalogue codes).
constexpr int kErrFwuClient = 86;      // firmware-update client
constexpr int kErrGeneralClient = 83;  // general client

// Prints "\nError %d: " and the code's text, as the clients report.
void ReportClientError(int code);

// An engine that answered with a nonzero status of its own: the client's
// communication error naming the status, never the catalogue text that
// happens to share the status's number.
void ReportEngineStatus(int communication_error, std::uint32_t status);

// A reply that stops before `end` (just past the last byte the caller reads)
// was cut short: reports Error 32 and returns it; 0 when the reply reaches it.
[[nodiscard]] int CheckReplyReaches(const WdxReply& reply, std::uint32_t end);

// One exchange: connects, refuses (43) when the client's maximum message
// length is below `least_length`, sends, receives and disconnects. A failure
// prints its error (43, 25, or the client's communication error) and returns
// the failing step's code.
[[nodiscard]] int ClientExchange(const os::Guid& client, WdxConnection& connection, const void* request,
                                 std::uint32_t length, std::uint32_t least_length, int communication_error,
                                 WdxReply& reply);
