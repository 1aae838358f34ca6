#include "lan40g_adminq.h"

#include "lan40g_device_ids.h"
#include "lan40g_nvm.h"
#include "lan40g_osdep.h"
#include "lan40g_polls.h"

namespace {

constexpr std::uint32_t kRingAlignment = 4096;
constexpr std::uint16_t kOpcodeGetVersion = 0x0001;
constexpr std::uint32_t kSendWaitMs = 10;
constexpr std::uint32_t kPollStepUs = 10;
constexpr std::uint32_t kSlowPollStepUs = 1000;
constexpr std::uint32_t kDisableWaitMs = 2;
constexpr std::uint32_t kDumpLineBytes = 16;

HWL_DEVICE_ADDRESS Slot(const lan40g_aq_queue& queue, std::uint32_t index) {
  return queue.ring.va + index * LAN40G_AQ_DESCRIPTOR_BYTES;
}

void* AsPointer(HWL_DEVICE_ADDRESS address) { return reinterpret_cast<void*>(address); }

void ReadSlot(const lan40g_aq_queue& queue, std::uint32_t index, lan40g_aq_descriptor* desc) {
  lan40g_copy_memory(desc, AsPointer(Slot(queue, index)), sizeof(*desc), LAN40G_DMA_TO_NONDMA);
}

void WriteSlot(const lan40g_aq_queue& queue, std::uint32_t index, const lan40g_aq_descriptor* desc) {
  lan40g_copy_memory(AsPointer(Slot(queue, index)), desc, sizeof(*desc), LAN40G_NONDMA_TO_DMA);
}

void PutAddress(lan40g_aq_descriptor* desc, std::uint64_t physical) {
  lan40g_desc_put32(desc, LAN40G_AQ_ADDR_HIGH, static_cast<std::uint32_t>(physical >> 32));
  lan40g_desc_put32(desc, LAN40G_AQ_ADDR_LOW, static_cast<std::uint32_t>(physical));
}

lan40g_aq_send_options* SendOptions(const lan40g_hw* hw) {
  return static_cast<lan40g_aq_send_options*>(hw->asq.options.va);
}

// The dump's buffer lines: `bytes` of them, fetched 16 at a time by `fetch`.
template <typename Fetch>
void DumpBytes(lan40g_hw* hw, std::uint32_t bytes, Fetch fetch) {
  LAN40G_DIAG(hw, "%s: AQ CMD Buffer:\n");
  for (std::uint32_t at = 0; at < bytes; at += kDumpLineBytes) {
    std::uint8_t line[kDumpLineBytes] = {};
    fetch(line, at, bytes - at < kDumpLineBytes ? bytes - at : kDumpLineBytes);
    std::uint32_t words[4];
    for (std::uint32_t w = 0; w < 4; ++w) {
      words[w] = static_cast<std::uint32_t>(line[4 * w]) | static_cast<std::uint32_t>(line[4 * w + 1]) << 8 |
                 static_cast<std::uint32_t>(line[4 * w + 2]) << 16 | static_cast<std::uint32_t>(line[4 * w + 3]) << 24;
    }
    LAN40G_DIAG(hw, "%s: \t0x%04X  %08X %08X %08X %08X\n", at, words[0], words[1], words[2], words[3]);
  }
}

bool DumpWanted(const lan40g_hw* hw, std::uint32_t mask, const lan40g_aq_descriptor* desc) {
  return desc != nullptr && (mask & hw->debug_mask) != 0;
}

void DumpDescriptor(lan40g_hw* hw, const lan40g_aq_descriptor* desc) {
  LAN40G_DIAG(hw, "%s: AQ CMD: opcode 0x%04X, flags 0x%04X, datalen 0x%04X, retval 0x%04X\n", desc->opcode,
              desc->flags, desc->datalen, desc->retval);
  LAN40G_DIAG(hw, "%s: \tcookie (h,l) 0x%08X 0x%08X\n", desc->cookie_high, desc->cookie_low);
  LAN40G_DIAG(hw, "%s: \tparam (0,1)  0x%08X 0x%08X\n", lan40g_desc_get32(desc, LAN40G_AQ_PARAM0),
              lan40g_desc_get32(desc, LAN40G_AQ_PARAM1));
  LAN40G_DIAG(hw, "%s: \taddr (h,l)   0x%08X 0x%08X\n", lan40g_desc_get32(desc, LAN40G_AQ_ADDR_HIGH),
              lan40g_desc_get32(desc, LAN40G_AQ_ADDR_LOW));
}

// A receive slot's dump: its buffer is device memory, and the firmware's
// length is read no further than the buffer goes.
void DumpReceiveSlot(lan40g_hw* hw, const lan40g_aq_descriptor* desc, const lan40g_dma_block& buffer) {
  if (!DumpWanted(hw, LAN40G_DEBUG_AQ_DESCRIPTOR, desc)) return;
  DumpDescriptor(hw, desc);
  const std::uint32_t bytes = desc->datalen < buffer.size ? desc->datalen : static_cast<std::uint32_t>(buffer.size);
  if (buffer.va == 0 || bytes == 0) return;
  DumpBytes(hw, bytes, [&](std::uint8_t* line, std::uint32_t at, std::uint32_t count) {
    lan40g_copy_memory(line, AsPointer(buffer.va + at), count, LAN40G_DMA_TO_NONDMA);
  });
}

void DisableRing(lan40g_hw* hw, std::uint32_t length_register) { lan40g_wr32(hw, length_register, 0); }

void ProgramRing(lan40g_hw* hw, const lan40g_aq_queue& queue, std::uint16_t entries) {
  lan40g_wr32(hw, queue.bah, static_cast<std::uint32_t>(queue.ring.pa >> 32));
  lan40g_wr32(hw, queue.bal, static_cast<std::uint32_t>(queue.ring.pa));
  lan40g_wr32(hw, queue.len, entries | LAN40G_AQ_LEN_ENABLE);
}

// The set whose lengths a core reset's disable and re-program touch: a VF's
// own, else the PF's primary one.
const lan40g_aq_register_set& PrimaryRegisters(const lan40g_hw* hw) {
  return hw->mac_type == LAN40G_MAC_VF ? lan40g_aq_vf_registers : lan40g_aq_pf_registers;
}

// Frees what one ring holds (those of its buffers that were had, the buffer
// array, the options array on the send side, the ring) and marks it down.
void FreeBuffers(lan40g_hw* hw, lan40g_aq_queue* queue) {
  if (queue->buffers != nullptr) {
    for (std::uint16_t i = 0; i < queue->count; ++i) {
      if (queue->buffers[i].va != 0) (void)lan40g_free_dma_memory(hw, &queue->buffers[i]);
    }
  }
  (void)lan40g_free_virtual_memory(hw, &queue->buffer_array);
  queue->buffers = nullptr;
}

void FreeRing(lan40g_hw* hw, lan40g_aq_queue* queue) {
  if (queue->ring.va != 0) (void)lan40g_free_dma_memory(hw, &queue->ring);
  if (queue->options.va != nullptr) (void)lan40g_free_virtual_memory(hw, &queue->options);
}

std::int32_t AllocRing(lan40g_hw* hw, lan40g_aq_queue* queue, std::uint16_t entries, bool with_options) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(entries) * LAN40G_AQ_DESCRIPTOR_BYTES;
  std::int32_t status = lan40g_alloc_dma_memory(hw, &queue->ring, 0, bytes, kRingAlignment);
  if (status != LAN40G_SUCCESS) return status;
  lan40g_set_memory(AsPointer(queue->ring.va), 0, static_cast<std::uint32_t>(bytes), LAN40G_DMA_MEM);
  if (with_options) {
    status = lan40g_alloc_virtual_memory(hw, &queue->options,
                                         entries * static_cast<std::uint32_t>(sizeof(lan40g_aq_send_options)));
    if (status != LAN40G_SUCCESS) FreeRing(hw, queue);
  }
  return status;
}

