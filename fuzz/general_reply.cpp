// The general client's file-read replies, as the fuse readers take them.
//
// Input: one byte of settings (bit 0: verbose; bits 1-2: the reader: the
// fuse-file read, the lockbox, the lockbox override, the enforcement policy;
// bit 3: the reply is the input's bytes, else the file store builds it), one
// byte of the count the fuse-file read asks, two bytes of the client's
// maximum message length (little-endian), then either the reply or, for the
// file store, the result byte, the group and command echoes (bit 7 of the
// command the response bit) and the file's data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/output.h"
#include "engine/general_client.h"
#include "engine/wdx_transport.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "sim/standins/engine.h"
#include "sim/machine.h"

namespace {

constexpr std::uint8_t kVerbose = 0x01;
constexpr std::uint8_t kRawReply = 0x08;

const os::Guid kGeneral = *sim::ParseGuid("{8E6A6715-9ABC-4043-88EF-9E39C6F63E0F}");

const char* const kPaths[] = {"/fpf/X", "/fpf/LockboxEnabled", "/fpf/LockboxOwr", "/fpf/Enf0", "/fpf/Enf1"};

bool Known(int code) {
  // Success, the path and copy codes, the exchange's own, a cut reply, and
  // the engine's statuses (1..255, with 5 turned into 299).
  return code == 0 || code == 3 || code == 25 || code == 32 || code == 43 || code == 52 || code == 84 ||
         code == 299 || (code > 0 && code < 256 && code != 5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t settings = data[0];
  const std::uint32_t count = data[1];
  const std::uint32_t max_length = static_cast<std::uint32_t>(data[2] | data[3] << 8);
  const std::vector<std::uint8_t> rest(data + 4, data + size);

  // A machine of its own for each input: every input starts from the same
  // state, and nothing one leaves behind (logs, console text, time) piles up
  // over a long run.
  sim::Machine machine(fuzz::Folder());
  const sim::ScopedMachine use(machine);
  machine.engine().present = true;
  sim::EngineClient& client = machine.engine().AddClient(kGeneral, max_length);
  ResetOutputState();
  ResetWdxTransport();
  SetVerboseOutput((settings & kVerbose) != 0 ? 1 : 0);

  if ((settings & kRawReply) != 0) {
    client.On({0x0A, 0x02}, rest);
  } else {
    sim::EngineFiles& store = client.files.emplace();
    const std::vector<std::uint8_t> file(rest.size() > 3 ? rest.begin() + 3 : rest.end(), rest.end());
    for (const char* path : kPaths) {
      sim::EngineFile& entry = store.Add(path, file);
      if (!rest.empty()) entry.result = rest[0];
      if (rest.size() > 1) entry.group = rest[1];
      if (rest.size() > 2) {
        entry.command = rest[2] & 0x7F;
        entry.response = (rest[2] & 0x80) != 0;
      }
    }
  }

  const int reader = (settings >> 1) & 0x03;
  if (reader == 0) {
    // Exactly the buffer's size, so a write past it meets a redzone.
    std::vector<std::uint8_t> reply(kFileReplyBufferSize, 0xEE);
    const int code = ReadFpfFile(kPaths[0], reply.data(), count);
    fuzz::Check(Known(code), ("ReadFpfFile gave " + std::to_string(code)).c_str());
    if (code == 0) {
      fuzz::Check(client.requests.size() == 1, "a success without one request");
      const std::vector<std::uint8_t> answer = (settings & kRawReply) != 0
                                                   ? rest
                                                   : *sim::Engine{}.Answer(client, client.requests[0]);
      fuzz::Check(answer.size() >= 8 + count && answer[3] == 0, "a success on a reply without its data");
      const std::size_t kept = std::min<std::size_t>({answer.size(), kFileReplyBufferSize, max_length});
      fuzz::Check(std::equal(answer.begin(), answer.begin() + kept, reply.begin()), "the reply kept is not the reply");
    }
  } else {
    std::uint8_t value = 0xEE;
    const int code = reader == 1   ? ReadFpfLockboxEnabled(&value)
                     : reader == 2 ? ReadFpfLockboxOverride(&value)
                                   : ReadFpfEnforcementPolicy(&value);
    fuzz::Check(Known(code), ("a fuse reader gave " + std::to_string(code)).c_str());
    if (code == 0 && reader != 3) fuzz::Check(value <= 1, "a bit reader gave more than a bit");
    if (code != 0) fuzz::Check(value == 0xEE, "a failed read set its output");
  }
  fuzz::Check(machine.engine().open_handles == 0, "a read left the driver open");
  fuzz::Check(machine.allocations.live.empty(), "a read kept its reply block");
  machine.RunExitHandlers();
  return 0;
}
