// The fuzz targets as ordinary functions: libFuzzer calls them through the
// thin mains in fuzz_main.cpp, and the corpus replay test calls them
// directly, so that CI needs no fuzzing runtime. Each returns an empty
// string when the input broke nothing, else what broke.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Key decoder. Byte 0: options (bit 0 UTF-8, bit 1 BBS keys), byte 1: the
// erase character, byte 2: where to split; the rest: terminal bytes.
// Decoded whole and split anywhere, the keys must be the same, and valid;
// with time passing between the pieces, still valid.
std::string fuzz_key_decoder(std::span<const std::uint8_t> data);

// Line input. Byte 0: buffer capacity 1-64, bytes 1-2: where the cursor
// starts; the rest: a key script (0xE0 + scan code for an extended key).
// Nothing beyond the buffer, only text stored, the screen changed only where
// the echo goes.
std::string fuzz_line_input(std::span<const std::uint8_t> data);

// The whole program. Byte 0: bit 0 set, the rest is terminal bytes through
// the key decoder in chunks of (byte 0 >> 1) % 16 + 1 and every screen goes
// through the renderer (bit 5: a code page 437 terminal; bit 6: resized now
// and then); clear, the rest is a key script. No crash, no hang,
// nothing but the renderer's own sequences on the terminal, and every file
// well formed and holding the answers accepted.
std::string fuzz_whole_program(std::span<const std::uint8_t> data);

// Drop files. Byte 0 % 4: the kind (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF,
// CHAIN.TXT); the rest: the file. It is refused with DropFileError, or read
// into values in their ranges (time left 1 to 0x7fff seconds, node up to
// 65535, names of 80 bytes at most without a control byte), the same with
// LF line ends as with CR LF.
std::string fuzz_drop_file(std::span<const std::uint8_t> data);
