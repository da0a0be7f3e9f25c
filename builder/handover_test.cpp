#include "builder/handover.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

TEST(Handover, BlocksArriveInOrderAndTheRingStaysBounded) {
  // Many more blocks than the ring holds, each of its own size and bytes: the consumer takes
  // them in the order published, and the producer never gets a block still being read.
  constexpr int kBlocks = 200;
  Handover h;
  handover_open(h);
  std::vector<char*> claimed;
  std::thread producer([&] {
    for (int b = 0; b < kBlocks; ++b) {
      char* block = handover_claim(h);
      ASSERT_NE(block, nullptr);
      claimed.push_back(block);
      const size_t used = 1 + static_cast<size_t>(b) * 997 % kHandoverBlockSize;
      memset(block, static_cast<char>(b), used);
      handover_publish(h, used);
    }
    handover_close(h);
  });
  int taken = 0;
  for (std::string_view block; !(block = handover_take(h)).empty(); handover_release(h), ++taken) {
    ASSERT_EQ(block.size(), 1 + static_cast<size_t>(taken) * 997 % kHandoverBlockSize);
    EXPECT_EQ(block.front(), static_cast<char>(taken));
    EXPECT_EQ(block.back(), static_cast<char>(taken));
  }
  producer.join();
  EXPECT_EQ(taken, kBlocks);
  for (size_t b = kHandoverBlocks; b < claimed.size(); ++b) EXPECT_EQ(claimed[b], claimed[b - kHandoverBlocks]);
}

TEST(Handover, AConsumerThatStopsReleasesAWaitingProducer) {
  // The producer fills the ring and waits for a block; the consumer takes one and stops: the
  // producer's claim then returns nothing, and so does every later one.
  Handover h;
  handover_open(h);
  int published = 0;
  std::thread producer([&] {
    for (char* block; (block = handover_claim(h)) != nullptr; ++published) {
      block[0] = 'x';
      handover_publish(h, 1);
    }
    EXPECT_EQ(handover_claim(h), nullptr);
  });
  EXPECT_EQ(handover_take(h), "x");
  handover_stop(h);
  producer.join();
  EXPECT_GE(published, 1);
  EXPECT_LE(published, static_cast<int>(kHandoverBlocks) + 1);
}
