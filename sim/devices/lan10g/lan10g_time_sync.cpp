// The IEEE 1588 clock of velnik and the later generations (the generic
// block, blocks/time_sync/): the system time advances by the increment
// register's bits 0-23 on every tick (bit 24, which software sets, is the
// block's period of one tick); velnik and tessal adjust through two words,
// orvik through the low word alone and keeps a latch register.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/devices/blocks/time_sync/time_sync.h"
#include "sim/devices/lan10g/lan10g_internal.h"

namespace sim {

using namespace lan10g;

namespace {

constexpr std::uint64_t kDefaultTickNs = 8;

bool HasTimeSync(Lan10gPersonality personality) { return personality != Lan10gPersonality::kDorran; }

constexpr TimeSyncRegisters RegistersOf(Lan10gPersonality personality) {
  const bool orvik = personality == Lan10gPersonality::kOrvik;
  return {.system_low = kSystemTimeLow,
          .system_high = kSystemTimeHigh,
          .system_latch = orvik ? std::optional<std::uint32_t>{kTimeSyncLatch} : std::nullopt,
          .increment = kTimeIncrement,
          .adjust_low = kTimeAdjustLow,
          .adjust_high = kTimeAdjustHigh,
          .tx_control = kTxStampControl,
          .tx_low = kTxStampLow,
          .tx_high = kTxStampHigh,
          .rx_control = kRxStampControl,
          .rx_low = kRxStampLow,
          .rx_high = kRxStampHigh,
          .rx_attributes = kRxStampAttributes,
          .aux_control = std::nullopt,
          .target_low = std::nullopt,
          .target_high = std::nullopt};
}


}  // namespace

void AddLan10gTimeSyncRows(std::vector<Register>& rows, Lan10gPersonality personality) {
  if (!HasTimeSync(personality)) return;
  AddPlainRow(rows, "TSYNCTXCTL", kTxStampControl);
  AddPlainRow(rows, "TXSTMPL", kTxStampLow);
  AddPlainRow(rows, "TXSTMPH", kTxStampHigh);
  AddPlainRow(rows, "SYSTIML", kSystemTimeLow);
  AddPlainRow(rows, "SYSTIMH", kSystemTimeHigh);
  AddPlainRow(rows, "TIMINCA", kTimeIncrement);
  AddPlainRow(rows, "TIMADJL", kTimeAdjustLow);
  AddPlainRow(rows, "TIMADJH", kTimeAdjustHigh);
  AddPlainRow(rows, "TSYNCRXCTL", kRxStampControl);
  AddPlainRow(rows, "RXSTMPL", kRxStampLow);
  AddPlainRow(rows, "RXSTMPH", kRxStampHigh);
  AddPlainRow(rows, "RXSATRH", kRxStampAttributes);
  AddPlainRow(rows, "TSMSGSEL", kTimeSyncMessageSelect);
  if (personality == Lan10gPersonality::kOrvik) AddPlainRow(rows, "TSAUXC", kTimeSyncLatch);
}

TimeSyncClock* Lan10g::UseTimeSync(std::uint64_t tick_ns) {
  if (!HasTimeSync(personality)) return nullptr;
  const TimeSyncFamily family{
      .registers = RegistersOf(personality),
      .increment = TimeIncrementFormat::kPeriodAndIncrement,
      .adjust = personality == Lan10gPersonality::kOrvik ? TimeAdjustFormat::kOneWord : TimeAdjustFormat::kTwoWords,
      .tick_ns = tick_ns,
  };
  // The new clock hooks the registers in place of the old one before that goes.
  state_->time_sync = std::make_unique<TimeSyncClock>(clock_, registers, family);
  return state_->time_sync.get();
}

void Lan10g::AddTimeSync() { (void)UseTimeSync(kDefaultTickNs); }

TimeSyncClock* Lan10g::time_sync() { return state_->time_sync.get(); }

}  // namespace sim
