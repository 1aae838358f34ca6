// The engine host-interface transport: one connection to one engine client
// through the engine driver, one request and one reply per exchange.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/devices.h"

// Results of the transport (message catalogue codes).
constexpr int kErrWdxNoDevice = 22;        // "Cannot locate Warden device"
constexpr int kErrWdxMemoryAccess = 23;    // "Memory access failure"
constexpr int kErrWdxOutOfMemory = 25;     // "OS failed to allocate memory"
constexpr int kErrWdxCommunication = 28;   // "Communication error between application and ... Warden module"
constexpr int kErrWdxUnexpectedResult = 32;  // "Unexpected result in command response"
constexpr int kErrWdxIllegalParameter = 39;  // "Illegal parameter"
constexpr int kErrWdxNoMessage = 41;       // "No message"
constexpr int kErrWdxInternal = 43;        // "Application or driver internal error"

// The driver's device-interface class.
inline constexpr os::Guid kWdxInterfaceClass{
    0xE2D1FF34, 0x3458, 0x49A9, {0x88, 0xDA, 0x8E, 0x69, 0x15, 0xCE, 0x9B, 0xE5}};

// The engine clients the tool addresses.
inline constexpr os::Guid kFarlinkClientGuid{
    0x12F80028, 0xB4B7, 0x4B2D, {0xAC, 0xA8, 0x46, 0xE0, 0xFF, 0x65, 0x81, 0x4C}};
inline constexpr os::Guid kFwUpdateClientGuid{
    0x309DCDE8, 0xCCB1, 0x4062, {0x8F, 0x78, 0x60, 0x01, 0x15, 0xA3, 0x43, 0x27}};
inline constexpr os::Guid kConfigurationClientGuid{
    0xF908627D, 0x13BF, 0x4A04, {0xB9, 0x1F, 0xA6, 0x4E, 0x92, 0x45, 0x32, 0x3D}};
inline constexpr os::Guid kNfcClientGuid{
    0xD2DE1625, 0x382D, 0x417D, {0x48, 0xA4, 0xEF, 0xAB, 0xBA, 0x8A, 0x12, 0x06}};
inline constexpr os::Guid kGeneralClientGuid{
    0x8E6A6715, 0x9ABC, 0x4043, {0x88, 0xEF, 0x9E, 0x39, 0xC6, 0xF6, 0x3E, 0x0F}};

// The driver's control requests.
constexpr std::uint32_t kWdxVersionRequest = 0x8000E000;
constexpr std::uint32_t kWdxConnectRequest = 0x8000E004;

// The largest reply buffer an exchange allocates. A client announces its
// maximum message length at connect and every reply is read into a buffer of
// that length, so an absurd figure from the driver must not become an
// allocation: it is refused as one (25). The clients' replies are a few
// hundred bytes to 4 KB.
constexpr std::uint32_t kWdxMessageLengthLimit = 64 * 1024;

struct WdxConnection {
  os::Guid client{};
  std::uint8_t protocol_version = 0;
  std::uint32_t max_message_length = 0;  // 0 while not connected
  os::Handle device = os::INVALID_HANDLE_VALUE;
  std::int32_t connected = 0;
};

struct WdxVersion {
  std::uint16_t major;
  std::uint16_t minor;
  std::uint16_t hotfix;
  std::uint16_t build;
};
// The driver version the last successful version query left.
extern WdxVersion WdxDriverVersion;

// Opens the driver, asks its version and connects to the client: 0, or 39
// (no record), 23 (no GUID), 22 (no driver), 32 (cannot open, or the version
// or connect request failed); on failure the record is closed.
[[nodiscard]] int WdxConnect(const os::Guid* client, WdxConnection* connection);
// One control request: the bytes returned, or -1 (not connected, failed, or
// a count the output buffer cannot hold).
[[nodiscard]] int WdxIoctl(WdxConnection* connection, std::uint32_t code, const void* input, std::uint32_t input_size,
                           void* output, std::uint32_t output_size);
// Writes the whole message: 0, else 28 with the connection closed.
[[nodiscard]] int WdxSend(WdxConnection* connection, const void* message, std::uint32_t length);
// Reads one reply of up to the maximum message length (or `capacity`, when
// the buffer is smaller) and stores its length: 0, else 41 with the
// connection closed.
[[nodiscard]] int WdxReceive(WdxConnection* connection, void* reply, std::uint32_t* count,
                             std::uint32_t capacity = 0xFFFFFFFFu);
// Closes the handle if it is open and marks the record closed; always 0.
int WdxDisconnect(WdxConnection* connection);

// A reply as an exchange leaves it: a block of the process heap as long as
// the client's maximum message length, zero past the received bytes. The
// block is freed with the record (or by the next exchange into it).
class WdxReply {
 public:
  WdxReply() = default;
  ~WdxReply() { Free(); }
  WdxReply(const WdxReply&) = delete;
  WdxReply& operator=(const WdxReply&) = delete;

  const std::uint8_t* bytes() const { return bytes_; }
  std::uint32_t size() const { return size_; }          // the buffer: 0 when there is none
  std::uint32_t received() const { return received_; }  // what the client sent

  // Little-endian fields; 0 past the end of the buffer.
  std::uint8_t U8(std::size_t offset) const { return static_cast<std::uint8_t>(Field(offset, 1)); }
  std::uint16_t U16(std::size_t offset) const { return static_cast<std::uint16_t>(Field(offset, 2)); }
  std::uint32_t U32(std::size_t offset) const { return static_cast<std::uint32_t>(Field(offset, 4)); }

 private:
  friend int WdxExchange(const os::Guid&, WdxConnection&, const void*, std::uint32_t, std::uint32_t, WdxReply&);
  // A buffer of `size` bytes in place of any earlier one; false when the
  // heap refuses it or the size is past kWdxMessageLengthLimit.
  [[nodiscard]] bool Allocate(std::uint32_t size);
  void Free();
  std::uint64_t Field(std::size_t offset, std::size_t width) const;

  std::uint8_t* bytes_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t received_ = 0;
};

// One exchange as every client makes it: connect, refuse (43) when the
// client's maximum message length is below `least_reply`, allocate the reply
// (25), send (28), receive (41), disconnect. Returns 0 or the failing step's
// code with the connection closed; the caller prints its own error line.
[[nodiscard]] int WdxExchange(const os::Guid& client, WdxConnection& connection, const void* request,
                              std::uint32_t length, std::uint32_t least_reply, WdxReply& reply);

// Process start: forgets the driver version.
void ResetWdxTransport();
