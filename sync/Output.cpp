#include "sync/Output.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "posix/Clock.h"
#include "posix/StandardStreams.h"
#include "sync/Texts.h"

void SyncOutput::EnableProgress(bool On)
{
  ProgressBar.Enable(On, STDERR_FILENO);
}

void SyncOutput::Progress(const std::string& Text, bool Force)
{
  ProgressBar.Show(Text, ClockSeconds(CLOCK_MONOTONIC), Force);
}

void SyncOutput::ClearProgress()
{
  ProgressBar.Clear();
}

void SyncOutput::Report(const std::string& Line)
{
  ProgressBar.Clear();
  if (OutputFailed) return;
  std::fputs(Line.c_str(), stdout);
  std::fputc('\n', stdout);
  if (const int Error = FlushStandardOutput()) {
    ReportOutputError("trksync", Error);
    OutputFailed = true;
  }
}

void SyncOutput::ReportFile(const char* Verb, const ListedFile& File, const std::string& Detail)
{
  std::string Line = Verb;
  Line.append(Line.size() < 8 ? 8 - Line.size() : 1, ' ');
  Line += File.Name + " " + IsoTime(File.Time);
  if (!Detail.empty()) Line += " " + Detail;
  Report(Line);
}

void SyncOutput::Complain(const std::string& Message)
{
  ProgressBar.Clear();
  for (std::size_t At = 0; At <= Message.size();) {
    const std::size_t End = std::min(Message.find('\n', At), Message.size());
    std::fprintf(stderr, "trksync: %s\n", Message.substr(At, End - At).c_str());
    At = End + 1;
  }
}
