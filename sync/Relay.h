// trksync's hold of the port. The port is opened once for the whole run,
// with its lock, so that no other program takes it between two runs of
// trkfetch; it is set raw at the run's rate and its settings are put back at
// the end. Each trkfetch runs on a pseudo-terminal of trksync's own, which
// the relay joins to the port, byte for byte both ways, while it watches what
// the line carries (sync/LineWatch.h):
//
// - Bytes that come after a run of trkfetch ended and before the next run's
//   request has gone out are late: they belong to the exchange before, and
//   are never handed to trkfetch as an answer. What they held is reported
//   with the next run (or by Settle, after the last one).
// - A request goes out on a quiet line: the relay holds it until no record
//   line has come for the settle time, counted from the later of the last
//   record byte and the end of the run before. trkfetch itself waits 1 s
//   before it writes, so a settle time of 1 s costs nothing on a clean line.
//   The hold counts against the 4 s in which trkfetch wants its first answer
//   line: a request held longer than kHoldCap is not sent, and the run is
//   stopped (LineBusy).
// - A lost port (a hang-up, a read error) is passed on as a hang-up of
//   trkfetch's terminal, once trkfetch has read what was relayed (closing the
//   terminal's master drops what is unread).
//
// Raw mode, not the modes as found: a fresh adapter may be in canonical mode
// with echo, where the line discipline would send the tracker's own answers
// back to it, eat erase and kill characters, turn CR into LF and strip or
// swallow flow-control bytes. The relay must see each byte as the tracker
// sent it, so it takes the port raw for the run (the terminal trkfetch reads
// is raw too) and puts back what it found.
#pragma once

#include <poll.h>

#include <functional>
#include <string>
#include <vector>

#include "posix/Pty.h"
#include "serial/HeldPort.h"
#include "sync/ChildLines.h"
#include "sync/LineWatch.h"

// What the relay saw around one run of trkfetch.
struct RelayReport {
  LineNews Late;                    // from the end of the run before until this run's request (or its end)
                                    // (told to the late handler already when the request passed)
  LineNews Answer;                  // from this run's request on
  bool RequestPassed = false;       // trkfetch's request went out to the port
  bool LateRecordsStopped = false;  // late record lines came before the request: the run was stopped
  bool LineBusy = false;            // the request was held past kHoldCap: the run was stopped
  bool PortLost = false;
  std::string LostError;  // with PortLost: "hung up", or the system's reason
};

// What a late stretch held, as the late handler is told of it.
struct LateStretch {
  LineNews News;
  bool PortLost = false;  // the port was lost by its end: the line was not seen quiet to it
  // After the last run, with no record line in News: the first bytes (CR and
  // LF left out, kStrayKept at most) of the lines that do not begin with '$'
  // and were no record line: a line under way, noise, a listing request.
  std::string Stray;
};
using LateListener = std::function<void(const LateStretch& Late)>;

class PortRelay final : public RunSide {
public:
  static constexpr double kMaxSettle = 3.0;     // s, so that a held request still leaves trkfetch 1 s
  static constexpr double kHoldCap = 3.0;       // s a request may be held after trkfetch wrote it
  static constexpr std::size_t kStrayKept = 8;  // bytes of LateStretch::Stray

  enum class Opened { Held, CannotOpen, NotTerminal };

  // SettleSeconds: the quiet a request waits for, and the watch after the
  // last run (at most kMaxSettle).
  explicit PortRelay(double SettleSeconds);
  ~PortRelay() override;
  PortRelay(const PortRelay&) = delete;
  PortRelay& operator=(const PortRelay&) = delete;

  // Holds Path (serial/HeldPort.h: its lock, raw 8N1 at Rate, or at any line
  // rate when Rate is 0) and makes the pseudo-terminal for trkfetch. Nothing
  // is written to the port. CannotOpen: the open or the lock failed, or the
  // settings could not be read or set (Problem says which, for
  // serial/PortProblem.h's words); NotTerminal: Path opened but is no
  // terminal (it is closed again at once). Error: one line for the other
  // failures.
  Opened Hold(const std::string& Path, int Rate, struct PortProblem* Problem, std::string* Error);

