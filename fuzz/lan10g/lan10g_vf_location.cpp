// The 10-gigabit module's virtual-function locations from an untrusted
// caller: the VF test, the device record the module makes for a location
// and, whatever it answered, the open of that location (which opens the
// parent behind it), with messages of any size through the mailbox slots of
// the VF and of its parent, on a parent whose SR-IOV capability says
// anything.
//
// Input (bytes past its end read 0, all little-endian): the settings byte
// (bits 0-1 the parent: velnik, tessal, orvik, dorran; bit 2 the parent's
// capability header reads 0; bit 3 the parent's slot 200 enables VFs; bit 4
// the location is the entry of the parent's own listing that the packed
// word picks, modulo the count; bit 5 the opened VF is started; bits 6-7
// the open's InitFlags: 0, 0x80000000, 0x7F000000, 0xFF000000); then the
// location (packed word, parent word at byte 8, 16-bit VF kind, VF flag
// byte, marker); then the capability (16-bit control, NumVFs and first VF
// offset and VF stride, VF BAR0 as a dword, TotalVFs as a byte modulo 65);
// then the enable's count (a byte), the listing's capacity (a byte, 0 for
// no array); then the parent's send (16-bit VF number and word count, the
// first word) and receive (VF number and word count), and the VF's send
// (word count, first word) and receive (word count). A word count above 64
// is taken as 64: every count past the mailbox's 16 takes the same path.
//
// The parents (one of each generation, the first three with the model's
// SR-IOV capability) are plugged and opened once for the run; an input
// writes the capability as it says, and afterwards the registers, the
// capability (and with it the VF functions the system got), the mailbox and
// the parent adapter are put back as they were. A location without a record
// is opened only with InitFlags 0x7F000000: each such open walks the
// system's functions once per module only to be refused.
//
// The VF test answers true exactly for a marked location with the VF flag.
// A record is made only for a location that the test passes, with VF kind 3,
// whose parent word names a velnik or tessal parent with its capability,
// VF BAR0 assigned and an index below NumVFs; it is the VF's (the
// generation's VF device ID, the parent's vendor, the location given) and
// names only the parent's resources. A listed VF of the usual routing gets
// its record, and that record opens. An open succeeds only where a record
// was made, and the VF shares its parent's window. Every register offset
// that reaches a parent stays inside its window (the VF's translated
// offsets included); a listing writes no more locations than its capacity,
// each a marked VF of the parent; a mailbox read fills no more than 16 of
// the caller's words; a message longer than the mailbox is refused. No
// mapping is made outside the parent's BARs, and after the release nothing
// is left allocated, mapped or open.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "adapters/module3/lan10g_context.h"
#include "adapters/module3/lan10g_i_polls.h"
#include "adapters/module3/lan10g_virt.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_connection.h"
#include "hwl_device.h"
#include "hwl_internal.h"
#include "hwl_status.h"
#include "lan10g_run_controller.h"
#include "shared/lan10g/lan10g_device_ids.h"
#include "sim/devices/blocks/dma_ring/dma_ring.h"
#include "sim/devices/blocks/mailbox/mailbox.h"
#include "sim/devices/blocks/mailbox/mailbox_responder.h"
#include "sim/devices/blocks/mailbox/mailbox_vf_responder.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/hardware/firmware_tables.h"
#include "sim/hardware/pci.h"
#include "sim/hardware/sriov.h"
#include "sim/machine.h"

