/*
 * Words each file's outcome as one line and sends it through Report, where a failed output is
 * handled; complaints go to Printer separately.
 */
#include "sync/Output.h"

#include <algorithm>
#include <cerrno>

#include "posix/StandardStreams.h"
#include "sync/Texts.h"

void SyncOutput::Report(const std::string& Line)
{
  Printer.ClearProgress();
  if (Printer.Failed()) return;
  // The printer says every failure but a reader gone, which trksync says too.
  if (!Printer.Line(Line) && Printer.OutputError() == EPIPE) ReportOutputError("trksync", EPIPE);
}

void SyncOutput::ReportFile(const char* Verb, const ListedFile& File, const std::string& Detail)
{
  std::string Line = Verb;
  // "saved" gets 3 spaces; a verb of 8 or more characters still gets one.
  Line.append(Line.size() < 8 ? 8 - Line.size() : 1, ' ');
  Line += File.Name + " " + IsoTime(File.Time);
  if (!Detail.empty()) Line += " " + Detail;
  Report(Line);
}

void SyncOutput::Complain(const std::string& Message)
{
  // An empty Message still makes one call, and "a\n" two, the second empty.
  for (std::size_t At = 0; At <= Message.size();) {
    const std::size_t End = std::min(Message.find('\n', At), Message.size());
    Printer.Complain(Message.substr(At, End - At));
    At = End + 1;
  }
}
