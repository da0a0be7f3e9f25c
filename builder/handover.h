// A bounded hand-over of blocks of bytes from one thread to another: a fixed ring of blocks
// that the producing thread fills and publishes one at a time and the consuming thread takes in
// the same order and gives back, so that the memory between the two stays the same however much
// passes through.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

/// Blocks in the ring: the producer may run this many blocks ahead of the consumer, which
/// evens out the moments when one of them is slower than the other or sleeps.
inline constexpr size_t kHandoverBlocks = 4;
/// Bytes in each block: the ring's 256 KiB are about a millisecond of an index build's entries,
/// and add that much to its resident set.
inline constexpr size_t kHandoverBlockSize = 64 * 1024;

/// The ring and what the two threads know of each other: the counters are read without a lock,
/// and a block's bytes and size belong to the side the counters give it to.
struct Handover {
  std::unique_ptr<char[]> bytes;      // the blocks, one after another
  size_t used[kHandoverBlocks] = {};  // the bytes published in each block
  std::atomic<uint64_t> published{0}; // blocks published so far
  std::atomic<uint64_t> released{0};  // blocks the consumer has given back
  std::atomic<bool> closed{false};    // the producer publishes no more blocks
  std::atomic<bool> stopped{false};   // the consumer takes no more blocks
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