namespace {

using fuzz::Check;

constexpr std::uint32_t kFirstBus = 40;
// velnik, tessal, orvik, dorran
constexpr std::uint16_t kDeviceIds[] = {0x5200, 0x5400, 0x5600, 0x5100};
constexpr std::size_t kDorran = 3;
constexpr std::uint32_t kOpenFlags[] = {0, 0x80000000, 0x7F000000, 0xFF000000};
constexpr std::uint16_t kModuleKind = 3;
constexpr std::uint32_t kEcamBase = 0xE0000000;
constexpr std::uint32_t kMaxVfs = 64;
constexpr std::uint32_t kMailboxWords = 16;
// A message's word count is taken up to this: every count past the mailbox's
// 16 takes one path (a send refused, a read of 16 words), and a caller's
// buffer of up to 0x10000 words cost the input more than the rest of it.
constexpr std::uint32_t kMostWords = 64;
constexpr std::uint16_t kModelVfs = 4;  // VF functions the model makes at most
constexpr std::uint32_t kGuardEntries = 2;
constexpr std::uint32_t kGuard = 0x5AA5F00F;

// The capability's registers in the parent's configuration space.
constexpr std::uint32_t kCapability = sim::Lan10g::kSriovCapability;
constexpr std::uint32_t kCapabilityBytes = sim::sriov::kSize;
constexpr std::uint32_t kControl = kCapability + sim::sriov::kControl;
constexpr std::uint32_t kTotalVfs = kCapability + sim::sriov::kTotalVfs;
constexpr std::uint32_t kNumVfs = kCapability + sim::sriov::kNumVfs;
constexpr std::uint32_t kFirstOffset = kCapability + sim::sriov::kFirstOffset;
constexpr std::uint32_t kStride = kCapability + sim::sriov::kStride;
constexpr std::uint32_t kVfBar0 = kCapability + sim::sriov::kVfBar0;
// The routing the model gives: VF q's value 48 + 2q, its VF number q.
constexpr std::uint16_t kUsualOffset = 0x180;
constexpr std::uint16_t kUsualStride = 2;
constexpr std::uint32_t kUsualVfs = 40;  // past 39 the 7-bit value wraps

struct Range {
  std::uint64_t base = 0;
  std::uint64_t end = 0;  // one past the last byte
  bool Holds(std::uint64_t address, std::uint64_t bytes) const {
    return address >= base && address <= end && bytes <= end - address;
  }
};

// The window a parent's register operations must stay in, while an input
// runs; the operations the wrappers below stand in front of.
struct Watched {
  HwlAdapter* adapter = nullptr;
  std::uint64_t window_bytes = 0;
  decltype(HwlAdapterOperations::ReadMacRegister32) read = nullptr;
  decltype(HwlAdapterOperations::WriteMacRegister32) write = nullptr;
};
std::vector<Watched> gWatched;

const Watched& WatchedOf(const HwlAdapter* adapter) {
  for (const Watched& watched : gWatched) {
    if (watched.adapter == adapter) return watched;
  }
  fuzz::Fail("a register operation of an adapter not watched");
}

HWL_STATUS CheckedRead(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  const Watched& watched = WatchedOf(adapter);
  Check(std::uint64_t{offset} + 4 <= watched.window_bytes, "a register read outside the parent's window");
  return watched.read(adapter, offset, value);
}

HWL_STATUS CheckedWrite(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  const Watched& watched = WatchedOf(adapter);
  Check(std::uint64_t{offset} + 4 <= watched.window_bytes, "a register write outside the parent's window");
  return watched.write(adapter, offset, value);
}

// Puts the checks in front of `adapter`'s 32-bit register operations, with
// its function's register BAR as the window.
void Watch(HwlAdapter* adapter, std::uint64_t window_bytes) {
  HwlAdapterOperations& ops = adapter->Operations;
  if (ops.ReadMacRegister32 == CheckedRead) return;
  gWatched.push_back({adapter, window_bytes, ops.ReadMacRegister32, ops.WriteMacRegister32});
  ops.ReadMacRegister32 = CheckedRead;
  ops.WriteMacRegister32 = CheckedWrite;
}

// The adapter's own operations back.
void Unwatch(HwlAdapter* adapter) {
  for (const Watched& watched : gWatched) {
    if (watched.adapter != adapter) continue;
    adapter->Operations.ReadMacRegister32 = watched.read;
    adapter->Operations.WriteMacRegister32 = watched.write;
  }
  std::erase_if(gWatched, [adapter](const Watched& watched) { return watched.adapter == adapter; });
}

// The module's mailbox and queue waits cut short for an input, put back after it.
class ShortPolls {
 public:
  ShortPolls() : kept_(gLan10gModulePolls) {
    gLan10gModulePolls.PfMailboxReceive = 2;
    gLan10gModulePolls.VfQueueEnable = 2;
    gLan10gModulePolls.VfMailboxAck = 2;
    gLan10gModulePolls.VfMailboxMessage = 2;
  }
  ~ShortPolls() { gLan10gModulePolls = kept_; }
  ShortPolls(const ShortPolls&) = delete;
  ShortPolls& operator=(const ShortPolls&) = delete;

