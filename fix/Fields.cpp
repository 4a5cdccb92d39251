/*
 * Cuts an NMEA sentence into fields and reads single fields into integers that keep the decimals
 * as sent, so no rounding enters before a caller asks for a double. The fields point into the
 * caller's line, which must outlive the split. Each reader first resets its output and fills it
 * only after the last check, so an Empty or Bad result leaves a default value that is not marked
 * valid. ReadCount has no such mark: it leaves 0.
 */
#include "fix/Fields.h"

#include "format/format.h"

namespace {

constexpr uint32_t kPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                     100000, 1000000, 10000000, 100000000, 1000000000};

bool AllDigits(const char* Text, std::size_t Length)
{
  for (std::size_t i = 0; i < Length; ++i) {
    if (Read_Dec1(Text[i]) < 0) return false;
  }
  return true;
}

// Digits after a '.', at most MaxDigits of them: their value and count.
bool ReadFraction(const char* Text, std::size_t Length, std::size_t MaxDigits, uint64_t& Value,
                  uint8_t& Digits)
{
  // The cap keeps Value within 64 bits. No digits at all is accepted, so "123519." reads as 123519
  // with 0 decimals.
  if (Length > MaxDigits) return false;
  Value = 0;
  for (std::size_t i = 0; i < Length; ++i) {
    const int8_t Digit = Read_Dec1(Text[i]);
    if (Digit < 0) return false;
    Value = Value * 10 + static_cast<uint64_t>(Digit);
  }
  Digits = static_cast<uint8_t>(Length);
  return true;
}

bool LeapYear(unsigned Year)
{
  return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
}

bool DayExists(unsigned Year, unsigned Month, unsigned Day)
{
  static const uint8_t Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12 || Day < 1) return false;
  const unsigned Last = Days[Month - 1] + (Month == 2 && LeapYear(Year) ? 1 : 0);
  return Day <= Last;
}

// ddmm.mmm or dddmm.mmm: DegreeDigits digits of degrees, two of minutes,
// then optionally '.' and up to 10 decimals.
Read ReadAngle(Field Number, Field Hemisphere, std::size_t DegreeDigits, unsigned MaxDegrees, char Plus,
               char Minus, Coordinate& Angle)
{
  Angle = Coordinate();
  // Only both fields empty count as left out; a number without a hemisphere, or the reverse, is
  // Bad.
  if (Number.Empty() && Hemisphere.Empty()) return Read::Empty;
  if (!Hemisphere.Is(Plus) && !Hemisphere.Is(Minus)) return Read::Bad;
  const std::size_t Whole = DegreeDigits + 2;
  // Degrees have a fixed width, which is how they are told from the minutes: a latitude of
  // "807.038" is refused because its first four characters include the point.
  if (Number.Length < Whole || !AllDigits(Number.Text, Whole)) return Read::Bad;
  const unsigned Degrees =
      static_cast<unsigned>(DegreeDigits == 2 ? Read_Dec2(Number.Text) : Read_Dec3(Number.Text));
  const unsigned Minutes = static_cast<unsigned>(Read_Dec2(Number.Text + DegreeDigits));
  uint64_t Fraction = 0;
  uint8_t Digits = 0;
  if (Number.Length > Whole) {
    if (Number.Text[Whole] != '.') return Read::Bad;
    if (!ReadFraction(Number.Text + Whole + 1, Number.Length - Whole - 1, 10, Fraction, Digits)) {
      return Read::Bad;
    }
  }
  if (Minutes >= 60 || Degrees > MaxDegrees) return Read::Bad;
  // The limit itself is allowed and nothing past it: for a latitude 9000.000 passes, 9000.001 does
  // not.
  if (Degrees == MaxDegrees && (Minutes != 0 || Fraction != 0)) return Read::Bad;

  uint64_t Scale = 1;
  for (uint8_t i = 0; i < Digits; ++i) Scale *= 10;
  // 4807.038 gives (48 * 60 + 7) * 1000 + 38 = 2887038. The largest magnitude, 180 degrees with 10
  // decimals, is 1.08 * 10^14 and fits in 64 bits.
  const int64_t Magnitude = static_cast<int64_t>((Degrees * 60u + Minutes) * Scale + Fraction);
  Angle.Minutes = Hemisphere.Is(Minus) ? -Magnitude : Magnitude;
  Angle.Digits = Digits;
  Angle.Valid = true;
  return Read::Good;
}

}  // namespace

