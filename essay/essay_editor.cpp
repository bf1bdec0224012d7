#include "essay/essay_editor.h"

#include "essay/closing_screens.h"
#include "essay/essay_capture.h"
#include "essay/essay_screen.h"
#include "essay/plain_essay.h"
#include "form/application_file.h"
#include "form/question_screen.h"
#include "screen/console.h"
#include "screen/pc_vocabulary.h"

namespace {

struct Editor {
  int x = ESSAY_FIRST_COLUMN;
  int y = ESSAY_FIRST_ROW;
  // Today's editors insert; the Insert key switches to overwriting.
  int insert = 1;
};

Cell& cell_at(int column, int row) { return FARPTR[cell_index(row, column)]; }

// Columns from..72 take the cell to their right; column 73 becomes blank.
void shift_left(int from, int row) {
  for (int count = from; count < ESSAY_LAST_COLUMN; ++count) {
    Cell charint = cell_at(count + 1, row);
    cell_at(count, row) = charint;
  }
  CHARPUT(' ', ESSAY_TEXT_ATTRIBUTE, ESSAY_LAST_COLUMN, static_cast<unsigned>(row));
}

// Columns from+1..73 take the cell to their left; what stood at 73 is lost.
void shift_right(int from, int row) {
  for (int count = ESSAY_LAST_COLUMN; count > from; --count) {
    Cell charint = cell_at(count - 1, row);
    cell_at(count, row) = charint;
  }
}

// The extended keys the editor knows; every other one does nothing, silently.
void extended_key(Editor& e, int code) {
  switch (code) {
    case scan::HOME: e.x = ESSAY_FIRST_COLUMN; break;
    case scan::UP: --e.y; break;
    case scan::LEFT: --e.x; break;
    case scan::RIGHT: ++e.x; break;
    case scan::END: e.x = ESSAY_LAST_COLUMN; break;
    case scan::DOWN: ++e.y; break;
    case scan::INSERT: e.insert = e.insert == 1 ? 0 : 1; break;
    case scan::DELETE: shift_left(e.x, e.y); break;
    case scan::CTRL_END: e.x = ESSAY_LAST_COLUMN; e.y = ESSAY_LAST_ROW; break;
    case scan::CTRL_HOME: e.x = ESSAY_FIRST_COLUMN; e.y = ESSAY_FIRST_ROW; break;
    default: break;
  }
}

// Off the left or right edge wraps to the row above or below; off the top
// or bottom row is undone with the bell. The column stands when the row is
// pulled back.
void wrap(Editor& e) {
  if (e.x > ESSAY_LAST_COLUMN) {
    e.x = ESSAY_FIRST_COLUMN;
    ++e.y;
  } else if (e.x < ESSAY_FIRST_COLUMN) {
    e.x = ESSAY_LAST_COLUMN;
    --e.y;
  }
  if (e.y > ESSAY_LAST_ROW) {
    e.y = ESSAY_LAST_ROW;
    bell();
  } else if (e.y < ESSAY_FIRST_ROW) {
    e.y = ESSAY_FIRST_ROW;
    bell();
  }
}

}  // namespace

void ESSAY_DRAW() { PUTARRAY(essay_screen.data(), ESSAY_SCREEN_CELLS, ESSAY_SCREEN_CELL); }

int ESSAY() {
  if (plain_console()) return PLAIN_ESSAY();
  SETMODE(3);
  QUESTION_SCREEN();
  ESSAY_DRAW();
  Editor e;
  for (;;) {
    CURSOR_AT(e.x, e.y);
    int character = 0, scan_code = 0;
    try {
      character = getch();
      if (character == KEY_EXTENDED) scan_code = getch();
    } catch (const ProgramEnd&) {
      save_essay_cut_short();
      throw;
    }
    if (character == KEY_EXTENDED) {
      extended_key(e, scan_code);
    } else if (character == KEY_BACKSPACE) {
      // At the first column Backspace only moves to the end of the row
      // above: rows never merge, so nothing is removed there.
      if (e.x > ESSAY_FIRST_COLUMN) {
        --e.x;
        shift_left(e.x, e.y);
      } else {
        --e.x;
      }
    } else if (character == KEY_ENTER) {
      e.x = ESSAY_FIRST_COLUMN;
      ++e.y;
    } else if (character == KEY_CTRL_Z) {
      SAVE_ESSAY();
      FINISH_APP();
      return 0;
    } else if (character == KEY_ESC) {
      FPTR.abandon();
      return 1;
    } else if (is_text_key(character)) {
      if (e.insert == 1) shift_right(e.x, e.y);
      CHARPUT(static_cast<std::uint8_t>(character), ESSAY_TEXT_ATTRIBUTE, static_cast<unsigned>(e.x), static_cast<unsigned>(e.y));
      ++e.x;
    } else {
      bell();
    }
    wrap(e);
  }
}