 private:
  Lan10gModulePollCounts kept_;
};

// A parent of each generation, plugged and opened for the run.
class Parent {
 public:
  static Parent& Of(std::size_t generation) {
    // The capability is reached through the extended configuration
    // window, which the MCFG table places.
    static const bool tables = [] {
      sim::Machine& machine = fuzz::RunMachine::Get().machine;
      sim::FirmwareTables firmware;
      firmware.mcfg_base = kEcamBase;
      Check(firmware.LayOut(machine.smbios()).Install(machine.memory).empty() &&
                machine.pci().MapEcam(kEcamBase, 0, 255),
            "no configuration window");
      fuzz::RunMachine::Get().Keep();
      return true;
    }();
    (void)tables;
    static Parent* parents[std::size(kDeviceIds)] = {};
    if (parents[generation] == nullptr) parents[generation] = new Parent(fuzz::RunMachine::Get(), generation);
    return *parents[generation];
  }
  sim::Lan10g& nic() { return controller_.nic(); }
  HwlAdapter* adapter() const { return adapter_; }
  sim::PciFunction& function() const { return *function_; }
  std::uint32_t packed() const { return bus_; }
  bool hosts_vfs() const { return generation_ < 2; }
  bool has_sriov() const { return generation_ != kDorran; }
  std::uint16_t vf_device_id() const { return generation_ == 0 ? 0x5300 : 0x5500; }
  // The function's BARs: all a VF open may map.
  const std::vector<Range>& bars() const { return bars_; }
  const Range& window() const { return bars_.front(); }
  const HWL_DEVICE& record() const { return record_; }

  // The input's capability (registers as the input gives them, whatever the
  // model lets software write).
  void Plant(std::uint16_t control, std::uint16_t num_vfs, std::uint16_t offset, std::uint16_t stride,
             std::uint32_t bar0, std::uint16_t total, bool headerless) {
    sim::PciFunction& f = function();
    if (headerless) f.Set(kCapability, 0, 4);
    // The model makes a function for each VF up to TotalVFs: a few show
    // what its VFs do, and each costs the input time. The count the
    // input gives shows once they are made (ShowTotal).
    f.Set(kTotalVfs, std::min(total, kModelVfs), 2);
    f.Set(kFirstOffset, offset, 2);
    f.Set(kStride, stride, 2);
    f.Set(kVfBar0, bar0, 4);
    // Through the bus, so the model's VFs follow.
    run_.machine.pci().ConfigWrite(function_key_, kNumVfs, num_vfs, 2);
    run_.machine.pci().ConfigWrite(function_key_, kControl, control, 2);
    f.Set(kNumVfs, num_vfs, 2);
    f.Set(kControl, control, 2);
  }

  void ShowTotal(std::uint16_t total) { function().Set(kTotalVfs, total, 2); }

  // Everything an input may have changed, back as the open left it.
  void PutBack() {
    if (sim::Sriov* sriov = nic().sriov()) sriov->Reset();  // its VFs go with it
    std::copy(capability_.begin(), capability_.end(), function().config.begin() + kCapability);
    nic().vf_responder.reset();
    nic().mailbox_responder.reset();
    if (nic().mailbox) nic().mailbox->Reset();
    nic().registers.Restore(registers_);
    nic().rings().Reset();
    kept_.PutBack();
  }

