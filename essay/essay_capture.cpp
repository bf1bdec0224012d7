#include "essay/essay_capture.h"

#include <string>

#include "form/application_file.h"
#include "screen/text_memory.h"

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
      // Box pieces, control pictures and the upper half of the code page
      // all come out as spaces: the block is plain text.
      FPTR.put(character >= 0x20 && character <= 0x7E ? character : ' ');
    }
    FPTR.write("\n");
  }
  FPTR.close();
}