std::int32_t AllocBuffers(lan40g_hw* hw, lan40g_aq_queue* queue, std::uint16_t entries, std::uint16_t size) {
  std::int32_t status = lan40g_alloc_virtual_memory(hw, &queue->buffer_array,
                                                    entries * static_cast<std::uint32_t>(sizeof(lan40g_dma_block)));
  if (status != LAN40G_SUCCESS) return status;
  queue->buffers = static_cast<lan40g_dma_block*>(queue->buffer_array.va);
  for (std::uint16_t i = 0; i < entries; ++i) {
    status = lan40g_alloc_dma_memory(hw, &queue->buffers[i], 0, size, kRingAlignment);
    if (status != LAN40G_SUCCESS) {
      FreeBuffers(hw, queue);
      return status;
    }
  }
  return LAN40G_SUCCESS;
}

// Brings one ring's memory up; on any failure what it had goes again and
// the ring stays down.
std::int32_t StartRing(lan40g_hw* hw, lan40g_aq_queue* queue, std::uint16_t entries, std::uint16_t buffer_size,
                       bool send) {
  if (queue->count != 0) return LAN40G_ERR_NOT_READY;
  if (entries == 0 || buffer_size == 0) return LAN40G_ERR_CONFIG;
  queue->next_to_use = 0;
  queue->next_to_clean = 0;
  queue->count = entries;
  std::int32_t status = send ? lan40g_alloc_send_ring(hw) : lan40g_alloc_receive_ring(hw);
  if (status == LAN40G_SUCCESS) {
    status = send ? lan40g_alloc_send_buffers(hw) : lan40g_alloc_receive_buffers(hw);
    if (status != LAN40G_SUCCESS) FreeRing(hw, queue);
  }
  if (status != LAN40G_SUCCESS) queue->count = 0;
  return status;
}