bool SplitSentence(const char* Line, std::size_t Length, SplitLine& Split)
{
  // Old entries in Fields are not cleared; Count hides them from operator[].
  Split.Count = 0;
  Split.TooMany = false;
  Split.Address = Field();
  if (Length == 0 || (Line[0] != '$' && Line[0] != '!')) return false;
  std::size_t End = 1;
  while (End < Length && Line[End] != '*') ++End;

  std::size_t Start = 1;
  bool InAddress = true;
  // p runs up to End itself, because the last field has no comma after it. The p < End test comes
  // first since End may equal Length, where there is no byte to read.
  for (std::size_t p = 1; p <= End; ++p) {
    if (p < End && Line[p] != ',') continue;
    const Field Piece{Line + Start, p - Start};
    if (InAddress) {
      Split.Address = Piece;
      InAddress = false;
      // An address alone ("$GPTXT*hh") has no data field at all.
      if (p == End) break;
    } else {
      // The result is still true when there are too many fields, so callers must look at TooMany
      // themselves.
      if (Split.Count == kMaxFields) {
        Split.TooMany = true;
        break;
      }
      Split.Fields[Split.Count++] = Piece;
    }
    Start = p + 1;
  }
  return true;
}

uint32_t UtcTime::Nanoseconds() const
{
  if (Digits == 0) return 0;
  // Fraction is below 10^Digits, so the product stays below 10^9: 250 with 3 digits gives 250 *
  // 10^6 = 250000000.
  return Fraction * kPowersOfTen[9 - Digits];
}

bool UtcTime::operator==(const UtcTime& Other) const
{
  return Valid == Other.Valid && Seconds == Other.Seconds && Nanoseconds() == Other.Nanoseconds();
}

Read ReadTime(Field Text, UtcTime& Time)
{
  Time = UtcTime();
  if (Text.Empty()) return Read::Empty;
  if (Text.Length < 6 || !AllDigits(Text.Text, 6)) return Read::Bad;
  const int Hours = Read_Dec2(Text.Text);
  const int Minutes = Read_Dec2(Text.Text + 2);
  const int Seconds = Read_Dec2(Text.Text + 4);
  if (Hours > 23 || Minutes > 59 || Seconds > 60) return Read::Bad;
  uint64_t Fraction = 0;
  uint8_t Digits = 0;
  if (Text.Length > 6) {
    if (Text.Text[6] != '.') return Read::Bad;
    if (!ReadFraction(Text.Text + 7, Text.Length - 7, 9, Fraction, Digits)) return Read::Bad;
  }
  // Seconds can reach 86400: 235960 gives 23 * 3600 + 59 * 60 + 60.
  Time.Seconds = static_cast<uint32_t>(Hours * 3600 + Minutes * 60 + Seconds);
  Time.Fraction = static_cast<uint32_t>(Fraction);
  Time.Digits = Digits;
  Time.Valid = true;
  return Read::Good;
}

Read ReadDateDDMMYY(Field Text, UtcDate& Date)
{
  Date = UtcDate();
  if (Text.Empty()) return Read::Empty;
  if (Text.Length != 6 || !AllDigits(Text.Text, 6)) return Read::Bad;
  const unsigned Day = static_cast<unsigned>(Read_Dec2(Text.Text));
  const unsigned Month = static_cast<unsigned>(Read_Dec2(Text.Text + 2));
  const unsigned Yy = static_cast<unsigned>(Read_Dec2(Text.Text + 4));
  const unsigned Year = Yy >= 80 ? 1900 + Yy : 2000 + Yy;
  if (!DayExists(Year, Month, Day)) return Read::Bad;
  Date = {static_cast<uint16_t>(Year), static_cast<uint8_t>(Month), static_cast<uint8_t>(Day), true};
  return Read::Good;
}

