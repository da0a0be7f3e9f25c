// A bounded hand-over of blocks of bytes from one thread to another: a fixed ring of blocks
// that the producing thread fills and publishes one at a time and the consuming thread takes in
// the same order and gives back, so that the memory between the two stays the same however much
// passes through.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

/// Blocks in the ring: the producer may run this many blocks ahead of the consumer, which
/// evens out the moments when one of them is slower than the other.
inline constexpr size_t kHandoverBlocks = 8;
/// Bytes in each block. Each block passed costs a lock and a wake-up of the other thread if it
/// waits: blocks this large make that a few dozen times for a 200 MB manual's entries.
inline constexpr size_t kHandoverBlockSize = 64 * 1024;

/// The ring and what the two threads know of each other; every field but the block bytes is
/// used under |lock|.
struct Handover {
  std::mutex lock;
  std::condition_variable changed;  // a block was published or given back, or a side ended
  std::unique_ptr<char[]> bytes;    // the blocks, one after another
  size_t used[kHandoverBlocks] = {};  // the bytes published in each block
  uint64_t published = 0;           // blocks published so far
  uint64_t released = 0;            // blocks the consumer has given back
  bool closed = false;              // the producer publishes no more blocks
  bool stopped = false;             // the consumer takes no more blocks
};

/// Allocates the blocks of |handover|, which must be new.
void handover_open(Handover& handover);

/// The producer's next block (kHandoverBlockSize bytes), once the consumer has given it back;
/// waits until then. Returns nullptr when the consumer has stopped.
char* handover_claim(Handover& handover);

/// Publishes the block of the last handover_claim, of which the first |used| bytes (at least
/// one) hold data.
void handover_publish(Handover& handover, size_t used);

/// Tells the consumer that no more blocks follow those published.
void handover_close(Handover& handover);

/// The consumer's next published block, in the order of publishing; waits until there is one.
/// Returns an empty view once the producer has closed the hand-over and every block published
/// has been taken.
std::string_view handover_take(Handover& handover);

/// Gives the block of the last handover_take back to the producer.
void handover_release(Handover& handover);

/// Tells the producer that the consumer takes no more blocks: handover_claim returns nullptr
/// from then on.
void handover_stop(Handover& handover);
