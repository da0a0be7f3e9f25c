// A bounded hand-over of blocks of bytes from one thread to another: a fixed set of blocks
// that the producing thread fills and publishes one at a time and the consuming thread takes in
// the same order and gives back, so that the memory between the two is bounded however much
// passes through. A block given back is the next one filled, so that a consumer that keeps up
// leaves the other blocks untouched: they take memory only while the consumer lags.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

/// Blocks in all: how far the producer may run ahead of the consumer, which evens out the
/// moments when the consumer is held up. Four blocks of 64 KiB are about a millisecond of a
/// dense manual's entries, and add at most 256 KiB to the resident set. (A busy host's
/// scheduler holds the consumer up for longer: with 2 MB of blocks a 200 MB build in a busy
/// hour took 59.4 ms against 62.0 with these, but its resident set grew by 1.7 MB.)
inline constexpr size_t kHandoverBlocks = 4;
/// Bytes in each block.
inline constexpr size_t kHandoverBlockSize = 64 * 1024;

/// The blocks and what the two threads know of each other.
struct Handover {
  std::unique_ptr<char[]> bytes;         // the blocks, one after another
  // The published blocks in order, as numbers of blocks, and the bytes each one holds: written
  // by the producer before it counts the block in |published|.
  uint32_t order[kHandoverBlocks] = {};
  size_t used[kHandoverBlocks] = {};
  std::atomic<uint64_t> published{0};    // blocks published so far
  uint64_t taken = 0;                    // blocks the consumer has taken (its own count)
  uint32_t filling = 0;                  // the producer's block
  uint32_t reading = 0;                  // the consumer's block
  std::mutex free_lock;                  // guards the free blocks
  uint32_t free_blocks[kHandoverBlocks] = {};  // the blocks free to be filled, the last
  size_t free_count = 0;                       // given back on top
  std::atomic<bool> closed{false};       // the producer publishes no more blocks
  std::atomic<bool> stopped{false};      // the consumer takes no more blocks
};

/// Allocates the blocks of |handover|, which must be new.
void handover_open(Handover& handover);

/// The producer's next block (kHandoverBlockSize bytes), once the consumer has given one back;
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