void ArmReceiveSlot(lan40g_aq_descriptor* desc, const lan40g_dma_block& buffer) {
  desc->datalen = static_cast<std::uint16_t>(buffer.size);
  PutAddress(desc, buffer.pa);
}

std::int32_t ShutdownRing(lan40g_hw* hw, lan40g_aq_queue* queue, lan40g_spinlock* lock, bool send) {
  if (queue->count == 0) return LAN40G_ERR_NOT_READY;
  DisableRing(hw, queue->len);
  lan40g_acquire_spinlock(lock);
  if (send) {
    lan40g_free_send_buffers(hw);
    lan40g_free_send_ring(hw);
  } else {
    lan40g_free_receive_buffers(hw);
    lan40g_free_receive_ring(hw);
  }
  queue->count = 0;
  lan40g_release_spinlock(lock);
  return LAN40G_SUCCESS;
}

}  // namespace

const lan40g_aq_register_set& lan40g_aq_registers(const lan40g_hw* hw) {
  if (hw->mac_type == LAN40G_MAC_VF) return lan40g_aq_vf_registers;
  return hw->alternate_register_set != 0 ? lan40g_aq_pf_alternate_registers : lan40g_aq_pf_registers;
}

void lan40g_set_admin_queue_registers(lan40g_hw* hw) { lan40g_use_admin_queue_registers(hw, lan40g_aq_registers(hw)); }

void lan40g_use_admin_queue_registers(lan40g_hw* hw, const lan40g_aq_register_set& set) {
  hw->asq.bah = set.asq_bah;
  hw->asq.bal = set.asq_bal;
  hw->asq.len = set.asq_len;
  hw->asq.head = set.asq_head;
  hw->asq.tail = set.asq_tail;
  hw->arq.bah = set.arq_bah;
  hw->arq.bal = set.arq_bal;
  hw->arq.len = set.arq_len;
  hw->arq.head = set.arq_head;
  hw->arq.tail = set.arq_tail;
}

std::int32_t lan40g_alloc_send_ring(lan40g_hw* hw) { return AllocRing(hw, &hw->asq, hw->num_asq_entries, true); }
std::int32_t lan40g_alloc_receive_ring(lan40g_hw* hw) { return AllocRing(hw, &hw->arq, hw->num_arq_entries, false); }
void lan40g_free_send_ring(lan40g_hw* hw) { FreeRing(hw, &hw->asq); }
void lan40g_free_receive_ring(lan40g_hw* hw) { FreeRing(hw, &hw->arq); }

std::int32_t lan40g_alloc_send_buffers(lan40g_hw* hw) {
  return AllocBuffers(hw, &hw->asq, hw->num_asq_entries, hw->asq_buf_size);
}

