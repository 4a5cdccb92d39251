/*
 * Builds one line of text per probe outcome from values the caller has already gathered, keeping
 * nothing between calls, so their order does not matter. The lines for a tracker and for NMEA
 * share the singular or plural wording of one helper, and the line for a port with no find sorts
 * its rates into two lists that another helper joins. Only the line for an unusable port depends
 * on more than its arguments, since its wording comes from PortProblemText, which may look at the
 * device again.
 */
#include "probe/Report.h"

#include <linux/tty.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

// "a", "a and b", "a, b and c".
std::string JoinRates(const std::vector<int>& Rates)
{
  std::string Text;
  for (std::size_t i = 0; i < Rates.size(); ++i) {
    // The last separator is chosen by index: for 4800, 9600, 38400, i = 1 gives ", " and i = 2
    // gives " and ", so "4800, 9600 and 38400".
    if (i > 0) Text += i + 1 == Rates.size() ? " and " : ", ";
    Text += std::to_string(Rates[i]);
  }
  return Text;
}

std::string Counted(int Count, const char* One, const char* Many)
{
  return std::to_string(Count) + " " + (Count == 1 ? One : Many);
}

}  // namespace

std::string TrackerLine(const std::string& Port, int Rate, int Listings)
{
  return Port + ":" + std::to_string(Rate) + "  tracker, " +
         Counted(Listings, "listing sentence with a good checksum", "listing sentences with good checksums");
}

std::string NmeaLine(const std::string& Port, int Rate, int Sentences, const std::vector<std::string>& Names)
{
  std::string Line = Port + ":" + std::to_string(Rate) + "  NMEA (not known to be the tracker), " +
                     Counted(Sentences, "sentence with a good checksum", "sentences with good checksums");
  for (std::size_t i = 0; i < Names.size(); ++i) Line += (i == 0 ? " (" : ", ") + Names[i];
  // The bracket is opened by the first name, so it is closed only when there was one.
  return Names.empty() ? Line : Line + ")";
}

std::string NothingLine(const std::string& Port, const std::vector<RateHeard>& Rates)
{
  std::vector<int> Bytes, Silent;
  bool Asked = false;
  for (const RateHeard& Heard : Rates) {
    if (Heard.HadBytes) {
      Bytes.push_back(Heard.Rate);
    } else {
      Silent.push_back(Heard.Rate);
    }
    // One unanswered request at any rate is enough to mention it for the whole port.
    Asked = Asked || Heard.Asked;
  }
  const std::string NoAnswer = Asked ? ", no answer to the listing request" : "";
  // An empty Rates also ends here, as silent. Past both tests each list has an entry, so JoinRates
  // never leaves a gap in the sentence.
  if (Bytes.empty()) return Port + "  silent at every rate" + NoAnswer;
  if (Silent.empty()) return Port + "  bytes at every rate, none of it NMEA";
  return Port + "  no NMEA at any rate: bytes at " + JoinRates(Bytes) + " bit/s, silent at " +
         JoinRates(Silent) + " bit/s" + NoAnswer;
}

std::string ProblemLine(const std::string& Port, const std::string& Path, const PortProblem& Problem)
{
  return Port + "  " + PortProblemText(Path, Problem);
}

std::string LostLine(const std::string& Port, int Rate, int Error)
{
  return Port + "  lost while listening at " + std::to_string(Rate) +
         " bit/s: " + (Error == 0 ? "it hung up" : std::strerror(Error));
}

std::string LeftOutLine(const BoardLink& Link)
{
  const std::string Start = Link.Path + "  not tried: its terminal " + Link.Terminal;
  if (Link.Use == BoardLinkUse::Console) {
    return Start +
           " is a console (to use the port, turn the serial console off: raspi-config, Interface "
           "Options, Serial Port)";
  }
  // The disciplines a board's UART is put in by a program of the system.
  const struct {
    int Discipline;
    const char* Name;
  } Known[] = {{N_SLIP, "N_SLIP"}, {N_PPP, "N_PPP"}, {N_HCI, "N_HCI, Bluetooth's"}, {N_GSM0710, "N_GSM0710"}};
  std::string Name;
  for (const auto& Entry : Known) {
    // A discipline outside the table leaves Name empty, and the line then shows the number alone.
    if (Entry.Discipline == Link.Discipline) Name = std::string(" (") + Entry.Name + ")";
  }
  return Start + " has line discipline " + std::to_string(Link.Discipline) + Name + ", not the plain one";
}

std::string NoCandidateLine(const std::string& ById, const std::string& Dev, bool WithBoardLinks)
{
  const std::string Devices =
      WithBoardLinks ? Dev + "/ttyUSB*, " + Dev + "/ttyACM*, " + Dev + "/serial0 or " + Dev + "/serial1"
                     : Dev + "/ttyUSB* or " + Dev + "/ttyACM*";
  return "no serial port found: nothing in " + ById + "/, no " + Devices + "; is the adapter plugged in?";
}
