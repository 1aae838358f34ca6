// Every entry point of the adapter operation table against its own row of
// hwl_operations.def: the answer to a bad handle (and that nothing is called
// through it), to an empty entry, to a filled entry, to each null pointer
// and, for the on-queue forms, to a queue beyond the adapter's count. The
// rows, the stubs and the arguments are all generated from the list, so a
// new row is checked without a new line here.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwl_status.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/statuses.h"
#include "support/test_module.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

// ---- stubs: one per slot, of the slot's own type -------------------------------------
int gCalls[HWL_OPERATION_COUNT];

int CallsInAll() { return std::accumulate(std::begin(gCalls), std::end(gCalls), 0); }

// What the stub of a slot answers: true, or a word no fallback mistakes for
// one of its own answers.
template <typename Result>
Result StubAnswer(std::uint32_t slot) {
  if constexpr (std::is_same_v<Result, bool>) {
    return true;
  } else {
    return static_cast<Result>(0x5A5A0000u | slot);
  }
}

template <std::uint32_t Slot, typename Entry>
struct Stub;
template <std::uint32_t Slot, typename Result, typename... Arguments>
struct Stub<Slot, Result (*)(Arguments...)> {
  static Result Call(Arguments...) {
    ++gCalls[Slot];
    return StubAnswer<Result>(Slot);
  }
};

HwlAdapterOperations AllStubs() {
  HwlAdapterOperations operations{};
#define HWL_OPERATION(Slot, Name, ...) operations.Name = &Stub<Slot, decltype(operations.Name)>::Call;
#include "hwl_operations.def"
#undef HWL_OPERATION
  return operations;
}

// Puts the stub of `slot` into `operations`.
void FillSlot(HwlAdapterOperations& operations, std::uint32_t slot) {
  const HwlAdapterOperations stubs = AllStubs();
  std::memcpy(reinterpret_cast<void**>(&operations) + slot, reinterpret_cast<const void* const*>(&stubs) + slot,
              sizeof(void*));
}

// ---- the rows as the list gives them ------------------------------------------------
enum class Form { GEN, OWN, QUEUE, SPLIT, FAMILY, NONE };

struct ListRow {
  std::uint32_t slot;
  std::string_view name;
  Form form;
  std::string_view filled_by;
  std::size_t offset;  // of the slot's member in the table
};

constexpr ListRow kList[] = {
#define HWL_OPERATION(Slot, Name, Result, Parameters, Arguments, FormName, Invalid, Check, CheckAnswer, Empty, \
                      FilledBy)                                                                                \
  {Slot, #Name, Form::FormName, FilledBy, offsetof(HwlAdapterOperations, Name)},
#include "hwl_operations.def"
#undef HWL_OPERATION
};

TEST(OperationList, Holds291RowsInSlotOrderMatchingTheTable) {
  ASSERT_EQ(std::size(kList), HWL_OPERATION_COUNT);
  for (std::uint32_t i = 0; i < std::size(kList); ++i) {
    EXPECT_EQ(kList[i].slot, i) << kList[i].name;
    EXPECT_EQ(kList[i].offset, i * sizeof(void*)) << kList[i].name;
  }
#define HWL_OPERATION(Slot, Name, ...) EXPECT_EQ(HWL_SLOT_##Name, Slot) << #Name;
#include "hwl_operations.def"
#undef HWL_OPERATION
}

// Reserved slots are never written; the wrapper-only slots have an entry
// point that nothing fills; every other slot is filled by some module,
// listed once each in module order.
TEST(OperationList, FillersAndFormsAgree) {
  constexpr std::string_view kFillers[] = {"0", "1", "2", "3", "4", "5", "V", "W"};
  std::set<std::string_view> names;
  for (const ListRow& row : kList) {
    EXPECT_TRUE(names.insert(row.name).second) << "two rows named " << row.name;
    const bool reserved = row.name.starts_with("Reserved");
    const bool wrapper_only = row.name.starts_with("UnusedOperation");
    if (reserved) {
      EXPECT_EQ(row.form, Form::NONE) << row.name;
    }
    if (wrapper_only) {
      EXPECT_EQ(row.form, Form::GEN) << row.name;
    }
    EXPECT_EQ(row.filled_by.empty(), reserved || wrapper_only) << row.name;

    std::size_t next = 0;  // the next filler allowed, in module order
    std::string_view rest = row.filled_by;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(", ");
      const std::string_view filler = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 2);
      std::size_t index = next;
      while (index < std::size(kFillers) && kFillers[index] != filler) ++index;
      EXPECT_LT(index, std::size(kFillers)) << row.name << ": '" << filler << "' out of order or unknown";
      next = index + 1;
    }
  }
}

