#include "essay/plain_essay.h"

#include <string>
#include <string_view>

#include "essay/closing_screens.h"
#include "essay/essay_capture.h"
#include "essay/essay_editor.h"
#include "essay/essay_screen.h"
#include "form/application_file.h"
#include "form/question_screen.h"
#include "screen/console.h"
#include "screen/text_memory.h"

namespace {

constexpr int LINE_WIDTH = ESSAY_LAST_COLUMN - ESSAY_FIRST_COLUMN + 1;

// The line goes where the full-screen editor would have typed it: from the
// box's first column of its row, in the essay's colour.
void put_row(int row, const char* line) {
  for (int k = 0; line[k] != '\0'; ++k)
    CHARPUT(static_cast<std::uint8_t>(line[k]), ESSAY_TEXT_ATTRIBUTE, static_cast<unsigned>(ESSAY_FIRST_COLUMN + k),
            static_cast<unsigned>(row));
}

}  // namespace

int PLAIN_ESSAY() {
  // The text memory holds the essay screen as the full-screen editor draws
  // it, never shown: the lines are kept in its box, and SAVE_ESSAY reads
  // them back from there, so that the file is that run's byte for byte.
  SETMODE(3);
  QUESTION_SCREEN();
  ESSAY_DRAW();
  write_plain_line();
  write_plain_line("Now, tell us why you want to join Morvex, and why we should accept you.");
  write_plain_line("Write up to 9 lines of up to 67 characters each.");
  write_plain_line("End with an empty line, a line of a single dot, or Ctrl-Z. Esc gives the application up.");
  for (int row = ESSAY_FIRST_ROW; row <= ESSAY_LAST_ROW; ++row) {
    write_plain("Line " + std::to_string(row - ESSAY_FIRST_ROW + 1) + ": ");
    char line[LINE_WIDTH + 1];
    PlainLineEnd end = PlainLineEnd::enter;
    try {
      end = read_plain_line(line, sizeof line, PlainLine::essay);
    } catch (const ProgramEnd&) {
      put_row(row, line);
      save_essay_cut_short();
      throw;
    }
    if (end == PlainLineEnd::esc) {
      FPTR.abandon();
      write_plain_line("The application is given up.");
      return 1;
    }
    const std::string_view typed = line;
    if (end == PlainLineEnd::enter && (typed.empty() || typed == ".")) break;
    put_row(row, line);
    if (end == PlainLineEnd::ctrl_z) break;
  }
  SAVE_ESSAY();
  FINISH_APP();
  return 0;
}
