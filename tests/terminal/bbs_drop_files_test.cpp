// Each BBS's drop files as its own writer makes them (the fixtures under
// tests/support/fixtures/drop_files/bbs, each one's source named in the
// README beside them), read through the one reader under the name and in the
// folder that BBS gives them, every fact the door takes checked.
#include <gtest/gtest.h>

#include <string>

#include "session/drop_file.h"
#include "tests/support/fixture_file.h"

namespace {

struct BbsFile {
  const char* path;  // under drop_files/bbs, as the BBS names it
  const char* line_end;
  DropFileKind kind;
  int node;
  const char* alias;
  const char* real_name;
  const char* bbs;
  int time_left_seconds;
  bool ansi;
  bool standard_io;
  int handle;
};

const BbsFile FILES[] = {
    // Synchronet, a native stdio door: comm type 0, INVALID_SOCKET as -1,
    // 45 seconds left written as tleft/60.
    {"synchronet/node3/DOOR32.SYS", "\n", DropFileKind::door32_sys, 3, "annie", "Ann Other",
     "Synchronet BBS for Linux  Version 3.20a", UNDER_A_MINUTE_SECONDS, true, true, -1},
    // The same 45 seconds where the layout has seconds too.
    {"synchronet/node3/DOOR.SYS", "\n", DropFileKind::door_sys, 3, "annie", "annie", "", 45, true, true, 0},
    // Node 10 in hex, the name in upper case as Synchronet writes it.
    {"synchronet/node10/DORINFOA.DEF", "\n", DropFileKind::dorinfo_def, 10, "", "ANNIE", "THE VELVET ABYSS", 30 * 60,
     true, true, 0},
    // 30 lines: no node.
    {"synchronet/node4/CHAIN.TXT", "\n", DropFileKind::chain_txt, 0, "ANNIE", "ANN OTHER", "The Velvet Abyss", 1800,
     true, true, 0},
    // ENiGMA: comm type 2 with -1, a stdio door all the same; 546 minutes.
    {"enigma/drop/node5/door32.sys", "\r\n", DropFileKind::door32_sys, 5, "annie", "Ann Other", "The Velvet Abyss",
     546 * 60, true, true, -1},
    {"enigma/drop/node5/DOOR.SYS", "\r\n", DropFileKind::door_sys, 5, "annie", "Ann Other", "", 15360, true, true, 0},
    // Node 11 as ENiGMA names it.
    {"enigma/drop/node11/DORINFOa.DEF", "\r\n", DropFileKind::dorinfo_def, 11, "", "annie annie", "The Velvet Abyss",
     546 * 60, true, true, 0},
    // Magicka, a socket door: its node's socket on line 2.
    {"magicka/node2/door32.sys", "\r\n", DropFileKind::door32_sys, 2, "annie", "Ann Other", "Magicka 0.13", 25 * 60,
     true, false, 7},
    // dorinfo1.def whatever the node: the name says 1.
    {"magicka/node2/dorinfo1.def", "\r\n", DropFileKind::dorinfo_def, 1, "", "Ann Other", "The Velvet Abyss", 25 * 60,
     true, true, 0},
    {"magicka/node2/door.sys", "\r\n", DropFileKind::door_sys, 2, "annie", "Ann Other", "", 1500, true, true, 0},
    // Maximus NG: the emulation as a word, task 12 in folder node0c.
    {"maximus/temp/node0c/door32.sys", "\n", DropFileKind::door32_sys, 12, "Ann Other", "Ann Other",
     "The Velvet Abyss", 45 * 60, true, false, 5},
    // 31 lines: no alias.
    {"maximus/temp/node0c/Door.Sys", "\n", DropFileKind::door_sys, 12, "", "Ann Other", "", 2712, true, true, 0},
    {"maximus/temp/node0c/Dorinfo1.Def", "\n", DropFileKind::dorinfo_def, 1, "", "ANN OTHER", "The Velvet Abyss",
     45 * 60, true, true, 0},
    // WWIV 5 writes seconds where the layout has minutes: held at the cap.
    {"wwiv/temp2/door32.sys", "\n", DropFileKind::door32_sys, 2, "ANNIE", "Ann Other", "WWIV 5.2.0",
     MAX_TIME_LEFT_SECONDS, true, true, 0},
};

TEST(BbsDropFiles, EachBbsFileIsReadFactByFact) {
  for (const BbsFile& file : FILES) {
    SCOPED_TRACE(file.path);
    const std::string name = std::string("drop_files/bbs/") + file.path;
    // As the writer makes them: every line ended, and ended its way.
    const std::string text = read_fixture(name);
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(text.ends_with(file.line_end));
    if (std::string(file.line_end) == "\n") {
      EXPECT_EQ(text.find('\r'), std::string::npos);
    }
    DropFile drop;
    ASSERT_NO_THROW(drop = read_drop_file(std::string(MORVEX_TEST_FIXTURES) + "/" + name));
    EXPECT_EQ(drop.kind, file.kind);
    EXPECT_EQ(drop.node, file.node);
    EXPECT_EQ(drop.alias, file.alias);
    EXPECT_EQ(drop.real_name, file.real_name);
    EXPECT_EQ(drop.bbs, file.bbs);
    EXPECT_EQ(drop.time_left_seconds, file.time_left_seconds);
    EXPECT_EQ(drop.under_a_minute, file.time_left_seconds == UNDER_A_MINUTE_SECONDS);
    EXPECT_EQ(drop.ansi, file.ansi);
    EXPECT_EQ(drop.standard_io, file.standard_io);
    EXPECT_EQ(drop.handle, file.handle);
  }
}

}  // namespace
