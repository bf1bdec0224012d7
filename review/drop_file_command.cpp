#include "review/drop_file_command.h"

#include <cstdio>

#include "review/caller_note.h"
#include "review/safe_text.h"
#include "session/drop_file.h"

namespace review {

namespace {

constexpr int EXIT_OK = 0, EXIT_UNWRITABLE = 1, EXIT_BAD_DROP_FILE = 2;

}  // namespace

int drop_file_command(const std::vector<std::string>& operands) {
  if (operands.empty() || operands.size() > 2) {
    std::fprintf(stderr, "morvex-review: dropfile takes a PATH and at most one KEY\n");
    return EXIT_BAD_DROP_FILE;
  }
  DropFile drop;
  try {
    drop = read_drop_file(operands.front());
  } catch (const DropFileError& error) {
    std::fprintf(stderr, "morvex-review: %s\n", printable_path(error.what()).c_str());
    return EXIT_BAD_DROP_FILE;
  }
  std::string text;
  if (operands.size() == 1) {
    text = caller_note_text(drop);
  } else {
    for (const NoteLine& line : caller_lines(drop))
      if (line.key == operands[1]) text = line.value + "\n";
  }
  if (text.empty()) {
    std::fprintf(stderr, "morvex-review: no drop file value %s\n", printable_path(operands[1]).c_str());
    return EXIT_BAD_DROP_FILE;
  }
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "morvex-review: cannot write the output\n");
    return EXIT_UNWRITABLE;
  }
  return EXIT_OK;
}

}  // namespace review
