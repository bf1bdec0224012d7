// The palette is constant data in the header, computed at compile time; this
// file checks the tables once more where the compiler can see them whole.
#include "screen/terminal/palette.h"

namespace {

constexpr bool index256_never_themed() {
  for (std::uint8_t index : VGA_INDEX256)
    if (index < 16) return false;
  return true;
}
static_assert(index256_never_themed(), "entries 0-15 follow the terminal's theme");

constexpr bool ansi16_is_a_permutation() {
  bool seen[16] = {};
  for (std::uint8_t ansi : VGA_ANSI16) {
    if (ansi > 15 || seen[ansi]) return false;
    seen[ansi] = true;
  }
  return true;
}
static_assert(ansi16_is_a_permutation());

}  // namespace
