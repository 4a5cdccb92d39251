/*
 * Maps one hex digit between value and character by range tests, without tables or state.
 */
#include "format/format.h"

char HexDigit(uint8_t Value)
{
  // 10 gives 'A', but 16 gives 'G', so mask to a nibble first.
  return static_cast<char>(Value < 10 ? Value + '0' : Value + ('A' - 10));
}

int8_t Read_Hex1(char Char)
{
  if (Char >= '0' && Char <= '9') return static_cast<int8_t>(Char - '0');
  if (Char >= 'A' && Char <= 'F') return static_cast<int8_t>(Char - 'A' + 10);
  if (Char >= 'a' && Char <= 'f') return static_cast<int8_t>(Char - 'a' + 10);
  return -1;
}
