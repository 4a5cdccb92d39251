/*
 * Composes byte-exact texts from smaller ones. Hex8 gives the file name, which goes into requests,
 * count lines and listings, and Sentence adds the checksum. LogFolder writes the same Stored()
 * bytes that a listing counts, so the two agree.
 */
#include "Expected.h"

#include <cstdio>

namespace e2e {

std::string Hex8(uint32_t Value)
{
  char Text[16];
  std::snprintf(Text, sizeof Text, "%08X", static_cast<unsigned>(Value));
  return Text;
}

std::string HexBytes(const std::string& Bytes)
{
  std::string Text;
  for (char c : Bytes) {
    char Digits[3];
    // The cast keeps a byte such as C2 from printing as FFFFFFC2 where char is signed.
    std::snprintf(Digits, sizeof Digits, "%02X", static_cast<unsigned char>(c));
    Text += Digits;
  }
  return Text;
}

std::string Checksum(const std::string& Body)
{
  unsigned Sum = 0;
  // XOR of bytes never exceeds FF, so two digits suffice; an empty body gives 00.
  for (char c : Body) Sum ^= static_cast<unsigned char>(c);
  char Digits[3];
  std::snprintf(Digits, sizeof Digits, "%02X", Sum);
  return Digits;
}

std::string Sentence(const std::string& Body)
{
  return "$" + Body + "*" + Checksum(Body);
}

std::string FileName(uint32_t Time)
{
  return Hex8(Time) + ".TLG";
}

std::string Request(uint32_t Time)
{
  return "$PVYRL," + FileName(Time) + "\n";
}

std::string RecordCountLine(int Count, uint32_t Time)
{
  return std::to_string(Count) + " log records for " + FileName(Time) + "\n";
}

std::string LogFile::Stored() const
{
  std::string Text;
  for (const std::string& Line : Lines) Text += Line + "\r\n";
  return Text;
}

std::string LogFile::Name() const
{
  return FileName(Time);
}

std::string LogFile::ListingSentence() const
{
  // The size includes each CR LF: lines "ab" and "c" give 7,2.
  return Sentence("PVYRL," + Name() + "," + std::to_string(Stored().size()) + "," +
                  std::to_string(Lines.size()));
}

LogFolder::LogFolder(const std::vector<LogFile>& Files)
{
  for (const LogFile& File : Files) WriteFile(Dir.File(File.Name()), File.Stored());
}

}  // namespace e2e
