// The run's limits of time on a clock of the test's own: the console's wait
// loop played as it is (a limit reached ends the run, a warning due comes
// up, the wait's timeout is the next change), with keys at the times each
// case says, so that every warning, take-back and end is seen at its moment
// and a wait that would spin shows up as one.
#include "session/run_limits.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "terminal/limit_line.h"
#include "terminal/row_map.h"

namespace {

// Times are in milliseconds on the test's clock. The defaults let a case write {1500} for a plain
// key press that takes the program no time.
struct Key {
  std::int64_t at;
  bool pressed = true;     // false: input the terminal sent on its own
  std::int64_t busy = 0;   // what the program does with it before it awaits a key again
};

const char* name(Limit limit) { return limit == Limit::idle ? "idle" : "time"; }

// What happened, one line an event: "2000 warn idle 1" (its seconds left),
// "2500 took back", "3000 end idle".
std::vector<std::string> timeline(RunLimits limits, const std::vector<Key>& keys) {
  // Plays one case from time 0. No real time passes: `now` jumps straight to the next key, the end
  // of a busy spell or the watch's next change, whichever is first. Keys must be listed in order
  // of time, and none may fall within a busy spell, since taking it afterwards would set the clock
  // back.
  LimitWatch watch(limits, 0);
  std::vector<std::string> events;
  std::int64_t now = 0;
  std::int64_t busy_until = -1;  // none: the program awaits a key
  std::size_t next_key = 0;
  watch.key_awaited(now);
  for (int wakes = 0; wakes < 100; ++wakes) {
    // Asked before warnings and keys on each round, so at the moment a limit is reached the end
    // wins and nothing else is recorded.
    if (std::optional<Limit> limit = watch.reached(now)) {
      events.push_back(std::to_string(now) + " end " + name(*limit));
      return events;
    }
    // The warning is read only after update() has reported a change, so a warning that merely
    // stays on view adds no second event.
    if (watch.update(now))
      events.push_back(std::to_string(now) + " warn " + name(watch.warning()->limit) + " " +
                       std::to_string(watch.warning()->seconds_left));
    std::optional<std::int64_t> wake = watch.next_change(now);
    // The keys come while a key is awaited.
    bool key_first = busy_until < 0 && next_key < keys.size() && (!wake || keys[next_key].at <= *wake);
    // The program finishes before the watch has anything to do: the clock moves there and the idle
    // count may run again. If a change comes sooner, the loop falls through to it with the program
    // still busy, which is how a time limit of 5000 ends a run that is busy from 1500 to 11500.
    if (busy_until >= 0 && (!wake || busy_until <= *wake)) {
      now = std::exchange(busy_until, -1);
      watch.key_awaited(now);
      continue;
    }
    if (key_first) {
      const Key& key = keys[next_key++];
      now = key.at;
      KeyVerdict verdict = watch.key_came(now, key.pressed);
      const char* what = verdict == KeyVerdict::program ? "program" : verdict == KeyVerdict::took_back ? "took back" : "dropped";
      events.push_back(std::to_string(now) + " " + what);
      // Only a key that reached the program can keep it busy. One that took a warning back or was
      // dropped goes no further, so the wait resumes at once.
      if (verdict == KeyVerdict::program && key.busy > 0) {
        busy_until = now + key.busy;
      } else {
        // Awaiting a key again does not by itself restart the idle count. After input the terminal
        // sent at 1500, a limit of 3000 still warns at 2000 and ends at 3000.
        watch.key_awaited(now);
      }
      continue;
    }
    // Here the program is not busy, no key is left and the watch has no change ahead, so nothing
    // could ever wake the wait.
    if (!wake) {
      events.push_back("waits for a key for good");
      return events;
    }
    // The next change must lie strictly ahead. One equal to `now` would give the real wait a
    // timeout of zero, over and over.
    EXPECT_GT(*wake, now) << "a wake-up for nothing new: the wait would spin";
    now = *wake;
  }
  // The bound on rounds turns an endless wait into a failure instead of a hung test.
  ADD_FAILURE() << "over 100 wake-ups";
  return events;
}

TEST(LimitWatch, WarningsTakeBacksAndEndsAtTheirMoments) {
  struct Case {
    const char* name;
    RunLimits limits;
    std::vector<Key> keys;
    std::vector<std::string> expected;
  };
  // The limits read as idle limit, how long before its end to warn, and time limit, in
  // milliseconds, 0 for none. With {10'000, 8000, 65'000} the idle warning is due at 2000 and the
  // time warning at 5000, but idle ends first and stays on view. The key at 6000 clears both, and
  // the idle count restarts there: warned at 8000, ended at 16000.
  const Case cases[] = {
      {"no limits: nothing but the wait", {}, {}, {"waits for a key for good"}},
      {"idle: warned, then ended", {3000, 1000, 0}, {}, {"2000 warn idle 1", "3000 end idle"}},
      {"no warning asked for: ended all the same", {3000, 0, 0}, {}, {"3000 end idle"}},
      {"a key before the warning is the program's, and the count starts again",
       {3000, 1000, 0},
       {{1500}},
       {"1500 program", "3500 warn idle 1", "4500 end idle"}},
      {"a key while warned takes it back and the count starts again",
       {3000, 1000, 0},
       {{2500}},
       {"2000 warn idle 1", "2500 took back", "4500 warn idle 1", "5500 end idle"}},
      {"the terminal's own input neither stops the count nor takes a warning back",
       {3000, 1000, 0},
       {{1500, false}, {2500, false}},
       {"1500 program", "2000 warn idle 1", "2500 dropped", "3000 end idle"}},
      {"the idle limit counts only while a key is awaited",
       {3000, 1000, 0},
       {{1000, true, 5000}},
       {"1000 program", "8000 warn idle 1", "9000 end idle"}},
      {"so it does after the terminal's own input",
       {3000, 1000, 0},
       {{1000, false, 5000}},
       {"1000 program", "7000 warn idle 1", "8000 end idle"}},
      {"time: a minute's warning, taken back for good by a key, then the end",
       {0, 0, 120'000},
       {{70'000}},
       {"60000 warn time 60", "70000 took back", "120000 end time"}},
      {"a time limit under a minute is warned of at once", {0, 0, 5000}, {}, {"0 warn time 5", "5000 end time"}},
      {"the time limit runs on while the program is busy",
       {0, 0, 5000},
       {{1000}, {1500, true, 10'000}},
       {"0 warn time 5", "1000 took back", "1500 program", "5000 end time"}},
      {"of two warnings due the one that ends first stands; one key takes back both",
       {10'000, 8000, 65'000},
       {{6000}},
       {"2000 warn idle 8", "6000 took back", "8000 warn idle 8", "16000 end idle"}},
      {"a warning whose end comes sooner takes the place of one on view",
       {120'000, 115'000, 70'000},
       {},
       {"5000 warn idle 115", "10000 warn time 60", "70000 end time"}},
      {"of two that end together the time limit is told", {3000, 1000, 3000}, {}, {"0 warn time 3", "3000 end time"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole lists are compared, so an extra, missing or misplaced event fails the case as surely
    // as a wrong time.
    EXPECT_EQ(timeline(c.limits, c.keys), c.expected);
  }
}

TEST(TimeLimitSetting, AWholeNumberOfSecondsFromOneUpOrNothing) {
  struct Case {
    const char* value;
    std::int64_t ms;  // -1: refused
  };
  // The largest value, 2147483647 seconds, is 2147483647000 ms and needs 64 bits; one second more
  // is refused. Leading zeros do not mean octal: "0042" is 42 seconds. Signs, spaces, fractions
  // and units are refused rather than read in part.
  const Case cases[] = {
      {"", 0},          {"1", 1000},       {"3600", 3'600'000}, {"0042", 42'000}, {"2147483647", 2'147'483'647'000},
      {"0", -1},        {"-5", -1},        {"+5", -1},          {" 5", -1},       {"5 ", -1},
      {"1.5", -1},      {"5s", -1},        {"unlimited", -1},   {"2147483648", -1},
      {"99999999999999999999999", -1},
  };
  for (const Case& c : cases) {
    // The quotes make a leading or trailing space visible in a failure message.
    SCOPED_TRACE(std::string("'") + c.value + "'");
    if (c.ms >= 0) {
      EXPECT_EQ(time_limit_ms_from_setting(c.value), c.ms);
    } else {
      EXPECT_THROW(time_limit_ms_from_setting(c.value), std::invalid_argument);
    }
  }
  // Caught by hand because the wording matters too. The message repeats the setting, so its escape
  // byte must come out as '?': the rest, "[2J", is then plain text and does not clear the terminal
  // that prints it.
  try {
    time_limit_ms_from_setting("ten\x1b[2J");
    ADD_FAILURE();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "MORVEX_TIME_LIMIT_SECONDS must be a whole number of seconds from 1 to 2147483647, not 'ten?[2J'");
  }
}

// Every row holds text but those a case leaves blank.
TextScreen screen_with_blank_rows(const std::vector<int>& blank_rows) {
  TextScreen screen{};
  for (int index = 0; index < SCREEN_CELLS; ++index) screen.cells[index] = make_cell('x', LIGHT_GREY);
  for (int row : blank_rows)
    for (int x = 0; x < SCREEN_COLUMNS; ++x) screen.cells[cell_index(row, x)] = make_cell(' ', LIGHT_GREY);
  return screen;
}

TEST(LimitLine, TakesARowThatHidesNothingAndLeavesTheTerminalOneToLeaveOut) {
  const CellLooks looks{TerminalProfile::Glyphs::utf8};
  struct Case {
    const char* name;
    std::vector<int> blank_rows;
    int cursor_row;
    int terminal_rows;
    // The row expected to carry the line, in rows of the text memory and not of the terminal.
    int row;        // the line's
    int left_out;   // on 24 rows, the row the terminal then leaves out
  };
  // On 24 rows a blank row must remain for the terminal to drop. If row 24 is the only one, the
  // line covers text on row 23 instead, or on 22 when the cursor is on 23. If row 23 is the only
  // one, the line takes 24 and 23 is dropped. On 25 rows or more one blank row can simply be used
  // up.
  const Case cases[] = {
      {"80x25: the lowest blank row", {10, 24}, 15, 25, 24, RowMap::NONE},
      {"80x25: one blank row is enough", {23}, 15, 25, 23, RowMap::NONE},
      {"80x25: not the cursor's row", {23, 24}, 24, 25, 23, RowMap::NONE},
      {"80x25: with no blank row, the bottom row", {}, 15, 25, 24, RowMap::NONE},
      {"80x24: the lowest blank row, the next one left out", {10, 24}, 15, 24, 24, 10},
      {"80x24: a single blank row is left out, the line above it", {24}, 15, 24, 23, 24},
      {"80x24: a single blank row higher up", {23}, 15, 24, 24, 23},
      {"80x24: not the cursor's row", {24}, 23, 24, 22, 24},
      {"taller terminals as 80x25", {12, 24}, 15, 40, 24, RowMap::NONE},
      {"a size not known yet as 80x25", {23}, 15, 0, 23, RowMap::NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextScreen screen = screen_with_blank_rows(c.blank_rows);
    EXPECT_EQ(limit_line_row(screen, c.cursor_row, c.terminal_rows, looks), c.row);
    const TextScreen lined = with_limit_line(screen, "Press a key.", c.cursor_row, c.terminal_rows, looks);
    // The line may alter its own row and no other, so every other cell is compared with the
    // untouched original.
    for (int row = 0; row < SCREEN_ROWS; ++row) {
      if (row == c.row) continue;
      for (int x = 0; x < SCREEN_COLUMNS; ++x)
        ASSERT_EQ(lined.cells[cell_index(row, x)], screen.cells[cell_index(row, x)]) << "row " << row;
    }
    if (c.terminal_rows == SCREEN_ROWS - 1) {
      // The choice is made on the screen with the line already in it, as the bar may have used up
      // a row that was blank before.
      std::optional<RowMap> map = choose_row_map(lined, c.cursor_row, SCREEN_COLUMNS, c.terminal_rows, looks);
      ASSERT_TRUE(map.has_value()) << "the screen no longer fits";
      EXPECT_EQ(map->left_out(), c.left_out);
    }
  }
}

TEST(LimitLine, EveryTextFitsOneRowAndIsCentredOnItsBar) {
  const CellLooks looks{TerminalProfile::Glyphs::utf8};
  const std::string texts[] = {
      limit_warning_text({Limit::idle, 86'399}),
      limit_warning_text({Limit::time, 60}),
      limit_end_text(Limit::idle, 86'400'000),
      limit_end_text(Limit::time, 0),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // 80 columns less one on each side.
    EXPECT_LE(text.size(), 78u) << "a margin each side";
    // Row 24 is the only blank row, the cursor is elsewhere and all 25 rows are shown, so the bar
    // lands on row 24, where it is read back below.
    const TextScreen lined = with_limit_line(screen_with_blank_rows({24}), text, 10, 25, looks);
    std::string row;
    for (int x = 0; x < SCREEN_COLUMNS; ++x) {
      row.push_back(static_cast<char>(cell_character(lined.cells[cell_index(24, x)])));
      EXPECT_EQ(cell_attribute(lined.cells[cell_index(24, x)]), WHITE_ON_RED);
    }
    // Counts the blanks on either side of the text. An even remainder splits equally and an odd
    // one leaves a difference of one: 77 characters leave 3 blanks, 1 and 2. The smaller is taken
    // from the larger because these are unsigned and a negative difference would wrap.
    std::size_t left = row.find_first_not_of(' '), right = SCREEN_COLUMNS - 1 - row.find_last_not_of(' ');
    EXPECT_LE(left > right ? left - right : right - left, 1u);
    EXPECT_EQ(row.substr(left, text.size()), text);
  }
}

}  // namespace
