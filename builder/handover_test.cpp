#include "builder/handover.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

TEST(Handover, BlocksArriveInOrderAndWhole) {
  // Many more blocks than there are, each of its own size and bytes: the consumer takes them in
  // the order published, each as it was filled (never one the producer refills meanwhile), and
  // the producer is given no more blocks than there are.
  constexpr int kBlocks = 300;
  Handover h;
  handover_open(h);
  std::set<char*> claimed;
  std::thread producer([&] {
    for (int b = 0; b < kBlocks; ++b) {
      char* block = handover_claim(h);
      ASSERT_NE(block, nullptr);
      claimed.insert(block);
      const size_t used = 1 + static_cast<size_t>(b) * 997 % kHandoverBlockSize;
      memset(block, static_cast<char>(b), used);
      handover_publish(h, used);
    }
    handover_close(h);
  });
  int taken = 0;
  for (std::string_view block; !(block = handover_take(h)).empty(); handover_release(h), ++taken) {
    ASSERT_EQ(block.size(), 1 + static_cast<size_t>(taken) * 997 % kHandoverBlockSize);
    ASSERT_EQ(block.find_first_not_of(static_cast<char>(taken)), std::string_view::npos) << taken;
  }
  producer.join();
  EXPECT_EQ(taken, kBlocks);
  EXPECT_LE(claimed.size(), kHandoverBlocks);
}

TEST(Handover, AConsumerThatKeepsUpUsesOneBlock) {
  // Each block given back before the next is claimed: the same block every time, so that the
  // others are never touched.
  Handover h;
  handover_open(h);
  char* first = nullptr;
  for (int b = 0; b < 100; ++b) {
    char* block = handover_claim(h);
    if (b == 0) first = block;
    EXPECT_EQ(block, first);
    block[0] = static_cast<char>(b);
    handover_publish(h, 1);
    EXPECT_EQ(handover_take(h), std::string(1, static_cast<char>(b)));
    handover_release(h);
  }
  handover_close(h);
  EXPECT_TRUE(handover_take(h).empty());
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
