// The naive way: at every presentation the whole screen is sent again, row
// by row from its first column, with a colour change wherever the next cell
// is in other colours than the one before it (none carried over from the
// last frame), and the cursor hidden while drawing.
#include <string>

#include "bench/frame_encoder.h"
#include "terminal/cp437.h"
#include "terminal/palette.h"

namespace {

class NaiveEncoder : public FrameEncoder {
 public:
  std::size_t begin() override { return std::string("\x1b[?7l\x1b[2J").size(); }
  std::size_t encode(const RecordedFrame& frame) override {
    out_.clear();
    out_ += "\x1b[?25l";
    for (int row = 0; row < SCREEN_ROWS; ++row) {
      out_ += "\x1b[" + std::to_string(row + 1) + "H";
      int attribute = -1;
      for (int column = 0; column < SCREEN_COLUMNS; ++column) {
        Cell cell = frame.screen.cells[row * SCREEN_COLUMNS + column];
        if (cell_attribute(cell) != attribute) {
          attribute = cell_attribute(cell);
          out_ += "\x1b[38;5;" + std::to_string(VGA_INDEX256[attribute & 0x0F]) + ";48;5;" +
                  std::to_string(VGA_INDEX256[(attribute >> 4) & 0x07]) + "m";
        }
        const Utf8Glyph& glyph = CP437_UTF8[cell_character(cell)];
        out_.append(glyph.bytes, glyph.length);
      }
    }
    if (frame.cursor_visible()) {
      out_ += "\x1b[" + std::to_string(frame.screen.cursor.y + 1) + ";" + std::to_string(frame.screen.cursor.x + 1) + "H";
      out_ += "\x1b[?25h";
    }
    return out_.size();
  }

 private:
  std::string out_;
};

}  // namespace

std::unique_ptr<FrameEncoder> make_naive_encoder() { return std::make_unique<NaiveEncoder>(); }
