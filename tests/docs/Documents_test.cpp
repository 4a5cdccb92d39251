// The help (-h of the built tool), the manual page and the README agree, per
// tool, on the options (short and long names) and on the exit statuses, and
// the exit statuses are those of the one table (posix/ExitStatus.h): a new
// option or status that one of them lacks fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "posix/ExitStatus.h"
#include "support/Process.h"

namespace {

using Names = std::set<std::string>;

struct ToolDocs {
  Tool Of;
  const char* Program;          // the built tool
  const char* Heading;          // its section of the README: "## " and this
  bool SynopsisHasEveryOption;  // the README's first block after the heading names every option
};

const ToolDocs kTools[] = {
    {Tool::Trkfetch, TRK_TRKFETCH, "trkfetch", true},
    {Tool::Portwatch, TRK_PORTWATCH, "portwatch", true},
    {Tool::Trksync, TRK_TRKSYNC, "trksync: fetching the logs", true},
    {Tool::Trkprobe, TRK_TRKPROBE, "Which port and rate?", true},
    {Tool::Trkfix, TRK_TRKFIX, "Does it have a fix?", true},
    // trksim's options are too many for a synopsis: its README says that
    // --help lists them.
    {Tool::Trksim, TRK_TRKSIM, "trksim", false},
};

// Statuses that stand for several things: each thing, in a few words, in the
// words every document gives the status (a list that one of them cut short
// fails here).
const struct {
  Tool Of;
  int Status, Next;  // Next: the status after it in the lists
  std::vector<std::string> Things;
} kCauses[] = {
    {Tool::Trksync, 1, 2, {"fetched", "port", "listing", "time limit", "another run", "synced", "auto"}},
    {Tool::Trkfix, 1, 2, {"no fix", "port", "NMEA"}},
};

// The signals that stop a tool, as 128 + N.
const int kStoppedBy[] = {129, 130, 131, 138, 140, 142, 143};

std::string ReadText(const std::string& Path)
{
  std::ifstream In(Path);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

std::vector<std::string> Lines(const std::string& Text)
{
  std::vector<std::string> Result;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) Result.push_back(Line);
  return Result;
}

// Every option named in Text: "-q", "--dry-run" (a value after '=' or a
// blank left out); none inside a word ("by-id", "read-only").
Names OptionsIn(const std::string& Text)
{
  static const std::regex kOption(R"((^|[^\w\-/.])(--?[A-Za-z][A-Za-z0-9\-]*))");
  Names Found;
  for (auto It = std::sregex_iterator(Text.begin(), Text.end(), kOption); It != std::sregex_iterator(); ++It)
    Found.insert((*It)[2]);
  return Found;
}

// What the help names as options: the lines that start, a little indented,
// with an option ("  -n, --dry-run ...", "      --once ...", trkfetch's
// "Options: -h ...").
Names HelpOptions(const std::string& Help)
{
  static const std::regex kLine(R"(^(?:Options:)?\s{1,10}(-[A-Za-z0-9])?(?:,\s*)?(--[a-z][a-z0-9\-]*)?)");
  Names Found;
  for (const std::string& Line : Lines(Help)) {
    std::smatch Got;
    if (!std::regex_search(Line, Got, kLine)) continue;
    for (int i = 1; i <= 2; ++i) {
      if (Got[i].matched) Found.insert(Got[i]);
    }
  }
  return Found;
}

// A manual page's line without its roff: "\-\-by\-id" is "--by-id".
std::string Unroff(std::string Line)
{
  Line = std::regex_replace(Line, std::regex(R"(\\-)"), "-");
  Line = std::regex_replace(Line, std::regex(R"(\\f[BIRP]|\\c|\\\(aq|")"), "");
  return Line;
}

// The section NAME of a manual page, its roff lines.
std::vector<std::string> ManSection(const std::string& Page, const std::string& Name)
{
  std::vector<std::string> Section;
  bool In = false;
  for (const std::string& Line : Lines(Page)) {
    if (Line.rfind(".SH", 0) == 0) {
      In = Line == ".SH " + Name || Line == ".SH \"" + Name + "\"";
      continue;
    }
    if (In) Section.push_back(Line);
  }
  return Section;
}

// The tags of a section's items: the line after each .TP or .TQ, roff gone.
std::vector<std::string> ManTags(const std::vector<std::string>& Section)
{
  std::vector<std::string> Tags;
  for (std::size_t i = 0; i + 1 < Section.size(); ++i) {
    if (Section[i] == ".TP" || Section[i] == ".TQ") Tags.push_back(Unroff(Section[i + 1]));
  }
  return Tags;
}

// The README's section of a tool: from its "## " heading to the next one.
std::string ReadmeSection(const std::string& Readme, const std::string& Heading)
{
  const std::size_t At = Readme.find("\n## " + Heading + "\n");
  if (At == std::string::npos) return "";
  const std::size_t End = Readme.find("\n## ", At + 1);
  return Readme.substr(At + 1, End == std::string::npos ? std::string::npos : End - At);
}

// The first block of code (lines indented by 4) of a section: its synopsis.
std::string Synopsis(const std::string& Section)
{
  std::string Block;
  bool Started = false;
  for (const std::string& Line : Lines(Section)) {
    const bool Code = Line.rfind("    ", 0) == 0;
    if (Code) {
      Started = true;
      Block += Line + "\n";
    } else if (Started && !Line.empty()) {
      break;
    }
  }
  return Block;
}

// The options that the first cells of a section's tables name as code
// spans: `-n`, `--once`, `--wait-fix=SECONDS`, `-qa`, `-`; what a table says
// the tool does for them.
Names TableOptions(const std::string& Section)
{
  static const std::regex kSpan(R"(`(-|--?[A-Za-z][A-Za-z0-9\-]*)(=[^`]*)?`)");
  Names Found;
  for (const std::string& Line : Lines(Section)) {
    if (Line.rfind("| ", 0) != 0) continue;
    const std::string Cell = Line.substr(0, Line.find(" |", 1));
    for (auto It = std::sregex_iterator(Cell.begin(), Cell.end(), kSpan); It != std::sregex_iterator();
         ++It) {
      // A short option with its value attached (-f5F3A2B10), or a bundle
      // (-qa): the first letter is the option.
      const std::string Option = (*It)[1];
      Found.insert(Option.size() > 2 && Option[1] != '-' ? Option.substr(0, 2) : Option);
    }
  }
  return Found;
}

// The README's list of a tool's statuses, on one line: from "Exit status:"
// (or "Exit statuses:") to the end of that sentence.
std::string ReadmeStatuses(const std::string& Section)
{
  const std::string Flat = std::regex_replace(Section, std::regex(R"(\s+)"), " ");
  std::smatch Got;
  if (!std::regex_search(Flat, Got, std::regex(R"(Exit status(es)?: (.*?)\.( [A-Z\[]|$))"))) return "";
  return Got[2];
}

// The numbers in Text, as whole words.
std::set<int> Numbers(const std::string& Text)
{
  static const std::regex kNumber(R"((^|[^\w.])(\d{1,3})(?![\w.]))");
  std::set<int> Found;
  for (auto It = std::sregex_iterator(Text.begin(), Text.end(), kNumber); It != std::sregex_iterator(); ++It)
    Found.insert(std::stoi((*It)[2]));
  return Found;
}

std::set<int> TableStatuses(Tool Of, bool* BySignal, bool* OfCommand)
{
  std::set<int> Statuses;
  for (const ExitStatusRow& Row : kExitStatuses) {
    if (Row.Of != Of) continue;
    if (Row.Status == kBySignal) {
      *BySignal = true;
    } else if (Row.Status == kOfCommand) {
      *OfCommand = true;
    } else {
      Statuses.insert(Row.Status);
    }
  }
  return Statuses;
}

std::string Help(const ToolDocs& Docs)
{
  if (Docs.Of == Tool::Portwatch) return "";  // it has none: "-h" is a device to it
  support::Process Child;
  if (!Child.Start({Docs.Program, "-h"})) return "";
  EXPECT_EQ(Child.Wait(), 0);
  return Child.Output();
}

TEST(Documents, HelpManualPageAndReadmeNameTheSameOptions)
{
  const std::string Readme = ReadText(TRK_SOURCE "/README.md");
  for (const ToolDocs& Docs : kTools) {
    SCOPED_TRACE(ToolName(Docs.Of));
    const Names InHelp = HelpOptions(Help(Docs));
    const std::string Page = ReadText(std::string(TRK_SOURCE "/man/") + ToolName(Docs.Of) + ".1");
    EXPECT_FALSE(Page.empty());
    Names InPage;
    for (const std::string& Tag : ManTags(ManSection(Page, "OPTIONS"))) {
      for (const std::string& Option : OptionsIn(Tag)) InPage.insert(Option);
    }
    EXPECT_EQ(InHelp, InPage) << "the help, then the manual page";

    const std::string Section = ReadmeSection(Readme, Docs.Heading);
    if (Section.empty()) {
      ADD_FAILURE() << "no section \"## " << Docs.Heading << "\" in the README";
      continue;
    }
    const Names InSynopsis = OptionsIn(Synopsis(Section));
    Names Wanted = InHelp;
    Wanted.erase("-h");
    Wanted.erase("--help");
    for (const std::string& Option : InSynopsis)
      EXPECT_EQ(InHelp.count(Option), 1u) << Option << " in the README";
    if (Docs.SynopsisHasEveryOption) {
      for (const std::string& Option : Wanted)
        EXPECT_EQ(InSynopsis.count(Option), 1u) << Option << " missing from the README's synopsis";
    }
    for (const std::string& Option : TableOptions(Section))
      EXPECT_EQ(InHelp.count(Option), 1u)
          << "`" << Option << "` in a table of the README is no option of the help";
  }
}

TEST(Documents, HelpManualPageAndReadmeGiveTheTablesExitStatuses)
{
  const std::string Readme = ReadText(TRK_SOURCE "/README.md");
  for (const ToolDocs& Docs : kTools) {
    SCOPED_TRACE(ToolName(Docs.Of));
    bool BySignal = false, OfCommand = false;
    const std::set<int> Table = TableStatuses(Docs.Of, &BySignal, &OfCommand);

    // The help: the table's own paragraph (trkfetch's usage text is fixed
    // and says none; portwatch has no help).
    if (Docs.Of != Tool::Trkfetch && Docs.Of != Tool::Portwatch) {
      const std::string Text = Help(Docs);
      const std::string Paragraph = ExitStatusHelp(Docs.Of);
      EXPECT_TRUE(Text.size() > Paragraph.size() &&
                  Text.compare(Text.size() - Paragraph.size(), std::string::npos, Paragraph) == 0)
          << "the help does not end with\n"
          << Paragraph;
    }

    // The manual page: an item for each status (the signals' as their
    // numbers, the command's as "status"), and none the table lacks.
    const std::string Page = ReadText(std::string(TRK_SOURCE "/man/") + ToolName(Docs.Of) + ".1");
    const std::vector<std::string> Section = ManSection(Page, "EXIT STATUS");
    std::set<int> Tagged;
    bool CommandTag = false;
    for (const std::string& Tag : ManTags(Section)) {
      for (const int Number : Numbers(Tag)) Tagged.insert(Number);
      CommandTag = CommandTag || Tag.find("status") != std::string::npos;
    }
    std::string Whole;
    for (const std::string& Line : Section) Whole += Unroff(Line) + "\n";
    const std::set<int> Mentioned = Numbers(Whole);
    std::set<int> Allowed = Table;
    if (BySignal) Allowed.insert(std::begin(kStoppedBy), std::end(kStoppedBy));
    for (const int Status : Tagged) EXPECT_EQ(Allowed.count(Status), 1u) << Status << " in the manual page";
    for (const int Status : Table)
      EXPECT_EQ(Mentioned.count(Status), 1u) << Status << " missing from the manual page";
    if (BySignal) {
      for (const int Status : kStoppedBy)
        EXPECT_EQ(Mentioned.count(Status), 1u) << Status << " missing from the manual page";
    }
    EXPECT_EQ(CommandTag, OfCommand) << "the command's status in the manual page";

    // The README: its list of statuses names each, "128 + N" for the
    // signals, and none the table lacks.
    const std::string List = ReadmeStatuses(ReadmeSection(Readme, Docs.Heading));
    if (List.empty()) {
      ADD_FAILURE() << "no \"Exit status: ...\" in the README";
      continue;
    }
    std::set<int> Listed = Numbers(List);
    if (BySignal) {
      EXPECT_NE(List.find("128 + "), std::string::npos) << List;
    }
    if (OfCommand) {
      EXPECT_NE(List.find("the command's (128 + "), std::string::npos) << List;
    }
    if (BySignal || OfCommand) Listed.erase(128);
    for (const int Status : Listed)
      EXPECT_EQ(Allowed.count(Status), 1u) << Status << " in the README: " << List;
    for (const int Status : Table)
      EXPECT_EQ(Listed.count(Status), 1u) << Status << " missing from the README: " << List;
  }
}

TEST(Documents, EachCauseOfAStatusIsInEveryDocument)
{
  const std::string Readme = ReadText(TRK_SOURCE "/README.md");
  for (const auto& Cause : kCauses) {
    SCOPED_TRACE(std::string(ToolName(Cause.Of)) + " " + std::to_string(Cause.Status));
    const ToolDocs* Docs = nullptr;
    for (const ToolDocs& Each : kTools) Docs = Each.Of == Cause.Of ? &Each : Docs;
    ASSERT_NE(Docs, nullptr);
    std::string InTable, InPage, InReadme;
    for (const ExitStatusRow& Row : kExitStatuses) {
      if (Row.Of == Cause.Of && Row.Status == Cause.Status) InTable = Row.Words;
    }
    // The manual page's item: from its tag to the next item.
    const std::vector<std::string> Section =
        ManSection(ReadText(std::string(TRK_SOURCE "/man/") + ToolName(Cause.Of) + ".1"), "EXIT STATUS");
    for (std::size_t i = 0; i + 1 < Section.size(); ++i) {
      if (Section[i] != ".TP" || Numbers(Unroff(Section[i + 1])) != std::set<int>{Cause.Status}) continue;
      for (std::size_t j = i + 2; j < Section.size() && Section[j] != ".TP"; ++j)
        InPage += Unroff(Section[j]) + " ";
    }
    // The README's: from the status to the next one in its list.
    const std::string List = ReadmeStatuses(ReadmeSection(Readme, Docs->Heading));
    std::smatch Got;
    if (std::regex_search(List, Got,
                          std::regex("(^|[;,] )" + std::to_string(Cause.Status) + " (.*?)[;,] (when )?" +
                                     std::to_string(Cause.Next) + " ")))
      InReadme = Got[2];
    for (const auto& [Where, Text] : {std::pair<const char*, std::string>{"the table", InTable},
                                      {"the manual page", InPage},
                                      {"the README", InReadme}}) {
      const std::string Flat = std::regex_replace(Text, std::regex(R"(\s+)"), " ");
      for (const std::string& Thing : Cause.Things)
        EXPECT_NE(Flat.find(Thing), std::string::npos)
            << "\"" << Thing << "\" missing from " << Where << ": " << Flat;
    }
  }
}

}  // namespace
