#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzz corpus (tests/fuzz/corpus/<target>/seed-*).

The fuzzers add what they find beside them; these are the starting points
that reach every screen: whole applications for each role and branch, in
key-script form and as terminal bytes, and the hostile input of the terminal.
"""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
E0 = b"\xe0"
RIGHT, LEFT, UP, DOWN = E0 + b"\x4d", E0 + b"\x4b", E0 + b"\x48", E0 + b"\x50"
HOSTILE = [b"\x1b[31m", b"\x1b]0;title\x07", b"\x1b]52;c;aGk=\x1b\\", b"\x1bP1$qm\x1b\\", b"\x9b2J",
           b"\xc2\x9b" + b"2J", b"\x07", b"\x7f", b"\xff\xfe\xc0\xaf\xed\xa0\x80", b"\x1b[200~x\x1b[201~"]


def role_typed_answers():
    """How many typed questions each role asks, from the questionnaires' fixture."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "fixtures", "questionnaires.txt")
    counts, role = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("[") and line.strip() != "[common]":
                role = len(counts) + 1
                counts[role] = 0
            elif role and line.split("|")[0].strip() == "typed":
                counts[role] += 1
    return counts


ROLE_ANSWERS = role_typed_answers()


def application(role, right, yes=b"y", essay=b"Hello.\r", end=b"\x1a ", line=lambda i: b"answer %d" % i):
    keys = right * (role - 1) + b"\r" + b"ab\r"
    keys += b"".join(line(i) + b"\r" for i in range(12))
    keys += yes + b"".join(line(i) + b"\r" for i in range(4 if yes == b"y" else 0))
    keys += yes + b"".join(line(i) + b"\r" for i in range(2 if yes == b"y" else 0))
    keys += yes + b"".join(line(i) + b"\r" for i in range(1 if yes == b"y" else 0))
    if role == 5:
        keys += yes + (line(0) + b"\r" if yes == b"y" else b"")
    keys += b"".join(line(i) + b"\r" for i in range(ROLE_ANSWERS[role]))
    return keys + essay + end


def write(target, name, data):
    os.makedirs(os.path.join(HERE, target), exist_ok=True)
    with open(os.path.join(HERE, target, "seed-" + name), "wb") as f:
        f.write(data)


# The key decoder: options byte, erase character, split seed, bytes.
write("key_decoder", "keys", b"\x01\x00\x07" + b"ab\r\n\x1b[A\x1b[1;5C\x1bOP\x1b[15~\x1b[K\x1b[@\x7f\x08\x00\r\x00")
write("key_decoder", "hostile", b"\x01\x00\x2a" + b"".join(HOSTILE) + b"\x1b")
write("key_decoder", "utf8", b"\x01\x7f\x03" + "é€╔░".encode() + b"\xe2\x82" + b"x\xf4\x90\x80\x80\xc3")
write("key_decoder", "cp437-bbs", b"\x02\x08\x11" + b"\x82\x9b\xdb\x1b[V\x1b[U\x7f\x1bx\x1b\x1b")

# The line input: capacity, cursor column and row, key script.
write("line_input", "field", b"\x27\x14\x0f" + b"Ann\x08ie" + LEFT + b"\x03\x7f\x9b\xfa\r")
write("line_input", "overlong", b"\x27\x14\x0f" + b"q" * 45 + b"\x08\x08zz\r")
write("line_input", "corner", b"\x04\x4f\x18" + b"abc\x08\x08\x08\x08de\r")
write("line_input", "tiny", b"\x00\x00\x00" + b"x\x08\r")

# The whole program: key scripts (byte 0 even) and terminal bytes (odd).
write("whole_program", "artist-yes", b"\x00" + application(1, RIGHT) + b"\x1b")
write("whole_program", "courier-no-abandoned", b"\x00" + application(5, RIGHT, yes=b"n", end=b"\x1b") + b"\x1b")
write("whole_program", "site-extended-keys", b"\x00" + application(6, RIGHT, yes=DOWN, essay=b"x" + UP * 3 + b"y\r") + b"\x1b")
write("whole_program", "coder-twice", b"\x00" + application(4, RIGHT) + application(1, b"", yes=b"Y") + b"\x1b")
terminal_right = b"\x1b[C"
write("whole_program", "terminal-writer", b"\x1f" + application(3, terminal_right, essay="Grüße ░▒▓\r".encode()))
write("whole_program", "terminal-hostile",
      b"\x0b" + application(2, terminal_right, line=lambda i: HOSTILE[i % len(HOSTILE)] + b"ok",
                            essay=b"".join(HOSTILE) + b"end\r") + b"\x1b")
# A code page 437 caller's terminal (bit 5), and a terminal resized now and then (bit 6).
write("whole_program", "terminal-cp437", b"\x21" + application(6, terminal_right, essay=b"\x82t\xe9 \x9b\xdb\r") + b"\x1b")
write("whole_program", "terminal-resized", b"\x41\x28\x0c" + application(1, terminal_right) + b"\x1b")

# Byte 0 the kind (0 DOOR32.SYS, 1 DOOR.SYS, 2 DORINFOx.DEF, 3 CHAIN.TXT), the
# rest the file: each fixture of the tests, and one of hostile values.
DROP_FILES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "fixtures", "drop_files")
for kind, name in enumerate(["door32.sys", "door.sys", "dorinfo3.def", "chain.txt"]):
    with open(os.path.join(DROP_FILES, name), "rb") as f:
        text = f.read()
    write("drop_file", name.split(".")[0], bytes([kind]) + text)
    # CR LF written once more by a text-mode layer, which the fuzzer found.
    write("drop_file", name.split(".")[0] + "-cr-cr-lf", bytes([kind]) + text.replace(b"\r\n", b"\n").replace(b"\n", b"\r\r\n"))
write("drop_file", "hostile", b"\x00" + b"\r\n".join([b"2", b"0009", b"x", b"\x1b[2J" * 30, b"1", b"\x00\x7f\x9b", b"\t",
                                                      b"7", b"-99999999999999999999", b"4", b"65535"]))