  // The port's descriptor, for a probe of its rate.
  int PortFd() const { return Port; }
  // Sets the port raw at Rate, 8N1, for the rest of the run (one settings
  // write, none when it is set already); the line is watched from here on.
  bool SetRate(int Rate, std::string* Error);
  // What trkfetch is handed as its port: the pseudo-terminal's path.
  const std::string& TerminalPath() const { return Pty.Path; }

  // Before a run: waits until no record line has come for the settle time,
  // at most Limit s (a stop signal ends the wait). False when the line did
  // not go quiet or the port was lost.
  bool WaitQuiet(double Limit);
  // What came late so far, since the end of the run before.
  LineNews LateSoFar() const;
  // Its record lines alone (no copy of the rest, for a check made often).
  uint64_t LateRecords() const { return Watch.News().Records + MissedRecords; }
  // A run of trkfetch starts: its request will be held as said above.
  // StopOnLateRecords: late record lines stop the run before its request.
  void BeginRun(bool StopOnLateRecords);
  // The run's child has ended: what the relay saw. Bytes relayed that
  // trkfetch did not read are late for the next run.
  RelayReport EndRun();
  // After the last run: watches the line until the settle time has passed
  // since that run ended (a stop signal does not cut it short: it lasts 3 s
  // at most); what came late after it goes to the late handler. A port lost
  // meanwhile ends the watch, and the handler is told so.
  void Settle();

  // Told what each late stretch held as it ends: when a run's request goes
  // out (after it has), or at the end of Settle.
  void OnLate(LateListener Handler) { LateHandler = std::move(Handler); }

  bool Lost() const { return PortLost; }
  const std::string& LostError() const { return LostText; }

  // RunSide: served while trkfetch runs.
  void AddPolls(std::vector<pollfd>& Polls) override;
  void Serve(const pollfd* Polls, std::size_t Count) override;
  int WaitMs() override;
  bool StopRun() override { return LineBusy || LateStopped; }

private:
  enum class Phase { Between, Holding, Passing };

  // What the poll gave for the port: reads it, or takes it as lost.
  void ServePort(short Events, double At);
  void ReadPort(double At);
  void ReadTerminal();
  void WriteTerminal();
  void WritePort(double At);
  void PassRequestIfQuiet(double At);
  void LosePort(int Error, double At);
  void PassLossOn(double At);
  bool QuietSince(double Since, double At) const;
  // Hands over the late stretch so far and starts the next.
  LineNews TakeLate();
  // Keeps the first bytes of Data, as LateStretch::Stray says.
  void KeepStray(const char* Data, std::size_t Count);
  // Waits for the port (and a stop signal) at most Ms, then reads it.
  void Pump(int Ms);

  double Settle_;
  HeldPort Held;  // the port: its settings as found go back at the end
  int Port = -1;  // Held's descriptor
  PseudoTerminal Pty;
  LineWatch Watch;
  LineNews LateNews;  // with Passing: the late stretch before this run's request
  Phase Stage = Phase::Between;
  std::string ToTerminal, ToPort;
  double LastActivity = -1e9;  // the last byte of a line that does not begin with '$'
  double LastRunEnd = 0;       // the end of the run before (or when the line was first watched)
  double RequestCame = -1;     // when trkfetch wrote its request, while Holding
  double PortTookLast = 0;     // when the port last took a byte of what waits for it
  bool StopOnLate = false, LineBusy = false, LateStopped = false;
  bool PortLost = false, MasterClosed = false;
  double LostAt = 0;
  uint64_t MissedRecords = 0;  // record bytes relayed as a run ended and never read: late
  std::string Stray;           // LateStretch::Stray of the stretch so far
  std::string LostText;
  LateListener LateHandler;
  bool LateToTell = false;  // the request has passed: LateNews waits for the handler
};
