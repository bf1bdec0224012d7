/*
 * Bytes handed to feed() go through libvterm, which calls back with the damaged cells, and
 * take_cell() packs the look of each into looks_. row_look() then hashes those words without
 * asking libvterm again. The constructor sets the callbacks, resets the screen and reads each cell
 * once, so looks_ is filled before the first byte arrives.
 */
#include "bench/screen_watch.h"

#include <vterm.h>

struct ScreenWatchCallbacks {
  static int damaged(VTermRect rect, void* user) {
    auto* watch = static_cast<ScreenWatch*>(user);
    for (int row = rect.start_row; row < rect.end_row; ++row)
      for (int column = rect.start_col; column < rect.end_col; ++column) watch->take_cell(row, column);
    return 1;
  }
};

namespace {

constexpr std::uint32_t FULL_BLOCK = 0x2588;

std::uint64_t rgb_of(const VTermScreen* screen, VTermColor colour) {
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return std::uint64_t{colour.rgb.red} << 16 | std::uint64_t{colour.rgb.green} << 8 | colour.rgb.blue;
}

}  // namespace

ScreenWatch::ScreenWatch() : vt_(vterm_new(SCREEN_ROWS, SCREEN_COLUMNS)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps the pointer, not a copy, so the table has to outlive every watch; one static
  // table serves them all, with the watch passed as the user pointer.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.damage = &ScreenWatchCallbacks::damaged;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
  for (int row = 0; row < SCREEN_ROWS; ++row)
    for (int column = 0; column < SCREEN_COLUMNS; ++column) take_cell(row, column);
}

ScreenWatch::~ScreenWatch() { vterm_free(vt_); }

void ScreenWatch::feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }


// A blank's foreground and a full block's background cannot be seen.
void ScreenWatch::take_cell(int row, int column) {
  if (row < 0 || row >= SCREEN_ROWS || column < 0 || column >= SCREEN_COLUMNS) return;
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
  // An erased cell has no character, and counts as a space so that it looks the same as a written
  // one.
  std::uint32_t glyph = cell.chars[0] == 0 ? U' ' : cell.chars[0];
  std::uint64_t fg = glyph == U' ' ? 0 : rgb_of(screen_, cell.fg);
  std::uint64_t bg = glyph == FULL_BLOCK ? 0 : rgb_of(screen_, cell.bg);
  // Glyph in the top 16 bits, then foreground, then background: a white A on black packs to
  // 0x0041FFFFFF000000.
  looks_[static_cast<std::size_t>(row * SCREEN_COLUMNS + column)] = std::uint64_t{glyph & 0xFFFF} << 48 | fg << 24 | bg;
}

std::uint64_t ScreenWatch::row_look(int row) const {
  std::uint64_t hash = 1469598103934665603ull;
  for (int column = 0; column < SCREEN_COLUMNS; ++column) {
    hash ^= looks_[static_cast<std::size_t>(row * SCREEN_COLUMNS + column)];
    hash *= 1099511628211ull;
  }
  return hash;
}