// ---- calling an entry point generically -----------------------------------------------
// Integer arguments that a row needs other than 1 to get past its checks
// or its fallbacks.
struct ArgumentOverride {
  std::uint32_t slot;
  std::size_t index;  // after the handle
  std::uint32_t value;
};
constexpr ArgumentOverride kArgumentOverrides[] = {
    {HWL_SLOT_TransmitData, 0, 0},  // the on-queue forms: the only queue an adapter without counts has
    {HWL_SLOT_TransmitDataAndWait, 0, 0},
    {HWL_SLOT_TransmitDataAndDescriptorAndWaitOnQueue, 0, 0},
    {HWL_SLOT_TransmitDescriptor, 0, 0},
    {HWL_SLOT_ReceiveData, 0, 0},
    {HWL_SLOT_ReceiveDataAndDescriptor, 0, 0},
    {HWL_SLOT_GetTransmitResourceCount, 0, 0},
    {HWL_SLOT_GetReceiveResourceCount, 0, 0},
    {HWL_SLOT_TransmitDataAndDescriptor, 0, 0},
    {HWL_SLOT_LoadPackets, 0, 0},
    {HWL_SLOT_TransmitLoadedPackets, 0, 0},
    {HWL_SLOT_BlinkLed, 0, 0},               // 0 seconds: no blinking in place of the entry
    {HWL_SLOT_ReadEepromMacAddress, 0, 2},  // index 2 has no EEPROM fallback
    {HWL_SLOT_ReadOtp32, 0, 0},             // OTP words are dword-aligned
    {HWL_SLOT_WriteOtp32, 0, 0},
};

std::uint32_t IntegerArgument(std::uint32_t slot, std::size_t index) {
  for (const ArgumentOverride& o : kArgumentOverrides) {
    if (o.slot == slot && o.index == index) return o.value;
  }
  return 1;
}

constexpr std::size_t kScratchStride = 512;
alignas(16) std::uint8_t gScratch[16 * kScratchStride];

template <typename T>
T MakeArgument(std::uint32_t slot, std::size_t index) {
  if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
    return nullptr;  // callbacks
  } else if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(gScratch + index * kScratchStride);
  } else {
    return static_cast<T>(IntegerArgument(slot, index));
  }
}

template <typename... Arguments, std::size_t... Index>
std::tuple<Arguments...> MakeArguments([[maybe_unused]] std::uint32_t slot, std::index_sequence<Index...>) {
  return std::tuple<Arguments...>{MakeArgument<Arguments>(slot, Index)...};
}

// Sets argument `index` to null when it is a data pointer; false otherwise.
template <std::size_t Index = 0, typename... Arguments>
bool NullArgument(std::tuple<Arguments...>& arguments, std::size_t index) {
  if constexpr (Index == sizeof...(Arguments)) {
    return false;
  } else {
    using T = std::tuple_element_t<Index, std::tuple<Arguments...>>;
    if constexpr (std::is_pointer_v<T> && !std::is_function_v<std::remove_pointer_t<T>>) {
      if (Index == index) {
        std::get<Index>(arguments) = nullptr;
        return true;
      }
    }
    return NullArgument<Index + 1>(arguments, index);
  }
}