std::int32_t lan40g_alloc_receive_buffers(lan40g_hw* hw) {
  const std::int32_t status = AllocBuffers(hw, &hw->arq, hw->num_arq_entries, hw->arq_buf_size);
  if (status != LAN40G_SUCCESS) return status;
  // Every slot is armed for the firmware with its buffer.
  for (std::uint16_t i = 0; i < hw->num_arq_entries; ++i) {
    lan40g_aq_descriptor desc{};
    desc.flags = LAN40G_AQ_FLAG_BUF;
    if (hw->arq_buf_size > LAN40G_AQ_LARGE_BUFFER) desc.flags |= LAN40G_AQ_FLAG_LB;
    ArmReceiveSlot(&desc, hw->arq.buffers[i]);
    WriteSlot(hw->arq, i, &desc);
  }
  return LAN40G_SUCCESS;
}

void lan40g_free_send_buffers(lan40g_hw* hw) { FreeBuffers(hw, &hw->asq); }
void lan40g_free_receive_buffers(lan40g_hw* hw) { FreeBuffers(hw, &hw->arq); }

void lan40g_program_send_queue(lan40g_hw* hw) { ProgramRing(hw, hw->asq, hw->num_asq_entries); }

void lan40g_program_receive_queue(lan40g_hw* hw) {
  ProgramRing(hw, hw->arq, hw->num_arq_entries);
  // Every buffer but one is lent to the firmware.
  lan40g_wr32(hw, hw->arq.tail, static_cast<std::uint32_t>(hw->num_arq_entries - 1));
}

std::int32_t lan40g_start_send_ring(lan40g_hw* hw) {
  return StartRing(hw, &hw->asq, hw->num_asq_entries, hw->asq_buf_size, true);
}

std::int32_t lan40g_start_receive_ring(lan40g_hw* hw) {
  return StartRing(hw, &hw->arq, hw->num_arq_entries, hw->arq_buf_size, false);
}

std::int32_t lan40g_init_send_queue(lan40g_hw* hw) {
  const std::int32_t status = lan40g_start_send_ring(hw);
  if (status == LAN40G_SUCCESS) lan40g_program_send_queue(hw);
  return status;
}

std::int32_t lan40g_init_receive_queue(lan40g_hw* hw) {
  const std::int32_t status = lan40g_start_receive_ring(hw);
  if (status == LAN40G_SUCCESS) lan40g_program_receive_queue(hw);
  return status;
}

std::int32_t lan40g_shutdown_send_queue(lan40g_hw* hw) { return ShutdownRing(hw, &hw->asq, &hw->asq_lock, true); }

std::int32_t lan40g_shutdown_receive_queue(lan40g_hw* hw) {
  return ShutdownRing(hw, &hw->arq, &hw->arq_lock, false);
}

std::int32_t lan40g_init_admin_queue(lan40g_hw* hw) {
  if (hw->num_arq_entries == 0 || hw->num_asq_entries == 0 || hw->arq_buf_size == 0 || hw->asq_buf_size == 0) {
    return LAN40G_ERR_CONFIG;
  }
  lan40g_init_spinlock(&hw->asq_lock);
  lan40g_init_spinlock(&hw->arq_lock);
  // A second start finds its rings running and must leave them so: the
  // registers are chosen again only for a ring that comes up.
  if (hw->asq.count == 0 && hw->arq.count == 0) lan40g_set_admin_queue_registers(hw);

  std::int32_t status = lan40g_init_send_queue(hw);
  if (status == LAN40G_SUCCESS) {
    status = lan40g_init_receive_queue(hw);
    if (status != LAN40G_SUCCESS) {
      (void)lan40g_shutdown_send_queue(hw);
    } else {
      lan40g_aq_descriptor desc;
      lan40g_fill_default_descriptor(&desc, kOpcodeGetVersion);
      status = lan40g_send_admin_command(hw, &desc, nullptr, 0, nullptr);
      if (status == LAN40G_SUCCESS) {
        hw->fw_maj_ver = lan40g_desc_get16(&desc, 24);
        hw->fw_min_ver = lan40g_desc_get16(&desc, 26);
        hw->api_maj_ver = lan40g_desc_get16(&desc, 28);
        hw->api_min_ver = lan40g_desc_get16(&desc, 30);
        if (hw->api_maj_ver != 1 || hw->api_min_ver != 0) status = LAN40G_ERR_FIRMWARE_API_VERSION;
      }
      if (status == LAN40G_SUCCESS) {
        (void)lan40g_read_nvm_word(hw, LAN40G_SR_NVM_VERSION, &hw->nvm_version);  // a failed read leaves it
        return LAN40G_SUCCESS;
      }
      (void)lan40g_shutdown_receive_queue(hw);
      (void)lan40g_shutdown_send_queue(hw);
    }
  }
  lan40g_destroy_spinlock(&hw->asq_lock);
  lan40g_destroy_spinlock(&hw->arq_lock);
  return status;
}

