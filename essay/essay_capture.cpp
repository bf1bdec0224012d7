#include "essay/essay_capture.h"

#include <string>

#include "essay/essay_screen.h"
#include "form/application_failure.h"
#include "form/application_file.h"
#include "screen/text_memory.h"

namespace {

// Whether anything stands in the box that ESSAY_DRAW did not put there.
bool essay_typed() {
  for (int row = ESSAY_FIRST_ROW; row <= ESSAY_LAST_ROW; ++row)
    for (int column = ESSAY_FIRST_COLUMN; column <= ESSAY_LAST_COLUMN; ++column) {
      int index = cell_index(row, column);
      if (cell_character(FARPTR[index]) != cell_character(essay_screen[index - ESSAY_SCREEN_CELL])) return true;
    }
  return false;
}

}  // namespace

std::string essay_heading() {
  const std::string mark(1, static_cast<char>(SQUARE));
  return "\n\n" + std::string(34, ' ') + mark + " Essay " + mark + "\n" + std::string(33, ' ') +
         std::string(12, static_cast<char>(BOX_HORIZONTAL)) + "\n";
}

void SAVE_ESSAY() {
  FPTR.write(essay_heading());
  for (int line = CAPTURE_FIRST_ROW; line <= CAPTURE_LAST_ROW; ++line) {
    for (int count = 0; count <= CAPTURE_LAST_COLUMN; ++count) {
      CURSOR_AT(count, line);
      auto character = static_cast<std::uint8_t>(GETCHARACTER());
      // What was typed is kept as typed, accented letters and line glyphs
      // too; the box's pieces around it, and anything else that is no
      // plain ASCII, come out as spaces.
      bool typed_here = line >= ESSAY_FIRST_ROW && line <= ESSAY_LAST_ROW && count >= ESSAY_FIRST_COLUMN &&
                        count <= ESSAY_LAST_COLUMN;
      bool kept = typed_here ? is_text_key(character) : character >= 0x20 && character <= 0x7E;
      FPTR.put(kept ? character : ' ');
    }
    FPTR.write("\n");
  }
  FPTR.close();
}

void save_essay_cut_short() {
  CursorPos at = text_screen.cursor;  // the last screen stays as it was shown
  try {
    if (essay_typed()) {
      SAVE_ESSAY();
    } else {
      FPTR.close();
    }
  } catch (const ApplicationFailed&) {
  }
  text_screen.cursor = at;
}