// What a row's entry point is expected to do, from its columns.
template <typename Result, typename... Arguments>
struct EntryRow {
  std::uint32_t slot;
  const char* name;
  Result (*entry)(HwlAdapter*, Arguments...);
  bool (*check)(HwlAdapter*, Arguments...);  // the Check column
  Result (*invalid)();
  Result (*check_answer)();
  Result (*empty)();
  bool on_queue;
};

// Rows whose entry point answers a filled entry with something else than
// the entry's own answer, or that cannot be called on a live adapter.
struct FilledException {
  std::uint32_t slot;
  bool skip_live;               // the release frees the adapter
  std::uint32_t filled_answer;  // in place of the stub's
};
constexpr FilledException kFilledExceptions[] = {
    {HWL_SLOT_ReleaseAdapter, true, 0},
    {HWL_SLOT_GetMaxPacketSize, false, 0},  // answers the record's field with success
};

const FilledException* FindException(std::uint32_t slot) {
  for (const FilledException& e : kFilledExceptions) {
    if (e.slot == slot) return &e;
  }
  return nullptr;
}

// The window size the MSI-X checks measure indices against.
std::uint32_t MsixWindow(HwlAdapter*) { return 0x4000; }

// What the OTP and alternate-RAM rules ask before the row's own entry: an
// OTP that is there, its size (0 for the full read, which the zeroed length
// must cover), programmed words and lock bits that read 0, and a RAM of 2 KB.
std::uint32_t gOtpSize = 0;
HWL_STATUS OtpAvailable(HwlAdapter*, bool* available) {
  *available = true;
  return 0;
}
HWL_STATUS OtpSize(HwlAdapter*, std::uint32_t* size) {
  *size = gOtpSize;
  return 0;
}
HWL_STATUS OtpWordZero(HwlAdapter*, std::uint32_t, std::uint32_t* value) {
  *value = 0;
  return 0;
}
HWL_STATUS OtpLockBitClear(HwlAdapter*, std::uint32_t, std::uint8_t* bit) {
  *bit = 0;
  return 0;
}
HWL_STATUS AltRamSize(HwlAdapter*, std::uint32_t* size) {
  *size = 2048;
  return 0;
}

// The one physical layer the set checks a code against.
HWL_STATUS OnePhysicalLayer(HwlAdapter*, std::uint32_t* codes, std::uint32_t* count) {
  codes[0] = 1;
  *count = 1;
  return HWL_SUCCESS;
}

// Sets up what a row's own checks read besides its arguments.
void PrepareAdapter(HwlAdapter* adapter, std::uint32_t slot) {
  if (slot == HWL_SLOT_ReadMsixBar32 || slot == HWL_SLOT_WriteMsixBar32) {
    adapter->Operations.GetMsixBarSize = &MsixWindow;
  }
  if (slot == HWL_SLOT_SetPhysicalLayer) adapter->Operations.GetSupportedPhysicalLayers = &OnePhysicalLayer;
  adapter->SupportedFeatures = 1;  // the mask the feature switch is given
  if (slot >= HWL_SLOT_ReadOtp && slot <= HWL_SLOT_GetAvailableOtpSize) {
    gOtpSize = slot == HWL_SLOT_ReadOtp ? 0 : 256;
    adapter->Operations.IsOtpAvailable = &OtpAvailable;
    adapter->Operations.GetOtpSize = &OtpSize;
    if (slot == HWL_SLOT_WriteOtp32) adapter->Operations.ReadOtp32 = &OtpWordZero;
    if (slot == HWL_SLOT_SetOtpLockBit) adapter->Operations.GetOtpLockBit = &OtpLockBitClear;
  }
  if (slot >= HWL_SLOT_ReadAltRam32 && slot <= HWL_SLOT_WriteAltRam) adapter->Operations.GetAltRamSize = &AltRamSize;
  // A release without a held ownership calls nothing.
  if (slot == HWL_SLOT_ReleaseFlashOwnership) adapter->FlashInfo.WriteOwnership = 1;
  adapter->MaxPacketSize = 1514;
}

