// The ring of blocks between two threads, under one lock and one condition: only one of the two
// threads can wait at a time (the producer for a free block, or the consumer for a published
// one), so waking one waiter is enough.
#include "builder/handover.h"

void handover_open(Handover& h) { h.bytes.reset(new char[kHandoverBlocks * kHandoverBlockSize]); }

char* handover_claim(Handover& h) {
  std::unique_lock<std::mutex> hold(h.lock);
  h.changed.wait(hold, [&] { return h.stopped || h.published - h.released < kHandoverBlocks; });
  if (h.stopped) return nullptr;
  return h.bytes.get() + (h.published % kHandoverBlocks) * kHandoverBlockSize;
}

void handover_publish(Handover& h, size_t used) {
  {
    std::lock_guard<std::mutex> hold(h.lock);
    h.used[h.published % kHandoverBlocks] = used;
    ++h.published;
  }
  h.changed.notify_one();
}

void handover_close(Handover& h) {
  {
    std::lock_guard<std::mutex> hold(h.lock);
    h.closed = true;
  }
  h.changed.notify_one();
}

std::string_view handover_take(Handover& h) {
  std::unique_lock<std::mutex> hold(h.lock);
  h.changed.wait(hold, [&] { return h.closed || h.released < h.published; });
  if (h.released == h.published) return {};
  const size_t block = h.released % kHandoverBlocks;
  return {h.bytes.get() + block * kHandoverBlockSize, h.used[block]};
}

void handover_release(Handover& h) {
  {
    std::lock_guard<std::mutex> hold(h.lock);
    ++h.released;
  }
  h.changed.notify_one();
}

void handover_stop(Handover& h) {
  {
    std::lock_guard<std::mutex> hold(h.lock);
    h.stopped = true;
  }
  h.changed.notify_one();
}
