// The 40-gigabit controller's IEEE 1588 clock on the generic block
// (blocks/time_sync/): a 38-bit increment in nanoseconds per tick, a
// one-word adjustment, enables of their own, one receive stamp and four
// transmit latches with a status bit each.
#include <memory>
#include <vector>

#include "sim/devices/blocks/time_sync/time_sync.h"
#include "sim/devices/lan40g/lan40g_internal.h"

namespace sim {

using namespace lan40g;

namespace {

constexpr std::uint32_t kAdjustMagnitude = 0x7FFFFFFF;

constexpr TimeSyncFamily kFamily{
    .registers = {.system_low = kSystemTimeLow,
                  .system_high = kSystemTimeHigh,
                  .system_latch = std::nullopt,
                  .increment = kTimeIncrementLow,
                  .adjust_low = kTimeAdjust,
                  .adjust_high = kTimeAdjust,  // a one-word adjustment has no high word
                  .tx_control = kTxStampStatus,
                  .tx_low = TxStampLow(0),
                  .tx_high = TxStampHigh(0),
                  .rx_control = kRxStampStatus,
                  .rx_low = kRxStampLow,
                  .rx_high = kRxStampHigh,
                  .rx_attributes = std::nullopt,
                  .aux_control = std::nullopt,
                  .target_low = std::nullopt,
                  .target_high = std::nullopt,
                  .tx_enable = kTxStampEnable,
                  .rx_enable = kRxStampEnable,
                  .increment_high = kTimeIncrementHigh},
    .increment = TimeIncrementFormat::kWide,
    .adjust = TimeAdjustFormat::kOneWord,
    .tick_ns = kTimeSyncTickNs,
    .enable_bit = kStampEnable,
    .rx_valid = kRxStampValid,
    .tx_valid = 0x1,
    .tx_latches = kTxLatches,
    .tx_latch_stride = kTxLatchStride,
    .one_word_magnitude = kAdjustMagnitude,
    .increment_high_mask = kTimeIncrementHighMask,
};

}  // namespace

void AddLan40gTimeSyncRows(std::vector<Register>& rows) {
  AddLan40gRow(rows, "SYSTEM_TIME_LOW", kSystemTimeLow);
  AddLan40gRow(rows, "SYSTEM_TIME_HIGH", kSystemTimeHigh);
  AddLan40gRow(rows, "TIME_INCREMENT_LOW", kTimeIncrementLow);
  AddLan40gRow(rows, "TIME_INCREMENT_HIGH", kTimeIncrementHigh);
  AddLan40gRow(rows, "TIME_ADJUST", kTimeAdjust);
  AddLan40gRow(rows, "RX_STAMP_ENABLE", kRxStampEnable);
  AddLan40gRow(rows, "TX_STAMP_ENABLE", kTxStampEnable);
  AddLan40gRow(rows, "RX_STAMP_STATUS", kRxStampStatus);
  AddLan40gRow(rows, "RX_STAMP_LOW", kRxStampLow);
  AddLan40gRow(rows, "RX_STAMP_HIGH", kRxStampHigh);
  AddLan40gRow(rows, "TX_STAMP_STATUS", kTxStampStatus);
  for (std::uint32_t n = 0; n < kTxLatches; ++n) {
    AddLan40gRow(rows, "TX_STAMP_LOW", TxStampLow(n));
    AddLan40gRow(rows, "TX_STAMP_HIGH", TxStampHigh(n));
  }
}

void Lan40g::AddTimeSync() {
  state_->time_sync = std::make_unique<TimeSyncClock>(clock_, registers, kFamily);
  ResetTimeSync();
  state_->time_sync->SetTime(timings.time_start_ns);
}

// The increment out of reset is the description's; the time runs on.
void Lan40g::ResetTimeSync() {
  registers.Set(kTimeIncrementLow, timings.time_increment & 0xFFFFFFFF);
  registers.Set(kTimeIncrementHigh, timings.time_increment >> 32 & kTimeIncrementHighMask);
  state_->time_sync->RegistersReset();
}

TimeSyncClock& Lan40g::time_sync() { return *state_->time_sync; }

}  // namespace sim
