// One check of a received line as an NMEA 0183 sentence, at the strictness
// its reader chooses, with the sentence's address:
//
//   std::string Address;
//   switch (CheckNmeaSentence(Line.Text(), Line.Length(), NmeaStrictness::Lenient, &Address)) ...
//
// Strict is the downloader's and the monitor's rule, GPS_Position::IndexNMEA
// itself. Lenient is the rule for a talker not known beforehand (the rate
// probe): it also takes AIS sentences ('!') and checksum digits in lower
// case, but wants the digits to end the line.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "format/format.h"
#include "nmea/Checksum.h"
#include "nmea/GPS_Position.h"

enum class NmeaStrictness {
  // As GPS_Position::IndexNMEA: '$', an address of 0 to 6 characters and its
  // comma by position 7, data bytes 0x20-0x7F up to the first '*', then the
  // checksum's two digits in upper case; what follows them is not looked at,
  // and nothing past position 127 is.
  //   $GPXYZ,A,BC,*20   $,*2C   $GPXYZ,A,BC,*20 and more
  Strict,
  // '$' or '!', an address of letters and digits (the data fields may be
  // missing), anything up to the '*' that stands 3 characters before the
  // line's end, then two hex digits in either case: the line ends with them.
  //   $GPXYZ,A,BC,*20   !AIVDM,1,1,,A,15M67F,0*28   $GPXYZ,A,BC,J*6a   $GPTXT*4F
  Lenient,
};

enum class NmeaCheck {
  Good,           // the checksum is right, its digits as Strict wants them
  GoodLowerCase,  // Lenient only: the checksum is right, written with a lower-case digit
  BadChecksum,    // the frame is right, the two characters after '*' are not its checksum
  NotASentence,   // no frame of the strictness asked for
};

// Whether the checksum was right, in whichever case it was written.
inline bool IsGoodSentence(NmeaCheck Check)
{
  return Check == NmeaCheck::Good || Check == NmeaCheck::GoodLowerCase;
}

// Checks the `Length` characters at `Text`, which a NUL follows (as a
// LineAssembler gives a line; Strict reads up to the NUL, as IndexNMEA does).
// Unless the result is NotASentence, `Address` (when not null) gets the
// address field without its start character: "GPXYZ".
inline NmeaCheck CheckNmeaSentence(const char* Text, std::size_t Length, NmeaStrictness Strictness,
                                   std::string* Address = nullptr)
{
  if (Strictness == NmeaStrictness::Strict) {
    // One entry more than a sentence within position 127 has fields, so that
    // the table never decides.
    uint8_t Index[MaxPosition + 1];
    const int8_t Fields = GPS_Position::IndexNMEA(Index, Text);
    if (Fields == -1) return NmeaCheck::NotASentence;
    // Entry 0 is just past the address comma.
    if (Address != nullptr) Address->assign(Text + 1, Index[0] - 2u);
    return Fields >= 1 ? NmeaCheck::Good : NmeaCheck::BadChecksum;
  }

  // At least the start, one address character, '*' and two digits.
  if (Length < 5 || (Text[0] != '$' && Text[0] != '!')) return NmeaCheck::NotASentence;
  const std::size_t Star = Length - 3;
  if (Text[Star] != '*') return NmeaCheck::NotASentence;
  std::size_t End = 1;  // the address comma, or the '*' of a sentence without data fields
  while (End < Star && Text[End] != ',') ++End;
  if (End == 1) return NmeaCheck::NotASentence;
  for (std::size_t i = 1; i < End; ++i) {
    if (!std::isalnum(static_cast<unsigned char>(Text[i]))) return NmeaCheck::NotASentence;
  }
  if (Address != nullptr) Address->assign(Text + 1, End - 1);
  const int8_t High = Read_Hex1(Text[Star + 1]);
  const int8_t Low = Read_Hex1(Text[Star + 2]);
  if (High < 0 || Low < 0 || NmeaChecksum(Text + 1, Star - 1) != static_cast<uint8_t>(High << 4 | Low))
    return NmeaCheck::BadChecksum;
  const auto Lower = [](char Digit) { return Digit >= 'a' && Digit <= 'f'; };
  return Lower(Text[Star + 1]) || Lower(Text[Star + 2]) ? NmeaCheck::GoodLowerCase : NmeaCheck::Good;
}
