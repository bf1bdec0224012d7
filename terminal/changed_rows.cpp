#include "terminal/changed_rows.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MORVEX_ROWS_AVX2 1
#include <immintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Four cells are one word: a row is compared a word at a time, in a loop the
// compiler turns into vector instructions (a call of memcmp for each of 25
// rows cost more than the compares).
constexpr int CELLS_PER_WORD = sizeof(std::uint64_t) / sizeof(Cell);
static_assert(SCREEN_COLUMNS % CELLS_PER_WORD == 0, "a row is whole words");

}  // namespace

std::uint32_t rows_that_differ_by_words(const Cell* now, const Cell* before) {
  std::uint32_t differ = 0;
  for (int row = 0; row < SCREEN_ROWS; ++row, now += SCREEN_COLUMNS, before += SCREEN_COLUMNS) {
    std::uint64_t bits = 0;
    for (int x = 0; x < SCREEN_COLUMNS; x += CELLS_PER_WORD) {
      std::uint64_t a, b;
      std::memcpy(&a, now + x, sizeof a);
      std::memcpy(&b, before + x, sizeof b);
      bits |= a ^ b;
    }
    if (bits != 0) differ |= 1u << row;
  }
  return differ;
}

#ifdef MORVEX_ROWS_AVX2
namespace {

// A row is five loads of 32 bytes on either side; what differs is gathered
// in one register and tested at once, with no folding of it to a word.
constexpr int ROW_BYTES = SCREEN_COLUMNS * sizeof(Cell);
static_assert(ROW_BYTES % 32 == 0, "a row is whole 32-byte loads");

__attribute__((target("avx2"))) inline __m256i load(const Cell* cells, int at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(reinterpret_cast<const char*>(cells) + at));
}

__attribute__((target("avx2"))) std::uint32_t rows_that_differ_avx2(const Cell* now, const Cell* before) {
  std::uint32_t differ = 0;
  // All 25 rows laid out: the loop's own counting was a fifth of the work.
#pragma GCC unroll 25
  for (int row = 0; row < SCREEN_ROWS; ++row, now += SCREEN_COLUMNS, before += SCREEN_COLUMNS) {
    __m256i bits = _mm256_xor_si256(load(now, 0), load(before, 0));
    for (int at = 32; at < ROW_BYTES; at += 32)
      bits = _mm256_or_si256(bits, _mm256_xor_si256(load(now, at), load(before, at)));
    differ |= static_cast<std::uint32_t>(!_mm256_testz_si256(bits, bits)) << row;
  }
  return differ;
}

}  // namespace
#endif

std::uint32_t rows_that_differ(const Cell* now, const Cell* before) {
#ifdef MORVEX_ROWS_AVX2
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  if (has_avx2) return rows_that_differ_avx2(now, before);
#endif
  return rows_that_differ_by_words(now, before);
}

// Sixteen cells at a time where the processor has SSE2 (every x86-64 does):
// the cells' compares packed to a byte each and gathered to a bit each.
RowChanges cells_that_differ(const Cell* now, const Cell* before) {
  RowChanges changes;
#if defined(__SSE2__)
  static_assert(SCREEN_COLUMNS % 16 == 0, "a row is whole runs of sixteen cells");
  auto load = [](const Cell* cells) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells)); };
  for (int x = 0; x < SCREEN_COLUMNS; x += 16) {
    __m128i same = _mm_packs_epi16(_mm_cmpeq_epi16(load(now + x), load(before + x)),
                                   _mm_cmpeq_epi16(load(now + x + 8), load(before + x + 8)));
    auto differ = static_cast<std::uint32_t>(~_mm_movemask_epi8(same) & 0xFFFF);
    if (x < 64)
      changes.low |= std::uint64_t{differ} << x;
    else
      changes.high |= differ << (x - 64);
  }
#else
  for (int x = 0; x < 64; ++x) changes.low |= std::uint64_t{now[x] != before[x]} << x;
  for (int x = 64; x < SCREEN_COLUMNS; ++x) changes.high |= std::uint32_t{now[x] != before[x]} << (x - 64);
#endif
  return changes;
}
