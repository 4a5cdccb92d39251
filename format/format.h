// The format module: printf-free formatting of numbers, times, coordinates,
// hex, bytes and strings, to a character sink or into a caller's buffer, and
// readers of digits, fixed-width decimals and degree-minute-second angles.
//
// Conventions shared by every routine here:
// - The output comes first: a CharSink, or the first char of a buffer.
// - Sink forms hand each character, in order, to the sink and return nothing.
// - Buffer forms write into the caller's buffer, which must have room for the
//   longest output named below, return the number of characters written as
//   an 8-bit count and never write a terminating NUL.
// - Nothing keeps state, allocates, or uses floating point.
//
// Angles come in two units, both signed 32-bit with north and east positive:
// Format_Latitude and Format_Longitude take 1/600000 degree (ten-thousandths
// of an arc-minute, 10000 to the minute), while Read_Coord, Read_LatDDMMSS
// and Read_LonDDMMSS give tenths of an arc-second (36000 to the degree).
// Nothing here converts between the two.
#pragma once

#include <cstdint>

// A character sink: a plain function that receives the output one character
// at a time.
using CharSink = void (*)(char);

// --- Unsigned decimal: at least MinDigits digits (leading zeros), DecPoint of
// them after a '.'; MinDigits 0 and DecPoint 0 write nothing for 0. ----------
//
//   123, MinDigits 5, DecPoint 0  ->  00123
//   5,   MinDigits 0, DecPoint 2  ->  .05        5, MinDigits 3 -> 0.05
//
// At most 5 / 10 / 20 digits for 16 / 32 / 64 bits; the buffer form writes at
// most 11 characters.
void Format_UnsDec(CharSink Sink, uint16_t Value, uint8_t MinDigits, uint8_t DecPoint);
void Format_UnsDec(CharSink Sink, uint32_t Value, uint8_t MinDigits, uint8_t DecPoint);
void Format_UnsDec(CharSink Sink, uint64_t Value, uint8_t MinDigits, uint8_t DecPoint);
uint8_t Format_UnsDec(char* Buffer, uint32_t Value, uint8_t MinDigits, uint8_t DecPoint);

// --- Signed decimal: '-' or, unless NoPlus, '+' (zero included), then the
// magnitude as Format_UnsDec writes it; the buffer form writes at most 12. ---
void Format_SignDec(CharSink Sink, int16_t Value, uint8_t MinDigits, uint8_t DecPoint, uint8_t NoPlus);
void Format_SignDec(CharSink Sink, int32_t Value, uint8_t MinDigits, uint8_t DecPoint, uint8_t NoPlus);
void Format_SignDec(CharSink Sink, int64_t Value, uint8_t MinDigits, uint8_t DecPoint, uint8_t NoPlus);
uint8_t Format_SignDec(char* Buffer, int32_t Value, uint8_t MinDigits, uint8_t DecPoint, uint8_t NoPlus);

// --- Time of day of a count of seconds (taken modulo 86400): "123456" (6) or
// "12:34:56" (8). -------------------------------------------------------------
void Format_HHMMSS(CharSink Sink, uint32_t Seconds);
uint8_t Format_HHMMSS(char* Buffer, uint32_t Seconds);
uint8_t Format_HHcMMcSS(char* Buffer, uint32_t Seconds);

// --- Coordinates in 1/600000 degree as NMEA ddmm.mmmm / dddmm.mmmm with the
// hemisphere letter appended: "4807.0380N", "04807.0380W"; at most 12. -------
uint8_t Format_Latitude(char* Buffer, int32_t Angle);
uint8_t Format_Longitude(char* Buffer, int32_t Angle);

// --- Hex: upper case, all leading zeros of the width (2 / 4 / 8 digits); with
// Digits, the value's lowest Digits nibbles, '0' beyond the eighth. ----------
char HexDigit(uint8_t Value);  // 0..9 -> '0'..'9', 10.. -> 'A'.. (not masked)
void Format_Hex(CharSink Sink, uint8_t Value);
void Format_Hex(CharSink Sink, uint16_t Value);
void Format_Hex(CharSink Sink, uint32_t Value);
uint8_t Format_Hex(char* Buffer, uint8_t Value);
uint8_t Format_Hex(char* Buffer, uint16_t Value);
uint8_t Format_Hex(char* Buffer, uint32_t Value);
uint8_t Format_Hex(char* Buffer, uint32_t Value, uint8_t Digits);

// --- Bytes: as hex pairs joined by ':' ("00:1A:2B"), or passed on unchanged.
void Format_MAC(CharSink Sink, uint8_t* Bytes, uint8_t Len);
void Format_Bytes(CharSink Sink, const uint8_t* Bytes, uint8_t Len);

// --- Strings: each LF goes out as CR LF; a null string writes nothing. With
// limits, at most max(MinLen, MaxLen) source bytes, then spaces up to MinLen
// (inserted CRs do not count against the limits). A buffer form stops before
// a character that would take its output past 255. ---------------------------
void Format_String(CharSink Sink, const char* String);
uint8_t Format_String(char* Buffer, const char* String);
void Format_String(CharSink Sink, const char* String, uint8_t MinLen, uint8_t MaxLen);
uint8_t Format_String(char* Buffer, const char* String, uint8_t MinLen, uint8_t MaxLen);

// --- Readers: the value, or the number of bytes an angle took, or -1 when the
// text does not fit. They stop at the first byte that does not fit, so they
// never read past a terminating NUL; what follows the part read is not looked
// at. ---------------------------------------------------------------------------
int8_t Read_Hex1(char Char);          // '0'..'9', 'A'..'F', 'a'..'f' -> 0..15
int8_t Read_Dec1(char Char);          // '0'..'9' -> 0..9
int8_t Read_Dec2(const char* Text);   // exactly 2 digits -> 0..99
int16_t Read_Dec3(const char* Text);  // exactly 3 digits -> 0..999
int16_t Read_Dec4(const char* Text);  // exactly 4 digits -> 0..9999

// Degree-minute-second angles: degrees (any number of digits, up to 127),
// the UTF-8 degree sign, two minute digits, an apostrophe, two second digits,
// optionally '.' and one digit of tenths, then '"' or two apostrophes:
//
//   12°34'56''  ->  11 bytes, 452960       12°34'56.7"  ->  12 bytes, 452967
//
// Minutes and seconds are taken at face value (no limit at 59); the degree
// value is taken modulo 65536 and the angle wraps in 32 bits. The angle is
// always written: on failure it holds the parts read before the failing byte
// (0 for a null text). Lengths of 128 and more come out negative.
int8_t Read_Coord(int32_t& Angle, const char* Text);
// The same with the hemisphere letter in front ("N12°34'56''") or behind
// ("12°34'56''S"); 'S' and 'W' negate. Text must not be null.
int8_t Read_LatDDMMSS(int32_t& Latitude, const char* Text);
int8_t Read_LonDDMMSS(int32_t& Longitude, const char* Text);