 private:
  Parent(fuzz::RunMachine& run, std::size_t generation)
      : run_(run),
        generation_(generation),
        bus_(kFirstBus + static_cast<std::uint32_t>(generation)),
        function_key_(sim::Pci::Key(bus_, 0, 0)),
        controller_(run, kFirstBus, static_cast<std::uint32_t>(generation), kDeviceIds[generation], 1,
                    [generation](sim::Lan10g& nic) {
                      if (generation != kDorran) nic.UseSriov(63);
                    }) {
    function_ = run.machine.pci().Find(function_key_);
    Check(function_ != nullptr, "no parent function");
    nic().location = function_key_;
    nic().Placed(run.machine);  // the capability connected: VF enable makes VFs
    for (const std::optional<sim::Bar>& bar : function_->bars) {
      if (bar && bar->decoded && bar->kind != sim::BarKind::kIo) bars_.push_back({*bar->decoded, *bar->decoded + bar->size});
    }
    Check(!bars_.empty() && function_->bars[0] && function_->bars[0]->decoded, "the parent's window is not placed");
    HWL_DEVICE_LOCATION plain{};
    plain.packed = bus_;
    HWL_DEVICE_LOCATION location{};
    Check(HwlResolveDeviceLocation(&plain, &location) == HWL_SUCCESS, "the parent is not listed");
    Check(HwlGetDeviceInformation(location, &record_) == HWL_SUCCESS, "the parent has no record");
    adapter_ = controller_.Open(0);
    Watch(adapter_, window().end - window().base);
    kept_.Keep(adapter_, sizeof(*adapter_));
    kept_.Keep(Lan10gContext(adapter_), sizeof(Lan10gAdapterContext));
    std::copy_n(function_->config.begin() + kCapability, kCapabilityBytes, capability_.begin());
    registers_ = nic().registers.Values();
    run.Keep();
  }

