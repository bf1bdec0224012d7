// What a caller's terminal shows, as cheaply as a drainer of hundreds of
// sessions can afford: libvterm takes the bytes, and the look of each cell
// (glyph and the colours that can be seen) is copied out only where it
// reports damage, so that the look of one row is a hash of 80 words.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "screen/text_memory.h"

struct VTerm;
struct VTermScreen;

class ScreenWatch {
 public:
  ScreenWatch();
  ~ScreenWatch();
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  void feed(std::string_view bytes);
  // The look of one row: equal for two rows that look the same.
  std::uint64_t row_look(int row) const;

 private:
  friend struct ScreenWatchCallbacks;
  void take_cell(int row, int column);

  VTerm* vt_;
  VTermScreen* screen_;
  std::array<std::uint64_t, SCREEN_CELLS> looks_{};
};
