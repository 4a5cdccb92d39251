#include "sync/Output.h"

#include <unistd.h>

#include <cstdio>

#include "posix/Clock.h"
#include "posix/StandardStreams.h"
#include "sync/Texts.h"

void SyncOutput::EnableProgress(bool On)
{
  Line.Enable(On, STDERR_FILENO);
}

void SyncOutput::Progress(const std::string& Text, bool Force)
{
  Line.Show(Text, ClockSeconds(CLOCK_MONOTONIC), Force);
}

void SyncOutput::ClearProgress()
{
  Line.Clear();
}

void SyncOutput::Report(const std::string& Text)
{
  Line.Clear();
  if (OutputFailed) return;
  std::fputs(Text.c_str(), stdout);
  std::fputc('\n', stdout);
  if (const int Error = FlushStandardOutput()) {
    ReportOutputError("trksync", Error);
    OutputFailed = true;
  }
}

void SyncOutput::ReportFile(const char* Verb, const ListedFile& File, const std::string& Detail)
{
  std::string Text = Verb;
  Text.append(Text.size() < 8 ? 8 - Text.size() : 1, ' ');
  Text += File.Name + " " + IsoTime(File.Time);
  if (!Detail.empty()) Text += " " + Detail;
  Report(Text);
}

void SyncOutput::Complain(const std::string& Message)
{
  Line.Clear();
  std::fprintf(stderr, "trksync: %s\n", Message.c_str());
}