std::int32_t lan40g_shutdown_admin_queue(lan40g_hw* hw) {
  (void)lan40g_shutdown_send_queue(hw);
  (void)lan40g_shutdown_receive_queue(hw);
  lan40g_destroy_spinlock(&hw->asq_lock);
  lan40g_destroy_spinlock(&hw->arq_lock);
  return LAN40G_SUCCESS;
}

void lan40g_fill_default_descriptor(lan40g_aq_descriptor* desc, std::uint16_t opcode) {
  *desc = {};
  desc->opcode = opcode;
  desc->flags = LAN40G_AQ_FLAG_DEFAULT;
}

std::uint16_t lan40g_clean_send_queue(lan40g_hw* hw) {
  lan40g_aq_queue& asq = hw->asq;
  if (asq.count == 0) return 0;
  std::uint16_t index = asq.next_to_clean;
  const std::uint32_t head = lan40g_rd32(hw, asq.head);
  // The firmware can only have passed commands that were placed: a head
  // outside the ring, or past next to use, is no completion. Nothing is
  // reclaimed on it (a walk on it would never end, or would end past the
  // slot the next command takes, calling what it holds).
  const std::uint32_t placed = (asq.next_to_use + asq.count - index) % asq.count;
  if (head < asq.count && (head + asq.count - index) % asq.count <= placed) {
    lan40g_aq_send_options* options = SendOptions(hw);
    for (std::uint32_t steps = 0; index != head && steps < asq.count; ++steps) {
      lan40g_aq_descriptor desc;
      ReadSlot(asq, index, &desc);
      if (options[index].callback != nullptr) {
        lan40g_aq_descriptor copy = desc;
        options[index].callback(hw, &copy);
      }
      const lan40g_aq_descriptor cleared{};
      WriteSlot(asq, index, &cleared);
      options[index] = {};
      index = static_cast<std::uint16_t>(index + 1 == asq.count ? 0 : index + 1);
    }
  }
  asq.next_to_clean = index;
  std::int32_t free = asq.next_to_clean - asq.next_to_use - 1;
  if (asq.next_to_clean <= asq.next_to_use) free += asq.count;
  return static_cast<std::uint16_t>(free);
}