class OperationConformance : public ::testing::Test {
 protected:
  OperationConformance() {
    location_ = test::AddTestAdapter(machine_, 0x0003);
    // The adapter that stays open, then one released: the released address
    // is not handed out again while the first stays open.
    EXPECT_EQ(HwlInitializeAdapter(location_, nullptr, &adapter_, 0), HWL_SUCCESS);
    EXPECT_EQ(HwlInitializeAdapter(location_, nullptr, &released_, 0), HWL_SUCCESS);
    // Used last before its release: its entry, empty now, is the one a
    // shortcut of the handle check would look at first.
    EXPECT_EQ(HwlStopAdapter(released_), status::kNotImplemented);
    EXPECT_EQ(HwlReleaseAdapter(released_), HWL_SUCCESS);
    // A record no open produced, every slot filled: nothing may call it.
    stranger_ = std::make_unique<HwlAdapter>();
    stranger_->Operations = AllStubs();
  }
  void TearDown() override {
    _HwlClearAdapterOperations(adapter_);
    EXPECT_EQ(HwlReleaseAdapter(adapter_), HWL_SUCCESS);
    for (HwlAdapter* entry : HwlAdapterHandleTable) EXPECT_EQ(entry, nullptr);
  }  // the driver connection checks that nothing else is left

  template <typename Result, typename... Arguments>
  void Conform(const EntryRow<Result, Arguments...>& row) {
    SCOPED_TRACE(std::string(row.name) + " (slot " + std::to_string(row.slot) + ")");
    const auto call = [&](HwlAdapter* handle, std::tuple<Arguments...> arguments) {
      std::memset(gScratch, 0, sizeof(gScratch));
      return std::apply(row.entry, std::tuple_cat(std::make_tuple(handle), arguments));
    };
    const auto checked = [&](std::tuple<Arguments...> arguments) {
      return std::apply(row.check, std::tuple_cat(std::make_tuple(adapter_), arguments));
    };
    const std::tuple<Arguments...> arguments =
        MakeArguments<Arguments...>(row.slot, std::index_sequence_for<Arguments...>{});
    std::memset(gCalls, 0, sizeof(gCalls));

    // A bad handle: nothing called, nothing read behind it.
    for (HwlAdapter* bad : {static_cast<HwlAdapter*>(nullptr), released_, stranger_.get()}) {
      EXPECT_EQ(call(bad, arguments), row.invalid()) << "handle " << bad;
    }
    EXPECT_EQ(CallsInAll(), 0) << "an operation was called through a bad handle";

    const FilledException* exception = FindException(row.slot);
    if (exception != nullptr && exception->skip_live) return;
    ASSERT_FALSE(checked(arguments)) << "the generated arguments do not pass the row's checks";

    // The entry empty.
    _HwlClearAdapterOperations(adapter_);
    PrepareAdapter(adapter_, row.slot);
    EXPECT_EQ(call(adapter_, arguments), row.empty()) << "empty entry";

    // The entry filled: called once, its answer passed on.
    FillSlot(adapter_->Operations, row.slot);
    std::memset(gCalls, 0, sizeof(gCalls));
    const Result filled = exception != nullptr ? static_cast<Result>(exception->filled_answer)
                                               : StubAnswer<Result>(row.slot);
    EXPECT_EQ(call(adapter_, arguments), filled) << "filled entry";
    EXPECT_EQ(gCalls[row.slot], 1);

    // Each null pointer: the row's check answers it, or it is passed on.
    for (std::size_t i = 0; i < sizeof...(Arguments); ++i) {
      std::tuple<Arguments...> nulled = arguments;
      if (!NullArgument(nulled, i)) continue;
      std::memset(gCalls, 0, sizeof(gCalls));
      const bool refused = checked(nulled);
      EXPECT_EQ(call(adapter_, nulled), refused ? row.check_answer() : filled) << "argument " << i << " null";
      EXPECT_EQ(gCalls[row.slot], refused ? 0 : 1) << "argument " << i << " null";
    }

    // A queue beyond the count (1 without a count entry): the row's bad-handle answer.
    if constexpr (sizeof...(Arguments) > 0) {
      using Queue = std::tuple_element_t<0, std::tuple<Arguments...>>;
      if constexpr (std::is_integral_v<Queue>) {
        if (row.on_queue) ExpectQueueBeyondCountRefused(row, arguments, call);
      }
    }
  }

