// The block loop for processors with AVX2, BMI1 and POPCNT. This file alone
// is compiled for those instructions, and the parser calls it only after
// asking the processor.

#include "report/internal/parse_blocks.h"

#include <immintrin.h>

namespace report {
namespace {

// The 32 bytes that end N bytes before the end of Input, where Before holds
// the 32 bytes that come before Input.
template <int N> __m256i Earlier(__m256i Input, __m256i Before) {
  return _mm256_alignr_epi8(Input, _mm256_permute2x128_si256(Before, Input, 0x21), 16 - N);
}

__m256i Lookup(const __m256i Table, __m256i Nibbles) { return _mm256_shuffle_epi8(Table, Nibbles); }

__m256i Table(char B0, char B1, char B2, char B3, char B4, char B5, char B6, char B7, char B8,
              char B9, char B10, char B11, char B12, char B13, char B14, char B15) {
  return _mm256_broadcastsi128_si256(
      _mm_setr_epi8(B0, B1, B2, B3, B4, B5, B6, B7, B8, B9, B10, B11, B12, B13, B14, B15));
}

// UTF-8 checked 32 bytes at a time by looking up each pair of neighbouring
// bytes: the high half of the earlier byte, its low half and the high half of
// the later byte each name the faults that the pair could show, and a fault
// shows when all three name it. A continuation byte that follows a
// continuation byte is right only as the third or fourth byte of a sequence,
// which the byte two or three places back tells. This is the lookup method
// published by John Keiser and Daniel Lemire, "Validating UTF-8 In Less Than
// One Instruction Per Byte" (Software: Practice and Experience, 2021).
//
// Two faults share bit 6: F0 followed by 80..8F (a four-byte form of a
// value that three bytes hold) and F5..FF followed by 80..8F (above
// U+10FFFF). Both need an earlier byte F_ and a later byte 8_, so the
// tables of those two halves name the bit alike; only the earlier byte's low
// half tells them apart, and its table names the bit for 0 (Overlong4) and
// for 5 to F (TooLarge1000), which is exactly the union of the two faults.
// A fault is a fault whichever it is, so nothing needs the two kept apart.
namespace Utf8 {

constexpr char TooShort = 1 << 0;                    // a lead byte, then no continuation byte
constexpr char TooLong = 1 << 1;                     // an ASCII byte, then a continuation byte
constexpr char Overlong3 = 1 << 2;                   // E0, then 80..9F
constexpr char TooLarge = 1 << 3;                    // F4, then 90..BF; F5..FF, then 90..BF
constexpr char Surrogate = 1 << 4;                   // ED, then A0..BF
constexpr char Overlong2 = 1 << 5;                   // C0 or C1, then a continuation byte
constexpr char TooLarge1000 = 1 << 6;                // F5..FF, then 80..8F
constexpr char Overlong4 = 1 << 6;                   // F0, then 80..8F
constexpr char TwoConts = static_cast<char>(1 << 7); // two continuation bytes
constexpr char Carry = TooShort | TooLong | TwoConts;

// The faults of each pair of bytes in Input, where Before holds the 32 bytes
// before it: nonzero bytes where the text is not well-formed (a sequence cut
// at the end is not seen here).
__m256i Faults(__m256i Input, __m256i Before) {
  const __m256i ByEarlierHigh =
      Table(TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TwoConts,
            TwoConts, TwoConts, TwoConts, TooShort | Overlong2, TooShort,
            TooShort | Overlong3 | Surrogate, TooShort | TooLarge | TooLarge1000 | Overlong4);
  const __m256i ByEarlierLow =
      Table(Carry | Overlong3 | Overlong2 | Overlong4, Carry | Overlong2, Carry, Carry,
            Carry | TooLarge, Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000,
            Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000,
            Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000,
            Carry | TooLarge | TooLarge1000, Carry | TooLarge | TooLarge1000,
            Carry | TooLarge | TooLarge1000 | Surrogate, Carry | TooLarge | TooLarge1000,
            Carry | TooLarge | TooLarge1000);
  const __m256i ByLaterHigh =
      Table(TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort,
            TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge1000 | Overlong4,
            TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge,
            TooLong | Overlong2 | TwoConts | Surrogate | TooLarge,
            TooLong | Overlong2 | TwoConts | Surrogate | TooLarge, TooShort, TooShort, TooShort,
            TooShort);
  const __m256i Nibble = _mm256_set1_epi8(0x0F);
  const __m256i Previous = Earlier<1>(Input, Before);
  const __m256i Pairs = _mm256_and_si256(
      _mm256_and_si256(
          Lookup(ByEarlierHigh, _mm256_and_si256(_mm256_srli_epi16(Previous, 4), Nibble)),
          Lookup(ByEarlierLow, _mm256_and_si256(Previous, Nibble))),
      Lookup(ByLaterHigh, _mm256_and_si256(_mm256_srli_epi16(Input, 4), Nibble)));
  // From 0x80 up where the byte two back is E0 or more, or three back F0 or
  // more: the places of the third and fourth bytes of sequences.
  const __m256i Third = _mm256_subs_epu8(Earlier<2>(Input, Before), _mm256_set1_epi8(0xE0 - 0x80));
  const __m256i Fourth = _mm256_subs_epu8(Earlier<3>(Input, Before), _mm256_set1_epi8(0xF0 - 0x80));
  const __m256i Continued =
      _mm256_and_si256(_mm256_or_si256(Third, Fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
  return _mm256_xor_si256(Pairs, Continued);
}

// Nonzero where a sequence that starts in the last three bytes of High would
// need more bytes than High has.
__m256i Cut(__m256i High) {
  const __m256i Last =
      _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                       static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  return _mm256_subs_epu8(High, Last);
}

struct Check {
  bool WellFormed;
  bool Cut; // a sequence starts near the end and goes on in the next block
};

// The 64 bytes Low and High, where Before holds the 32 bytes before them.
Check CheckBlock(__m256i Low, __m256i High, __m256i Before) {
  const __m256i Bad = _mm256_or_si256(Faults(Low, Before), Faults(High, Low));
  const __m256i Open = Cut(High);
  return {_mm256_testz_si256(Bad, Bad) != 0, _mm256_testz_si256(Open, Open) == 0};
}

} // namespace Utf8

struct Avx2 {
  static constexpr bool ChecksUtf8 = true;

  struct Bytes64 {
    __m256i Low;
    __m256i High;
  };

  static Bytes64 Load(const unsigned char *Block) {
    Bytes64 Bytes;
    std::memcpy(&Bytes.Low, Block, sizeof Bytes.Low);
    std::memcpy(&Bytes.High, Block + 32, sizeof Bytes.High);
    return Bytes;
  }

  // One bit for each byte whose top bit is set in the hits of each half.
  static std::uint64_t Bits(__m256i LowHits, __m256i HighHits) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(LowHits))) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(HighHits)))
               << 32;
  }

  static std::uint64_t Equal(const Bytes64 &Bytes, char Byte) {
    const __m256i Wanted = _mm256_set1_epi8(Byte);
    return Bits(_mm256_cmpeq_epi8(Bytes.Low, Wanted), _mm256_cmpeq_epi8(Bytes.High, Wanted));
  }

  static BlockMasks Scan(const unsigned char *Block) {
    const Bytes64 Bytes = Load(Block);
    // movemask takes the top bit of each byte, so OR-ing the bytes in marks
    // every byte from 0x80 up.
    const auto Others = [](__m256i Half) {
      return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(Half, _mm256_set1_epi8('"')),
                                             _mm256_cmpeq_epi8(Half, _mm256_set1_epi8('\r'))),
                             Half);
    };
    return {Equal(Bytes, ','), Equal(Bytes, '\n'), Bits(Others(Bytes.Low), Others(Bytes.High))};
  }

  // What the plain-block loop carries from one block it took to the next
  // through ScanText: the last 32 bytes, and whether a sequence is cut at
  // their end and goes on in the next block.
  struct Text {
    __m256i Before = _mm256_setzero_si256();
    bool Cut = false;
  };

  // Bytes from 0x80 up that form well-formed sequences are text like any
  // other here: Others is nonzero only for a quote, a CR or broken UTF-8,
  // counting a sequence that the block before cut and this one does not go
  // on with.
  static BlockMasks ScanText(const unsigned char *Block, Text &Carried) {
    const Bytes64 Bytes = Load(Block);
    BlockMasks Masks{Equal(Bytes, ','), Equal(Bytes, '\n'), Equal(Bytes, '"') | Equal(Bytes, '\r')};
    if (Masks.Others != 0)
      return Masks; // the loop leaves the block whatever its text
    // After a block that ended a sequence, the bytes before are as good as
    // none.
    const Utf8::Check Checked = Utf8::CheckBlock(
        Bytes.Low, Bytes.High, Carried.Cut ? Carried.Before : _mm256_setzero_si256());
    if (!Checked.WellFormed) {
      Masks.Others = 1; // a block the loop leaves is carried no further
      return Masks;
    }
    Carried = {Bytes.High, Checked.Cut};
    return Masks;
  }

  static std::size_t CountBits(std::uint64_t Bits) {
    return static_cast<std::size_t>(__builtin_popcountll(Bits));
  }
};

} // namespace

bool ParseBlocksAvx2(Parser &State) { return ParseBlocks<Avx2>(State); }

} // namespace report
