#include "posix/CommandLine.h"

#include <cstdlib>
#include <cstring>

OptionReader::OptionReader(const std::vector<std::string>& Args, const char* ShortOptions,
                           const option* LongOptions)
    : Short(std::string("+:") + ShortOptions), Long(LongOptions)
{
  Words.emplace_back();
  Words.insert(Words.end(), Args.begin(), Args.end());
  // Argv points into the strings of Words, so it is filled only once Words is complete; changing
  // Words later would leave the pointers dangling.
  for (std::string& Word : Words) Argv.push_back(&Word[0]);
  Argv.push_back(nullptr);
  // glibc starts afresh, forgetting a bundle it was in the middle of, at 0.
  optind = 0;
  opterr = 0;
}

const option* OptionReader::Named(const std::string& Text) const
{
  // Without '=', find gives npos, and npos - 2 is still large enough to take the whole rest;
  // "--opt=5" gives count 6 - 2 - 1 + 1 = 4 at most, cut before '='.
  const std::string Name = Text.substr(2, Text.find('=') - 2);
  for (const option* Each = Long; Each->name != nullptr; ++Each) {
    if (Name == Each->name) return Each;
  }
  return nullptr;
}

OptionReader::Read OptionReader::Next(int* Option, std::string* Value, std::string* Error)
{
  const int Argc = static_cast<int>(Words.size());
  // A long option always starts a word of its own, and getopt's optind
  // points at that word before the call (0 before the first one).
  const int At = optind == 0 ? 1 : optind;
  const bool IsLong = At < Argc && Words[At].size() > 2 && Words[At].compare(0, 2, "--") == 0;
  optarg = nullptr;
  const int Got = getopt_long(Argc, Argv.data(), Short.c_str(), Long, nullptr);
  if (Got == -1) {
    // The leading '+' keeps getopt from reordering Argv, so optind is an index into Words too.
    OperandsAt = optind;
    return Read::End;
  }
  std::string Why;
  if (IsLong) {
    const std::string Given = Words[At].substr(0, Words[At].find('='));
    // Looked up before Got is judged, because getopt_long itself accepts a unique abbreviation.
    const option* Found = Named(Words[At]);
    if (Found == nullptr) {
      Why = "unknown option '" + Given + "'";  // or an abbreviation, or one that matches several
    } else if (Got == ':') {
      Why = Given + " needs a value";
    } else if (Got == '?') {
      Why = Given + " takes no value";
    }
  } else if (Got == ':') {
    Why = std::string("-") + static_cast<char>(optopt) + " needs a value";
  } else if (Got == '?') {
    Why = std::string("unknown option '-") + static_cast<char>(optopt) + "'";
  }
  if (!Why.empty()) {
    if (Error != nullptr) *Error = Why;
    return Read::Mistake;
  }
  *Option = Got;
  *Value = optarg != nullptr ? optarg : "";
  return Read::Option;
}

std::vector<std::string> OptionReader::Operands() const
{
  return std::vector<std::string>(Words.begin() + OperandsAt, Words.end());
}

CommandLineRead ReadOptions(const std::vector<std::string>& Args, const char* ShortOptions,
                            const option* LongOptions, const OptionTaker& Take,
                            std::vector<std::string>* Operands, std::string* Error)
{
  OptionReader Reader(Args, ShortOptions, LongOptions);
  int Option = 0;
  std::string Value;
  for (;;) {
    const OptionReader::Read Got = Reader.Next(&Option, &Value, Error);
    if (Got == OptionReader::Read::Mistake) return CommandLineRead::Mistake;
    if (Got == OptionReader::Read::End) break;
    if (Option == 'h') return CommandLineRead::Help;
    if (!Take(Option, Value, Error)) return CommandLineRead::Mistake;
  }
  if (Operands != nullptr) *Operands = Reader.Operands();
  return CommandLineRead::Run;
}

bool ReadSeconds(const std::string& Text, long Max, double& Value, std::string* Error)
{
  std::size_t i = 0;
  while (i < Text.size() && Text[i] >= '0' && Text[i] <= '9') ++i;
  bool Digits = i > 0;
  if (Digits && i < Text.size() && Text[i] == '.') {
    const std::size_t Point = i++;
    while (i < Text.size() && Text[i] >= '0' && Text[i] <= '9') ++i;
    // "6." leaves i at Point + 1 and is refused.
    Digits = i > Point + 1;
  }
  // Text that does not match in full becomes 0, which the range test below rejects; Value then
  // stays unchanged.
  const double Read = Digits && i == Text.size() ? std::strtod(Text.c_str(), nullptr) : 0;
  if (Read <= 0 || Read > static_cast<double>(Max)) {
    if (Error != nullptr) {
      *Error = "'" + Text + "' is not a number of seconds above 0 and up to " + std::to_string(Max) +
               " (e.g. 6 or 6.5)";
    }
    return false;
  }
  Value = Read;
  return true;
}

std::string UsageErrorText(const std::string& Tool, const std::string& Error)
{
  return Tool + ": " + Error + "\nTry '" + Tool + " --help'.\n";
}