  template <typename Row, typename Tuple, typename Call>
  void ExpectQueueBeyondCountRefused(const Row& row, Tuple beyond, const Call& call) {
    std::get<0>(beyond) = 1;
    std::memset(gCalls, 0, sizeof(gCalls));
    EXPECT_EQ(call(adapter_, beyond), row.invalid()) << "queue 1";
    EXPECT_EQ(gCalls[row.slot], 0) << "queue 1";
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  test::TestModule module_{0};
  HWL_DEVICE_LOCATION location_{};
  HwlAdapter* adapter_ = nullptr;
  HwlAdapter* released_ = nullptr;
  std::unique_ptr<HwlAdapter> stranger_;
};

template <typename Result, typename... Arguments>
EntryRow<Result, Arguments...> MakeRow(std::uint32_t slot, const char* name, Result (*entry)(HwlAdapter*, Arguments...),
                                       bool (*check)(HwlAdapter*, Arguments...), Result (*invalid)(),
                                       Result (*check_answer)(), Result (*empty)(), bool on_queue) {
  return {slot, name, entry, check, invalid, check_answer, empty, on_queue};
}

// The Check column's parameters are named for the rows that use them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define HWL_ROW(Slot, Name, Entry, Result, Parameters, Invalid, Check, CheckAnswer, Empty, OnQueue)      \
  Conform(MakeRow<Result>(                                                                             \
      Slot, #Name, &Entry, +[] Parameters -> bool { return Check; }, +[]() -> Result { return Invalid; }, \
      +[]() -> Result { return CheckAnswer; }, +[]() -> Result { return Empty; }, OnQueue));
#define HWL_ROW_GEN(Slot, Name, Result, Parameters, Invalid, Check, CheckAnswer, Empty) \
  HWL_ROW(Slot, Name, Hwl##Name, Result, Parameters, Invalid, Check, CheckAnswer, Empty, false)
#define HWL_ROW_OWN(Slot, Name, Result, Parameters, Invalid, Check, CheckAnswer, Empty) \
  HWL_ROW(Slot, Name, Hwl##Name, Result, Parameters, Invalid, Check, CheckAnswer, Empty, \
          Slot == HWL_SLOT_TransmitDataAndDescriptorAndWaitOnQueue)
#define HWL_ROW_QUEUE(Slot, Name, Result, Parameters, Invalid, Check, CheckAnswer, Empty) \
  HWL_ROW(Slot, Name, Hwl##Name##OnQueue, Result, Parameters, Invalid, Check, CheckAnswer, Empty, true)
#define HWL_ROW_SPLIT(...)
#define HWL_ROW_FAMILY(...)
#define HWL_ROW_NONE(...)

TEST_F(OperationConformance, EveryEntryPointAnswersAsItsRowSays) {
#define HWL_OPERATION(Slot, Name, Result, Parameters, Arguments, Form, Invalid, Check, CheckAnswer, Empty, \
                      FilledBy)                                                                            \
  HWL_ROW_##Form(Slot, Name, Result, Parameters, Invalid, Check, CheckAnswer, Empty)
#include "hwl_operations.def"
#undef HWL_OPERATION
}
#pragma GCC diagnostic pop

// The current-queue forms and the entry points with names of their own:
// a bad handle calls nothing; on a live adapter each reaches its slot.
TEST_F(OperationConformance, FormsBesideTheRowsAnswerTheSameWay) {
  std::uint8_t buffer[64] = {};
  std::uint32_t word = 0;
  std::uint16_t half = 0;
  std::uint16_t image[8] = {};
  const struct Case {
    const char* name;
    std::function<HWL_STATUS(HwlAdapter*)> call;
    HWL_STATUS invalid;
    std::uint32_t slot;  // whose answer a live adapter gives
  } kCases[] = {
      {"HwlTransmitData", [&](HwlAdapter* a) { return HwlTransmitData(a, buffer, 64, &word); },
       status::kAdapterHandleIsInvalid,
       HWL_SLOT_TransmitData},
      {"HwlTransmitDataAndWait", [&](HwlAdapter* a) { return HwlTransmitDataAndWait(a, buffer, 64, 0, &word); },
       status::kAdapterHandleIsInvalid, HWL_SLOT_TransmitDataAndWait},
      {"HwlTransmitDescriptor", [&](HwlAdapter* a) { return HwlTransmitDescriptor(a, buffer); },
       status::kAdapterHandleIsInvalid,
       HWL_SLOT_TransmitDescriptor},
      {"HwlReceiveData", [&](HwlAdapter* a) { return HwlReceiveData(a, buffer, &word, &word); },
       status::kAdapterHandleIsInvalid,
       HWL_SLOT_ReceiveData},
      {"HwlReceiveDataAndDescriptor",
       [&](HwlAdapter* a) { return HwlReceiveDataAndDescriptor(a, buffer, &word, &word, buffer); },
       status::kAdapterHandleIsInvalid,
       HWL_SLOT_ReceiveDataAndDescriptor},
      {"HwlGetTransmitResourceCount", [&](HwlAdapter* a) { return HwlGetTransmitResourceCount(a, &word); },
       status::kAdapterHandleIsInvalid, HWL_SLOT_GetTransmitResourceCount},
      {"HwlGetReceiveResourceCount", [&](HwlAdapter* a) { return HwlGetReceiveResourceCount(a, &word); },
       HWL_INVALID_PARAMETER, HWL_SLOT_GetReceiveResourceCount},
      {"HwlTransmitDataAndDescriptor",
       [&](HwlAdapter* a) { return HwlTransmitDataAndDescriptor(a, buffer, 64, &word, buffer); },
       status::kAdapterHandleIsInvalid,
       HWL_SLOT_TransmitDataAndDescriptor},
      {"HwlUpdateManageabilityCrcs", [&](HwlAdapter* a) { return HwlUpdateManageabilityCrcs(a, image, 8); },
       status::kAdapterHandleIsInvalid, HWL_SLOT_EvaluateManageabilityCrcs},
      {"HwlValidateManageabilityCrcs", [&](HwlAdapter* a) { return HwlValidateManageabilityCrcs(a, image, 8); },
       status::kAdapterHandleIsInvalid, HWL_SLOT_EvaluateManageabilityCrcs},
      {"HwlUpdateEepromChecksums", [&](HwlAdapter* a) { return HwlUpdateEepromChecksums(a); },
       status::kAdapterHandleIsInvalid,
       HWL_SLOT_UpdateEepromChecksum},
      {"HwlGetPhyIdHigh", [&](HwlAdapter* a) { return HwlGetPhyIdHigh(a, &half); }, HWL_INVALID_PARAMETER,
       HWL_SLOT_GetPhyId},
      {"HwlUpdateFlashModule", [&](HwlAdapter* a) { return HwlUpdateFlashModule(a, 1, buffer, 64); },
       status::kAdapterHandleIsInvalid, HWL_SLOT_UpdateFlashModule},
  };
  std::memset(gCalls, 0, sizeof(gCalls));
  for (const Case& c : kCases) {
    for (HwlAdapter* bad : {static_cast<HwlAdapter*>(nullptr), released_, stranger_.get()}) {
      EXPECT_EQ(c.call(bad), c.invalid) << c.name << ", handle " << bad;
    }
  }
  EXPECT_EQ(CallsInAll(), 0) << "an operation was called through a bad handle";

  adapter_->Operations = AllStubs();
  adapter_->Operations.ReleaseAdapter = nullptr;
  for (const Case& c : kCases) {
    gCalls[c.slot] = 0;
    EXPECT_EQ(c.call(adapter_), StubAnswer<HWL_STATUS>(c.slot)) << c.name;
    EXPECT_EQ(gCalls[c.slot], 1) << c.name;
  }
}

}  // namespace