std::int32_t lan40g_send_admin_command(lan40g_hw* hw, lan40g_aq_descriptor* desc, void* buffer,
                                       std::uint16_t buffer_size, lan40g_aq_send_options* options) {
  lan40g_aq_queue& asq = hw->asq;
  if (asq.count == 0) {
    LAN40G_DIAG(hw, "%s: AQTX: Admin queue not initialized.\n");
    return LAN40G_ERR_NOT_INITIALIZED;
  }
  lan40g_aq_send_options& record = SendOptions(hw)[asq.next_to_use];
  if (options != nullptr) {
    record = *options;
    if (options->cookie != 0) {
      desc->cookie_high = static_cast<std::uint32_t>(options->cookie >> 32);
      desc->cookie_low = static_cast<std::uint32_t>(options->cookie);
    }
  } else {
    record = {};
  }
  desc->flags = static_cast<std::uint16_t>((desc->flags & ~record.flags_to_clear) | record.flags_to_set);
  const bool async = record.async != 0;
  const bool postpone = record.postpone != 0;

  lan40g_acquire_spinlock(&hw->asq_lock);
  std::int32_t status = LAN40G_SUCCESS;
  if (buffer_size > hw->asq_buf_size) {
    LAN40G_DIAG(hw, "%s: AQTX: Invalid buffer size: %d.\n", buffer_size);
    status = LAN40G_ERR_INVALID_SIZE;
  } else if (postpone && !async) {
    LAN40G_DIAG(hw, "%s: AQTX: Async flag not set along with postpone flag");
    status = LAN40G_ERR_PARAM;
  } else if (lan40g_clean_send_queue(hw) == 0) {
    LAN40G_DIAG(hw, "%s: AQTX: Error queue is full.\n");
    status = LAN40G_ERR_ADMIN_QUEUE_FULL;
  }
  if (status != LAN40G_SUCCESS) {
    // The slot holds no command: a reclaim that passes it calls nothing.
    record = {};
    lan40g_release_spinlock(&hw->asq_lock);
    return status;
  }

  const std::uint16_t slot = asq.next_to_use;
  const lan40g_dma_block& slot_buffer = asq.buffers[slot];
  lan40g_aq_descriptor placed = *desc;
  if (buffer != nullptr) {
    lan40g_copy_memory(AsPointer(slot_buffer.va), buffer, buffer_size, LAN40G_NONDMA_TO_DMA);
    placed.datalen = buffer_size;
    PutAddress(&placed, slot_buffer.pa);
  }
  WriteSlot(asq, slot, &placed);
  lan40g_dump_admin_descriptor(hw, LAN40G_DEBUG_AQ_DESCRIPTOR, &placed, buffer);

  lan40g_msec_delay(kSendWaitMs);
  asq.next_to_use = static_cast<std::uint16_t>(slot + 1 == asq.count ? 0 : slot + 1);
  if (!postpone) lan40g_wr32(hw, asq.tail, asq.next_to_use);

  if (!async && !postpone) {
    const std::uint32_t step =
        lan40g_device_id_has(hw->device_id, LAN40G_ID_SLOW_POLL) ? kSlowPollStepUs : kPollStepUs;
    std::uint64_t waited = 0;
    while (lan40g_rd32(hw, asq.head) != asq.next_to_use) {
      lan40g_usec_delay(step);
      waited += step;
      if (waited >= lan40g_polls.asq_timeout_us) break;
    }
  }

  if (lan40g_rd32(hw, asq.head) == asq.next_to_use) {
    ReadSlot(asq, slot, desc);
    if (buffer != nullptr) {
      lan40g_copy_memory(buffer, AsPointer(slot_buffer.va), buffer_size, LAN40G_DMA_TO_NONDMA);
    }
    std::uint32_t retval = desc->retval;
    if (retval != 0) {
      LAN40G_DIAG(hw, "%s: AQTX: Command completed with error 0x%X.\n", retval);
      // The write-back's data length is the firmware's: the buffer is not
      // dumped by it.
      lan40g_dump_admin_descriptor(hw, LAN40G_DEBUG_AQ_DESCRIPTOR, desc, nullptr);
      retval &= 0xFF;
    }
    hw->asq_last_status = retval;
    status = retval == 0 ? LAN40G_SUCCESS : LAN40G_ERR_ADMIN_QUEUE_ERROR;
  } else if (!async && !postpone) {
    LAN40G_DIAG(hw, "%s: AQTX: Writeback timeout.\n");
    status = LAN40G_ERR_ADMIN_QUEUE_TIMEOUT;
  }
  lan40g_release_spinlock(&hw->asq_lock);
  return status;
}