Read ReadDateZDA(Field Day, Field Month, Field Year, UtcDate& Date)
{
  Date = UtcDate();
  if (Day.Empty() && Month.Empty() && Year.Empty()) return Read::Empty;
  // Lengths come first so that the reads stay inside the fields; digits are checked by the
  // negative results below.
  if (Day.Length != 2 || Month.Length != 2 || Year.Length != 4) return Read::Bad;
  const int D = Read_Dec2(Day.Text);
  const int M = Read_Dec2(Month.Text);
  const int Y = Read_Dec4(Year.Text);
  if (D < 0 || M < 0 || Y < 0) return Read::Bad;
  if (!DayExists(static_cast<unsigned>(Y), static_cast<unsigned>(M), static_cast<unsigned>(D))) {
    return Read::Bad;
  }
  Date = {static_cast<uint16_t>(Y), static_cast<uint8_t>(M), static_cast<uint8_t>(D), true};
  return Read::Good;
}

double Decimal::ToDouble() const
{
  double Scale = 1;
  for (uint8_t i = 0; i < Digits; ++i) Scale *= 10;
  return static_cast<double>(Value) / Scale;
}

Read ReadDecimal(Field Text, Decimal& Number)
{
  Number = Decimal();
  if (Text.Empty()) return Read::Empty;
  std::size_t p = 0;
  const bool Negative = Text.Text[0] == '-';
  if (Negative || Text.Text[0] == '+') ++p;
  uint64_t Value = 0;
  unsigned Count = 0;
  int Digits = -1;  // decimals after the point; -1 before a point
  for (; p < Text.Length; ++p) {
    const char Char = Text.Text[p];
    if (Char == '.' && Digits < 0) {
      Digits = 0;
      continue;
    }
    const int8_t Digit = Read_Dec1(Char);
    // Eighteen digits fit in int64_t, leading zeros counted too. A second '.' ends up here and is
    // refused as no digit.
    if (Digit < 0 || ++Count > 18) return Read::Bad;
    Value = Value * 10 + static_cast<uint64_t>(Digit);
    if (Digits >= 0) ++Digits;
  }
  // Catches "-" and ".", which hold no digit; "5." and ".5" pass.
  if (Count == 0) return Read::Bad;
  Number.Value = Negative ? -static_cast<int64_t>(Value) : static_cast<int64_t>(Value);
  Number.Digits = static_cast<uint8_t>(Digits < 0 ? 0 : Digits);
  Number.Valid = true;
  return Read::Good;
}

Read ReadCount(Field Text, unsigned Max, unsigned& Number)
{
  Number = 0;
  if (Text.Empty()) return Read::Empty;
  // Nine digits cannot overflow a 32-bit unsigned, so Value is exact when compared with Max.
  if (Text.Length > 9) return Read::Bad;
  unsigned Value = 0;
  for (std::size_t p = 0; p < Text.Length; ++p) {
    const int8_t Digit = Read_Dec1(Text.Text[p]);
    if (Digit < 0) return Read::Bad;
    Value = Value * 10 + static_cast<unsigned>(Digit);
  }
  if (Value > Max) return Read::Bad;
  Number = Value;
  return Read::Good;
}

int32_t Coordinate::Units() const
{
  // Minutes * 10^4 / 10^Digits, the quotient taken toward zero so that a
  // southern or western angle is cut as its magnitude is.
  if (Digits <= 4) return static_cast<int32_t>(Minutes * kPowersOfTen[4 - Digits]);
  // 4807.03809 N is held as 288703809 with 5 digits; divided by 10 it gives 28870380.
  return static_cast<int32_t>(Minutes / static_cast<int64_t>(kPowersOfTen[Digits - 4]));
}

double Coordinate::Degrees() const
{
  // Starting at 60 turns minutes into degrees in the same division: 2887038 / 60000 = 48.1173.
  double Scale = 60;
  for (uint8_t i = 0; i < Digits; ++i) Scale *= 10;
  return static_cast<double>(Minutes) / Scale;
}

Read ReadLatitude(Field Number, Field Hemisphere, Coordinate& Latitude)
{
  return ReadAngle(Number, Hemisphere, 2, 90, 'N', 'S', Latitude);
}

Read ReadLongitude(Field Number, Field Hemisphere, Coordinate& Longitude)
{
  return ReadAngle(Number, Hemisphere, 3, 180, 'E', 'W', Longitude);
}
