#include "report/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace report {
namespace {

// Small blocks come from malloc, middle-sized ones from the shared huge
// page, large ones are mapped; growing any of them keeps what the block
// holds, also when it grows into another kind.
TEST(LargeBlock, GrowsKeepingContents) {
  for (const std::size_t First : {std::size_t{16}, std::size_t{100} << 10, std::size_t{5} << 20}) {
    SCOPED_TRACE(First);
    LargeBlock Block = LargeBlock::Allocate(First);
    ASSERT_TRUE(Block);
    ASSERT_GE(Block.Size(), First);
    const std::string Text = "report bytes";
    std::memcpy(Block.Data(), Text.data(), Text.size());
    std::memset(Block.Data() + First - 1, 'z', 1);
    for (const std::size_t Larger :
         {std::size_t{4096}, std::size_t{9} << 20, std::size_t{40} << 20}) {
      ASSERT_TRUE(Block.Resize(Larger));
      ASSERT_GE(Block.Size(), Larger);
      EXPECT_EQ(std::string(Block.Data(), Text.size()), Text);
      EXPECT_EQ(Block.Data()[First - 1], 'z');
      if (Block.Size() > First)
        Block.Data()[Block.Size() - 1] = 'e'; // the whole block is writable
    }
  }
}

bool Holds(const LargeBlock &Block, std::size_t Size, char Byte) {
  return std::string_view(Block.Data(), Size).find_first_not_of(Byte) == std::string_view::npos;
}

// Blocks that share the huge page never overlap, however they grow and go.
TEST(LargeBlock, SharedBlocksKeepApart) {
  struct Kept {
    LargeBlock Block;
    std::size_t Size;
    char Byte;
  };
  std::vector<Kept> Blocks;
  for (const std::size_t Size : {100u << 10, 200u << 10, 50u << 10}) {
    Blocks.push_back({LargeBlock::Allocate(Size), Size, static_cast<char>('a' + Blocks.size())});
    ASSERT_TRUE(Blocks.back().Block);
    std::memset(Blocks.back().Block.Data(), Blocks.back().Byte, Size);
  }
  const auto Grow = [](Kept &Entry, std::size_t Size) {
    ASSERT_TRUE(Entry.Block.Resize(Size));
    std::memset(Entry.Block.Data() + Entry.Size, Entry.Byte, Size - Entry.Size);
    Entry.Size = Size;
  };
  Grow(Blocks[2], 400 << 10); // the last one handed out
  Grow(Blocks[0], 300 << 10); // one in the middle
  Blocks[1].Block = LargeBlock();
  Blocks.push_back({LargeBlock::Allocate(150 << 10), 150 << 10, 'z'});
  std::memset(Blocks.back().Block.Data(), 'z', Blocks.back().Size);
  Grow(Blocks.back(), 1500 << 10); // beyond the page's room
  for (const Kept &Entry : Blocks) {
    if (Entry.Block) {
      EXPECT_TRUE(Holds(Entry.Block, Entry.Size, Entry.Byte)) << Entry.Byte;
    }
  }
}

// Backing a range by memory ahead of writing leaves every byte as it was, in
// the block and around it.
TEST(LargeBlock, PrefaultKeepsContents) {
  for (const std::size_t Size : {std::size_t{3000}, std::size_t{100} << 10, std::size_t{5} << 20}) {
    SCOPED_TRACE(Size);
    LargeBlock Before = LargeBlock::Allocate(Size);
    LargeBlock Block = LargeBlock::Allocate(Size);
    LargeBlock After = LargeBlock::Allocate(Size);
    ASSERT_TRUE(Before && Block && After);
    std::memset(Before.Data(), 'b', Size);
    std::memset(Block.Data(), 'x', Size);
    std::memset(After.Data(), 'a', Size);
    Block.Prefault(0, Size);
    Block.Prefault(Size / 3, SIZE_MAX); // clipped to the block
    Block.Prefault(Size, 10);
    EXPECT_TRUE(Holds(Before, Size, 'b'));
    EXPECT_TRUE(Holds(Block, Size, 'x'));
    EXPECT_TRUE(Holds(After, Size, 'a'));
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
