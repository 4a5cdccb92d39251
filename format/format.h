// The format module: printf-free formatting of numbers, times, coordinates,
// hex and strings, to a character sink or into a caller's buffer, and readers
// of fixed-width numbers and degree-minute-second coordinates.
//
// Conventions shared by every routine here:
// - Sink forms hand each character, in order, to a CharSink and return nothing.
// - Buffer forms write into the caller's buffer, return the number of
//   characters written as an 8-bit count and never write a terminating NUL.
// - Nothing keeps state, allocates, or uses floating point.
// - Readers return -1 for a text that does not fit; they stop at the first
//   byte that does not fit, so they never read past a terminating NUL.
#pragma once

#include <cstdint>

// A character sink: receives the output one character at a time.
using CharSink = void (*)(char);

// --- Hex digits --------------------------------------------------------------

// 0..9 -> '0'..'9', 10.. -> 'A'.. (upper case; the argument is not masked).
char HexDigit(uint8_t Value);

// '0'..'9', 'A'..'F', 'a'..'f' -> 0..15; anything else -> -1.
int8_t Read_Hex1(char Char);
