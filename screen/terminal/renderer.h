// The renderer: a pure function from what the terminal shows and what the
// text memory holds to the bytes that bring the one to the other. Only this
// file and its .cpp write escape sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "screen/text_memory.h"

// What the terminal on the other end understands.
struct TerminalProfile {
  enum class Glyphs {
    utf8,   // code page 437 sent as its Unicode forms
    cp437,  // raw code page 437 bytes (BBS callers' terminals)
  };
  enum class Colours {
    truecolor,   // the exact VGA values as 24-bit colour
    indexed256,  // the nearest entries of the 256-colour cube and grey ramp
    ansi16,      // the 16 ANSI colours, bright foregrounds as 90-97
    bbs,         // bold + 30-37 for bright foregrounds (BBS terminals)
  };
  Glyphs glyphs = Glyphs::utf8;
  Colours colours = Colours::truecolor;
  bool absolute_rows = false;    // every row change by cursor positioning
  bool avoid_last_cell = false;  // never write the bottom-right cell
};

struct RenderStats {
  std::uint64_t frames = 0;        // render calls
  std::uint64_t bytes = 0;         // bytes appended, set-up and restore included
  std::uint64_t cells_sent = 0;    // cells written to the terminal
  std::uint64_t cells_elided = 0;  // cells left alone because they looked the same
};

class Renderer {
 public:
  explicit Renderer(TerminalProfile profile);

  // Bytes that prepare the terminal for drawing (autowrap off, attributes
  // reset, screen cleared) and mark what it shows as all blank.
  std::string begin_session();
  // Bytes that give the terminal back as it was (attributes reset, cursor
  // visible, autowrap on), leaving the last screen on view and the cursor
  // at the model's cursor.
  std::string end_session();

  // Appends to `out` the bytes that make the terminal show `screen`, with its
  // cursor at screen.cursor and shown or hidden as asked. Sends only the
  // cells that look different from what the terminal shows.
  void render(const TextScreen& screen, bool cursor_visible, std::string& out);

  // The terminal's content is unknown (after a resize, a resume, or a notice
  // drawn over it): the next render repaints everything.
  void invalidate();

  const RenderStats& stats() const { return stats_; }
  const TerminalProfile& profile() const { return profile_; }

 private:
  TerminalProfile profile_;
  RenderStats stats_;
  // What the terminal shows, where its cursor is and which attribute its pen
  // holds are kept below by the implementation.
};
