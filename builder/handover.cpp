// The blocks between two threads: the published ones in order behind a counter that each side
// reads without a lock, the free ones on a stack under a lock that is held for a moment. A side
// that has to wait looks again, for a while, and then sleeps a little between looks, so that
// the other side never makes a system call to wake it: a wake-up through a lock and a condition costs the scanning thread of
// an index build tens of microseconds a block on a virtual machine (a 200 MB manual's build on
// two threads was then no faster than on one, 77.0 against 77.3 ms, and 72.5 ms this way).
#include "builder/handover.h"

#include <chrono>
#include <thread>

namespace {

// How long a waiting side sleeps before it looks again.
constexpr std::chrono::microseconds kWaitStep{50};
// How often a producer that finds the ring full looks again before it sleeps.
constexpr int kClaimLooks = 1000;
// How often a consumer that finds no block looks again before it sleeps: about as long as the
// producer takes for a block, so that a steady stream is mostly taken as it comes, without
// keeping a processor busy through a build whose consumer is the faster side. (A 200 MB
// build on two threads, interleaved runs: 59.6 ms with a consumer that sleeps at once, 58.3
// with 300 looks, 56.7 with 3,000, which doubles the second thread's processor time.)
constexpr int kTakeLooks = 300;

}  // namespace

void handover_open(Handover& h) {
  // Never touched until filled: a block takes memory from its first use on.
  h.bytes.reset(new char[kHandoverBlocks * kHandoverBlockSize]);
  for (size_t i = 0; i < kHandoverBlocks; ++i) h.free_blocks[i] = static_cast<uint32_t>(kHandoverBlocks - 1 - i);
  h.free_count = kHandoverBlocks;
}

namespace {

// Takes a free block for the producer, if there is one.
bool take_free_block(Handover& h) {
  std::lock_guard<std::mutex> hold(h.free_lock);
  if (h.free_count == 0) return false;
  h.filling = h.free_blocks[--h.free_count];
  return true;
}

}  // namespace

char* handover_claim(Handover& h) {
  for (int looks = 0; !take_free_block(h); ++looks) {
    if (h.stopped.load(std::memory_order_acquire)) return nullptr;
    // The producer is the side the build waits for: it gives its processor up for a moment
    // and looks again, for a while, before it sleeps, so that it goes on as soon as the
    // consumer, the faster side, gives a block back.
    if (looks < kClaimLooks)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(kWaitStep);
  }
  if (h.stopped.load(std::memory_order_acquire)) return nullptr;
  return h.bytes.get() + h.filling * kHandoverBlockSize;
}

void handover_publish(Handover& h, size_t used) {
  // At most kHandoverBlocks are published and not yet given back.
  const uint64_t next = h.published.load(std::memory_order_relaxed);
  h.order[next % kHandoverBlocks] = h.filling;
  h.used[h.filling] = used;
  h.published.store(next + 1, std::memory_order_release);
}

void handover_close(Handover& h) { h.closed.store(true, std::memory_order_release); }

std::string_view handover_take(Handover& h) {
  const uint64_t next = h.taken;
  for (int looks = 0; h.published.load(std::memory_order_acquire) == next; ++looks) {
    // Closed after its last publish: once closed is seen, published is final.
    if (h.closed.load(std::memory_order_acquire) && h.published.load(std::memory_order_acquire) == next) return {};
    if (looks < kTakeLooks)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(kWaitStep);
  }
  h.reading = h.order[next % kHandoverBlocks];
  h.taken = next + 1;
  return {h.bytes.get() + h.reading * kHandoverBlockSize, h.used[h.reading]};
}

void handover_release(Handover& h) {
  std::lock_guard<std::mutex> hold(h.free_lock);
  h.free_blocks[h.free_count++] = h.reading;
}

void handover_stop(Handover& h) { h.stopped.store(true, std::memory_order_release); }
