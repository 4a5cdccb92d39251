// The command-line convention of the tools but trkfetch and portwatch (whose
// command lines are their own): getopt_long from the C library, with
// - '+' leading the short options: the options end at the first operand, so
//   that a command after trksim's options keeps its own;
// - opterr = 0 and ':': a mistake is worded here, once, and the tool prints
//   it (UsageErrorText) and exits with status 2;
// - long names given in full: an abbreviation (--sub for --subfolder) is
//   refused, since a later option could make it ambiguous and break the
//   script that used it.
// Bundled short options (-qa), --opt=value, --opt value and "--" work as in
// the other tools of the system.
#pragma once

#include <getopt.h>

#include <functional>
#include <string>
#include <vector>

// Reads one command line's options, one at a time, as getopt_long does. Each
// long option's val must be its short letter, or a number from 256 up for one
// that has no letter, and its flag null. getopt keeps its state in globals:
// one reader at a time, and each new one starts getopt afresh (optind = 0),
// so that a parser can be run again, as the unit tests do.
class OptionReader {
public:
  // Args: the arguments after the program's name. ShortOptions: in getopt's
  // form ("naqh", "c:"), without '+' or ':' in front. LongOptions: a table
  // ended by an entry of zeros.
  OptionReader(const std::vector<std::string>& Args, const char* ShortOptions, const option* LongOptions);
  OptionReader(const OptionReader&) = delete;
  OptionReader& operator=(const OptionReader&) = delete;

  enum class Read {
    Option,   // *Option is its letter or val, *Value its value ("" for none)
    End,      // no more options: Operands() has what follows
    Mistake,  // *Error says which option is wrong and how
  };
  Read Next(int* Option, std::string* Value, std::string* Error);

  // The arguments after the options (after the "--" that ended them), once
  // Next has given End.
  std::vector<std::string> Operands() const;

private:
  // The name of Long's option that Text ("--name" or "--name=value") gives
  // in full, or null.
  const option* Named(const std::string& Text) const;

  std::vector<std::string> Words;  // "" (the program's name), then Args
  std::vector<char*> Argv;
  std::string Short;
  const option* Long;
  int OperandsAt = 0;
};

// How the reading of a command line ended.
enum class CommandLineRead {
  Run,      // every option taken: the tool runs
  Help,     // -h or --help: the tool prints its help, whatever follows
  Mistake,  // Error says what is wrong, in one line
};

// Takes one option, its letter or val and its value ("" for none); false,
// with Error, for one that cannot be used.
using OptionTaker = std::function<bool(int Option, const std::string& Value, std::string* Error)>;

// The one option loop of the tools: reads Args as OptionReader does, gives
// each option but 'h' (-h, --help) to Take, and stops at the first 'h'
// (Help) or mistake. On Run, Operands (when given) gets what follows the
// options.
CommandLineRead ReadOptions(const std::vector<std::string>& Args, const char* ShortOptions,
                            const option* LongOptions, const OptionTaker& Take,
                            std::vector<std::string>* Operands, std::string* Error);

// Reads an option's value as seconds: digits, and a fraction after a point
// ("6", "6.5"), within (0, Max]. False, with Error ("'6x' is not a number of
// seconds above 0 and up to 3600 (e.g. 6 or 6.5)"), for anything else: a
// sign, an exponent, blanks, "inf".
bool ReadSeconds(const std::string& Text, long Max, double& Value, std::string* Error);

// What a tool prints on standard error for a usage error:
// "TOOL: ERROR\nTry 'TOOL --help'.\n".
std::string UsageErrorText(const std::string& Tool, const std::string& Error);
