#include "report/large_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace report {
namespace {

// Small blocks come from malloc, large ones are mapped; growing either keeps
// what the block holds, also when a small block grows into a mapped one.
TEST(LargeBlock, GrowsKeepingContents) {
  for (const std::size_t First : {std::size_t{16}, std::size_t{5} << 20}) {
    SCOPED_TRACE(First);
    LargeBlock Block = LargeBlock::Allocate(First);
    ASSERT_TRUE(Block);
    ASSERT_GE(Block.Size(), First);
    const std::string Text = "report bytes";
    std::memcpy(Block.Data(), Text.data(), Text.size());
    std::memset(Block.Data() + First - 1, 'z', 1);
    for (const std::size_t Larger : {std::size_t{4096}, std::size_t{9} << 20, std::size_t{40} << 20}) {
      ASSERT_TRUE(Block.Resize(Larger));
      ASSERT_GE(Block.Size(), Larger);
      EXPECT_EQ(std::string(Block.Data(), Text.size()), Text);
      EXPECT_EQ(Block.Data()[First - 1], 'z');
      Block.Data()[Block.Size() - 1] = 'e'; // the whole block is writable
    }
  }
}

TEST(LargeBlock, MovesOwnership) {
  LargeBlock Block = LargeBlock::Allocate(8 << 20);
  char *Data = Block.Data();
  LargeBlock Moved = std::move(Block);
  EXPECT_FALSE(Block);
  EXPECT_EQ(Moved.Data(), Data);
  EXPECT_FALSE(LargeBlock::Allocate(SIZE_MAX - 100));
}

} // namespace
} // namespace report