std::int32_t lan40g_receive_admin_event(lan40g_hw* hw, lan40g_aq_event* event, std::uint16_t* pending) {
  lan40g_aq_queue& arq = hw->arq;
  lan40g_acquire_spinlock(&hw->arq_lock);
  const auto head = static_cast<std::uint16_t>(lan40g_rd32(hw, arq.head) & LAN40G_AQ_HEAD_MASK);
  std::int32_t status = LAN40G_SUCCESS;
  if (arq.count == 0) {
    if (pending != nullptr) *pending = 0;
    lan40g_release_spinlock(&hw->arq_lock);
    return LAN40G_ERR_NOT_INITIALIZED;
  }
  // A head the ring cannot have holds no event: nothing past the ring is
  // read, and a caller draining the ring by its pending count stops.
  if (head >= arq.count || head == arq.next_to_clean) {
    LAN40G_DIAG(hw, "%s: AQRX: Queue is empty.\n");
    if (pending != nullptr) *pending = 0;
    lan40g_release_spinlock(&hw->arq_lock);
    return LAN40G_ERR_ADMIN_QUEUE_NO_WORK;
  }

  const std::uint16_t index = arq.next_to_clean;
  const lan40g_dma_block& slot_buffer = arq.buffers[index];
  lan40g_aq_descriptor desc;
  lan40g_read_receive_slot(hw, index, &desc);
  DumpReceiveSlot(hw, &desc, slot_buffer);
  if ((desc.flags & LAN40G_AQ_FLAG_ERR) != 0) {
    status = LAN40G_ERR_ADMIN_QUEUE_ERROR;
    hw->arq_last_status = desc.retval;
    LAN40G_DIAG(hw, "%s: AQRX: Event received with error 0x%X.\n", desc.retval);
  } else {
    event->desc = desc;
    // The firmware's length is read no further than the slot's buffer or
    // the caller's room go.
    std::uint32_t length = desc.datalen < event->msg_len ? desc.datalen : event->msg_len;
    if (length > slot_buffer.size) length = static_cast<std::uint32_t>(slot_buffer.size);
    event->msg_len = static_cast<std::uint16_t>(length);
    if (event->msg_buf != nullptr && length != 0) {
      lan40g_copy_memory(event->msg_buf, AsPointer(slot_buffer.va), length, LAN40G_DMA_TO_NONDMA);
    }
  }

  lan40g_return_receive_slot(hw, index, &desc, head);
  if (pending != nullptr) *pending = lan40g_receive_pending(hw, head);
  lan40g_release_spinlock(&hw->arq_lock);
  return status;
}

void lan40g_read_receive_slot(const lan40g_hw* hw, std::uint16_t index, lan40g_aq_descriptor* desc) {
  ReadSlot(hw->arq, index, desc);
}

void lan40g_return_receive_slot(lan40g_hw* hw, std::uint16_t index, lan40g_aq_descriptor* desc,
                                std::uint16_t head) {
  lan40g_aq_queue& arq = hw->arq;
  ArmReceiveSlot(desc, arq.buffers[index]);
  WriteSlot(arq, index, desc);
  lan40g_wr32(hw, arq.tail, index);
  arq.next_to_clean = static_cast<std::uint16_t>(index + 1 == arq.count ? 0 : index + 1);
  arq.next_to_use = head;
}

std::uint16_t lan40g_receive_pending(const lan40g_hw* hw, std::uint16_t head) {
  const lan40g_aq_queue& arq = hw->arq;
  std::uint32_t waiting = head - arq.next_to_clean;
  if (arq.next_to_clean > head) waiting = head + arq.count - arq.next_to_clean;
  return static_cast<std::uint16_t>(waiting);
}

void lan40g_disable_admin_queue(lan40g_hw* hw) {
  const lan40g_aq_register_set& set = PrimaryRegisters(hw);
  if (hw->mac_type == LAN40G_MAC_VF) {
    DisableRing(hw, set.arq_len);
    DisableRing(hw, set.asq_len);
  } else {
    DisableRing(hw, set.asq_len);
    DisableRing(hw, set.arq_len);
  }
  lan40g_msec_delay(kDisableWaitMs);
}

void lan40g_reprogram_admin_queue(lan40g_hw* hw) {
  const lan40g_aq_register_set& set = PrimaryRegisters(hw);
  hw->asq.next_to_use = 0;
  hw->asq.next_to_clean = 0;
  lan40g_program_send_queue(hw);
  lan40g_wr32(hw, set.asq_len, hw->num_asq_entries | LAN40G_AQ_LEN_ENABLE);
  hw->arq.next_to_use = 0;
  hw->arq.next_to_clean = 0;
  lan40g_program_receive_queue(hw);
  lan40g_wr32(hw, set.arq_len, hw->num_arq_entries | LAN40G_AQ_LEN_ENABLE);
}

void lan40g_dump_admin_descriptor(lan40g_hw* hw, std::uint32_t mask, const lan40g_aq_descriptor* desc,
                                  const void* buffer) {
  if (!DumpWanted(hw, mask, desc)) return;
  DumpDescriptor(hw, desc);
  if (buffer == nullptr || desc->datalen == 0) return;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  DumpBytes(hw, desc->datalen, [&](std::uint8_t* line, std::uint32_t at, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) line[i] = bytes[at + i];
  });
}