  fuzz::RunMachine& run_;
  std::size_t generation_;
  std::uint32_t bus_;
  std::uint32_t function_key_;
  fuzz::Lan10gRunController controller_;
  sim::PciFunction* function_ = nullptr;
  std::vector<Range> bars_;
  HWL_DEVICE record_{};
  HwlAdapter* adapter_ = nullptr;
  fuzz::KeptBytes kept_;
  std::array<std::uint8_t, kCapabilityBytes> capability_{};
  std::vector<std::uint64_t> registers_;
};

struct Capability {
  std::uint16_t control = 0;
  std::uint16_t num_vfs = 0;
  std::uint16_t offset = 0;
  std::uint16_t stride = 0;
  std::uint32_t bar0 = 0;
  std::uint16_t total = 0;
  bool headerless = false;
};

std::uint8_t* Bytes(HWL_DEVICE_LOCATION& location) { return reinterpret_cast<std::uint8_t*>(&location); }
const std::uint8_t* Bytes(const HWL_DEVICE_LOCATION& location) {
  return reinterpret_cast<const std::uint8_t*>(&location);
}
std::uint16_t Kind(const HWL_DEVICE_LOCATION& location) {
  std::uint16_t kind = 0;
  std::memcpy(&kind, Bytes(location) + HWL_LOCATION_VF_MODULE_OFFSET, 2);
  return kind;
}
bool VfFlag(const HWL_DEVICE_LOCATION& location) { return Bytes(location)[HWL_LOCATION_VF_FLAG_OFFSET] == 1; }

HWL_DEVICE_LOCATION ReadLocation(fuzz::Stream& in) {
  HWL_DEVICE_LOCATION location{};
  location.packed = in.Word();
  const std::uint32_t parent = in.Word();
  std::memcpy(Bytes(location) + LAN10G_VF_SLOT_NUMBER_OFFSET, &parent, 4);
  const std::uint16_t kind = in.Half();
  std::memcpy(Bytes(location) + HWL_LOCATION_VF_MODULE_OFFSET, &kind, 2);
  Bytes(location)[HWL_LOCATION_VF_FLAG_OFFSET] = in.Byte();
  location.marker = in.Word();
  return location;
}

// The VF number a location's routing value gives (a huge number when the
// value lies below the first VF's).
std::uint32_t VfNumber(const HWL_DEVICE_LOCATION& location) {
  return Lan10gVfSlotCode(location.packed) - LAN10G_VF_SLOT_CODE_BASE;
}

// The parent's listing with room for `capacity` locations (0: no array):
// no more written than the room, each a marked VF of the parent; entry
// `pick` modulo the count into `location` when the listing holds one.
bool CheckListing(Parent& parent, const Capability& cap, std::uint32_t capacity, std::uint32_t pick,
                  HWL_DEVICE_LOCATION& location) {
  std::vector<HWL_DEVICE_LOCATION> room(capacity + kGuardEntries);
  for (HWL_DEVICE_LOCATION& entry : room) std::memset(&entry, 0xEE, sizeof(entry));
  std::uint32_t count = capacity;
  const HWL_STATUS status =
      HwlGetVirtualDeviceLocations(parent.adapter(), capacity == 0 ? nullptr : room.data(), &count);
  if (!parent.has_sriov()) {
    Check(status != HWL_SUCCESS, "a listing of VFs on a parent without them");
    return false;
  }
  const std::uint32_t enabled = Lan10gContext(parent.adapter())->EnabledVfCount;
  Check(count == enabled && enabled <= kMaxVfs, "a listing's count that is not the enabled VFs'");
  Check((status == HWL_SUCCESS) == (capacity != 0 && capacity >= count), "a listing's answer for its room");
  if (status != HWL_SUCCESS) Check(status == HWL_NOT_ENOUGH_SPACE, "a listing's refusal");
  const std::uint32_t written = std::min(capacity, count);
  for (std::uint32_t i = 0; i < room.size(); ++i) {
    const HWL_DEVICE_LOCATION& entry = room[i];
    if (i >= written) {
      Check(Bytes(entry)[0] == 0xEE && Bytes(entry)[sizeof(entry) - 1] == 0xEE, "a location written past the room");
      continue;
    }
    if (status != HWL_SUCCESS && Bytes(entry)[0] == 0xEE && entry.marker == 0xEEEEEEEE) continue;
    Check(_HwlLan10gIsVirtualFunction(&entry) && Kind(entry) == kModuleKind, "a listed location that is no VF of the module");
    Check((entry.packed & 0xFF) == (parent.packed() & 0xFF), "a listed VF on another bus");
    Check(((entry.packed >> 8) & 0x7F) == ((cap.offset / 8u + i * cap.stride) & 0x7F), "a listed VF's routing value");
    Check(((entry.packed >> 15) & 1) == ((parent.packed() >> 13) & 1), "a listed VF without its parent's function bit");
  }
  if (written == 0 || status != HWL_SUCCESS) return false;
  location = room[pick % written];
  return true;
}

void CheckRecord(const Parent& parent, const HWL_DEVICE& device, const HWL_DEVICE_LOCATION& location,
                 const Capability& cap) {
  Check(parent.hosts_vfs(), "a record for a parent without VFs");
  Check((cap.bar0 & ~0xFu) != 0, "a record for VFs whose memory was never assigned");
  Check(VfNumber(location) < cap.num_vfs, "a record for an index past NumVFs");
  Check(device.marker == HWL_DEVICE_MARKER && device.vendor_id == LAN10G_VENDOR_ID && device.base_class == 2,
        "a record that is not a VF's");
  Check(lan10g_is_module_vf_device_id(device.device_id) && (device.device_id & 0xFF00) == parent.vf_device_id(),
        "a record without its generation's VF device ID");
  const HWL_DEVICE_LOCATION named = device.location;
  Check(std::memcmp(&named, &location, sizeof(location)) == 0, "a record of another location");
  for (std::size_t i = 0; i < std::size(device.resources); ++i) {
    const HWL_RESOURCE resource = device.resources[i];
    if (resource.type == 0 && resource.address == 0) continue;
    bool parents = false;
    for (std::size_t j = 0; j < std::size(parent.record().resources); ++j) {
      const HWL_RESOURCE own = parent.record().resources[j];
      parents = parents || (own.type == resource.type && own.address == resource.address);
    }
    Check(parents, "a record naming a resource that is not the parent's");
  }
}

void CheckMappings(const sim::Machine& machine, const Parent& parent, std::size_t kept) {
  for (std::size_t i = kept; i < machine.memory.mappings.size(); ++i) {
    const sim::Mapping& mapping = machine.memory.mappings[i];
    bool inside = false;
    for (const Range& bar : parent.bars()) inside = inside || bar.Holds(mapping.physical, mapping.size);
    Check(inside, "a mapping outside the parent's BARs");
  }
}

// A message record of exactly `words` words after its header: word 0
// given, the rest of the mailbox's 16 a pattern, any words past them 0.
std::vector<std::uint32_t> Message(std::uint32_t vf, std::uint32_t words, std::uint32_t first) {
  std::vector<std::uint32_t> message(1 + static_cast<std::size_t>(words));
  message[0] = (vf & 0xFFFF) | words << 16;
  for (std::uint32_t i = 0; i < std::min(words, kMailboxWords + 1); ++i) {
    message[1 + i] = i == 0 ? first : 0x9E3779B9u * (i + vf);
  }
  return message;
}

void Send(HwlAdapter* adapter, std::uint32_t vf, std::uint32_t words, std::uint32_t first, bool to_vf) {
  std::vector<std::uint32_t> message = Message(vf, words, first);
  const std::vector<std::uint32_t> given = message;
  const HWL_STATUS status = HwlSendMailboxMessage(adapter, message.data());
  Check(status == HWL_SUCCESS || status == HWL_TIMEOUT_ERROR || status == HWL_INVALID_PARAMETER ||
            status == HwlStatus(kHwlNotImplemented),
        "a send's status");
  if (words > kMailboxWords || (to_vf && vf >= kMaxVfs)) Check(status != HWL_SUCCESS, "a message sent past the mailbox");
  Check(message == given, "a send that changed the caller's message");
}

void Receive(HwlAdapter* adapter, std::uint32_t vf, std::uint32_t words) {
  std::vector<std::uint32_t> message(1 + static_cast<std::size_t>(words), kGuard);
  message[0] = (vf & 0xFFFF) | words << 16;
  const HWL_STATUS status = HwlReceiveMailboxMessage(adapter, message.data());
  Check(status == HWL_SUCCESS || status == HWL_TIMEOUT_ERROR || status == HWL_INVALID_PARAMETER ||
            status == HwlStatus(kHwlNotImplemented),
        "a receive's status");
  if (words > kMailboxWords) {
    static const std::vector<std::uint32_t> guards(kMostWords, kGuard);
    Check(std::memcmp(message.data() + 1 + kMailboxWords, guards.data(), 4 * (words - kMailboxWords)) == 0,
          "a receive that filled a word past the mailbox's 16");
  }
}

// The parent software a VF meets: a scripted driver that answers VF
// `vf` (and hands it an address), and scripted VF software for the
// parent's own messages to VF `peer` when that is another VF.
void Answerers(sim::Lan10g& nic, sim::Machine& machine, std::uint32_t vf, std::uint32_t peer) {
  if (!nic.mailbox) return;
  if (vf < kMaxVfs) {
    sim::MailboxPfScript script{.hash_type = 0};
    script.addresses[vf] = {0x02, 0x7A, 0x1C, 0x40, 0x00, static_cast<std::uint8_t>(vf + 1)};
    script.vfs = {vf};
    nic.mailbox_responder = std::make_unique<sim::MailboxResponder>(machine.clock, *nic.mailbox, script);
  }
  if (peer < kMaxVfs && peer != vf) {
    nic.vf_responder = std::make_unique<sim::MailboxVfResponder>(machine.clock, *nic.mailbox,
                                                                 sim::MailboxVfScript{.vfs = {peer}});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Stream in(data, size);
  const std::uint8_t settings = in.Byte();
  HWL_DEVICE_LOCATION location = ReadLocation(in);
  Capability cap;
  cap.headerless = (settings & 0x04) != 0;
  cap.control = in.Half();
  cap.num_vfs = in.Half();
  cap.offset = in.Half();
  cap.stride = in.Half();
  cap.bar0 = in.Word();
  cap.total = static_cast<std::uint16_t>(in.Byte() % (kMaxVfs + 1));
  const std::uint32_t enable_count = in.Byte();
  const std::uint32_t capacity = in.Byte();
  const auto message_words = [&in] { return std::min<std::uint32_t>(in.Half(), kMostWords); };
  const std::uint32_t pf_send_vf = in.Half(), pf_send_words = message_words(), pf_send_first = in.Word();
  const std::uint32_t pf_receive_vf = in.Half(), pf_receive_words = message_words();
  const std::uint32_t vf_send_words = message_words(), vf_send_first = in.Word();
  const std::uint32_t vf_receive_words = message_words();
  const std::uint32_t flags = kOpenFlags[settings >> 6];

  Parent& parent = Parent::Of(settings & 0x3);
  fuzz::RunMachine& run = fuzz::RunMachine::Get();
  sim::Machine& machine = run.machine;
  run.BeginInput();
  const ShortPolls polls;
  const std::size_t kept_mappings = machine.memory.mappings.size();

  parent.Plant(cap.control, cap.num_vfs, cap.offset, cap.stride, cap.bar0, cap.total, cap.headerless);
  if ((settings & 0x08) != 0) {
    const HWL_STATUS enabled = HwlEnableVirtualDevices(parent.adapter(), enable_count, 1);
    Check(enabled == HWL_SUCCESS || !parent.has_sriov() || cap.headerless, "enabling VFs failed");
    // What the enable wrote is what the record and the open read.
    cap.num_vfs = static_cast<std::uint16_t>(parent.function().Get(kNumVfs, 2));
    cap.control = static_cast<std::uint16_t>(parent.function().Get(kControl, 2));
  }
  parent.ShowTotal(cap.total);
  const std::uint32_t supported = HwlGetNumOfSupportedVfs(parent.adapter());
  // A dorran's table has no such slot: the library's answer for an empty one.
  if (!parent.has_sriov()) Check(supported == 0 || supported == HwlStatus(kHwlNotImplemented), "a dorran with VFs");
  if (parent.has_sriov() && !cap.headerless) Check(supported == cap.total, "a VF count that is not TotalVFs");

  const std::uint32_t pick = location.packed;
  const bool listed = (settings & 0x10) != 0 && CheckListing(parent, cap, capacity, pick, location);

  const bool is_vf = _HwlLan10gIsVirtualFunction(&location);
  Check(is_vf == (location.marker == HWL_OS_LOCATION_MARKER && VfFlag(location)), "a wrong VF test");

  HWL_DEVICE device{};
  const HWL_STATUS described = HwlGetDeviceInformation(location, &device);
  const bool module_record = VfFlag(location) && Kind(location) == kModuleKind;
  if (module_record && described == HWL_SUCCESS) {
    // The other generations' parents have no VFs on: only this input's may give a record.
    Check(is_vf && Lan10gVfParentSlot(location) % 0x10000 == parent.packed() % 0x10000,
          "a record for a location that is no VF of the parent");
    CheckRecord(parent, device, location, cap);
  }
  if (module_record && !is_vf) Check(described != HWL_SUCCESS, "a record for an unmarked location");
  const bool usual = cap.offset == kUsualOffset && cap.stride == kUsualStride;
  if (listed && usual && parent.hosts_vfs() && !cap.headerless && (cap.bar0 & ~0xFu) != 0 &&
      VfNumber(location) < std::min<std::uint32_t>(cap.num_vfs, kUsualVfs)) {
    Check(described == HWL_SUCCESS, "a listed VF without its record");
  }

  // An open without a record walks the system's functions once per module
  // and is refused by each: a quarter of such locations are tried.
  if (is_vf && (described == HWL_SUCCESS || flags == kOpenFlags[2])) {
    const std::uint32_t vf = VfNumber(location);
    Answerers(parent.nic(), machine, vf, pf_send_vf);
    HwlAdapter* adapter = nullptr;
    const HWL_STATUS opened = HwlInitializeAdapter(location, &device, &adapter, flags);
    CheckMappings(machine, parent, kept_mappings);
    if (listed && described == HWL_SUCCESS && flags == 0) Check(opened == HWL_SUCCESS, "a listed VF did not open");
    if (opened == HWL_SUCCESS) {
      Check(module_record && described == HWL_SUCCESS, "an open without a record");
      Check(adapter != nullptr && adapter->VirtualFunction == 1 && adapter->ParentAdapter != nullptr,
            "an open VF without its parent");
      Check(adapter->RegisterWindow == adapter->ParentAdapter->RegisterWindow, "a VF window not its parent's");
      Watch(adapter->ParentAdapter, parent.window().end - parent.window().base);
      if ((settings & 0x20) != 0) (void)HwlStartAdapter(adapter);  // its refusals are the handshake's
      Send(adapter, 0, vf_send_words, vf_send_first, false);
      Receive(adapter, 0, vf_receive_words);
      CheckMappings(machine, parent, kept_mappings);
      Unwatch(adapter->ParentAdapter);
    }
    if (adapter != nullptr) (void)HwlReleaseAdapter(adapter);  // a failed open's handle goes too
    Check(machine.memory.mappings.size() == kept_mappings, "a mapping is left after the release");
  }

  // The parent's own ends of the mailbox.
  Send(parent.adapter(), pf_send_vf, pf_send_words, pf_send_first, true);
  Receive(parent.adapter(), pf_receive_vf, pf_receive_words);

  parent.PutBack();
  run.CheckNothingLeftOnRun();
  return 0;
}
