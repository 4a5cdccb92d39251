// The prober: finds the rate of one port by trying the rates in turn,
// listening at each (and, with Ask, sending the tracker's listing request
// where a rate is silent), then puts back the settings the port had. It
// works on a path it opens itself (taking the port's lock, as the other
// tools do) or on a port that its caller holds open already. What it found
// is a report line (probe/Report.h), which the caller prints.
//
// The port is raw 8N1 while it is probed, so that the line discipline sends
// nothing back down the line; the rate is changed in place (a close and a
// reopen would drop DTR). Nothing is written to a port unless Ask is given.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "probe/Judge.h"
#include "probe/Options.h"
#include "serial/HeldPort.h"
#include "serial/PortArgument.h"

// What one port gave.
struct PortResult {
  std::string Line;  // the report line
  bool Found = false;
  int Rate = 0;
  bool Tracker = false;  // found by a listing that answered the request, not by NMEA heard
};

class Prober {
public:
  // Told each step, before it starts: the rate, and "listening" or "asking".
  using ProgressCall = std::function<void(int Rate, const char* Step)>;

  // AskWhenSilent: send the listing request where a rate is silent. Steps
  // may be empty.
  Prober(bool AskWhenSilent, ProgressCall Steps);

  // Opens Request's path (serial/HeldPort.h: its lock, raw 8N1), probes it
  // from its rate on (RatesToTry), puts its settings back and closes it.
  PortResult Probe(const PortArgument& Request);

  // Probes the terminal open on PortFd (adopted: serial/HeldPort.h), reported
  // as Name, from FirstRate on (0: the usual order); the settings it had are
  // put back and it stays open.
  PortResult ProbeOpen(int PortFd, const std::string& Name, int FirstRate);

private:
  // Probes Port, held at Rates[0], reported as Name; ends the hold.
  PortResult ProbeHeld(HeldPort& Port, const std::string& Name, const std::vector<int>& Rates);
  // Tries Rates on Port in turn until one finds something or the port fails.
  PortResult TryRates(HeldPort& Port, const std::string& Name, const std::vector<int>& Rates);
  // Listens at the rate just set; Lost when the port failed (LostError).
  RateVerdict Listen(RateJudge& Judge);
  // Ask on a silent rate: true when a listing sentence came; Listings
  // counts every one of the answer, which is read out and discarded.
  bool Ask(int& Listings);

  bool AskSilent;
  ProgressCall Progress;
  int Fd = -1;
  bool Lost = false;
  int LostError = 0;
};
