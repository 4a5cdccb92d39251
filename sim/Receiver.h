// The GNSS receiver of trksim --receiver: the NMEA sentences that a
// receiver sends once a second, for a scenario of what it sees of the sky,
// for the tests and demos of a tool that shows the fix.
//
// Each second is an epoch n = 0, 1, 2, ... at UTC Start + n, and its
// sentences depend on nothing but the scenario, Start and n: the same bytes
// on every run. The receiver's clock runs from epoch 0, so every sentence
// carries its time (and RMC and ZDA the date) even without a fix. In order:
//
//   RMC, GGA, GSA (one per constellation in a multi-constellation scenario),
//   the GSV set of each constellation, VTG, then GLL or ZDA where the
//   scenario sends them
//
// with the GP talker, or, in a multi-constellation scenario, GN for RMC,
// GGA, GSA and VTG, the constellation's own for GSV (GP, GL, GA), the NMEA
// 4.10 system ID ending each GSA, the signal ID ending each GSV message and
// RMC's navigational status. Every sentence is at most 80 characters
// (82 with CR LF) and has its right checksum.
//
// The scenarios (the tables in Receiver.cpp give every value):
//   cold-start  satellites are heard one after the other, their signals
//               grow; a 3D fix from epoch 8, better from epoch 12
//   no-sky      no satellite ever heard, no fix
//   indoor      7 satellites in view, 5 heard, weakly; no fix
//   moving      a 3D fix moving round a square at 19.5 knots
//   multi       GPS, GLONASS and Galileo: a 3D fix with 10 of 12 satellites
#pragma once

#include <cstdint>
#include <string>

#include "sim/Chatter.h"
#include "sim/Options.h"

struct ReceiverScenario;

// The scenario called `Name`, or nullptr.
const ReceiverScenario* FindScenario(const std::string& Name);

// "cold-start, no-sky, indoor, moving or multi", for messages.
std::string ScenarioNames();

// The sentences of epoch `Epoch` of `Scenario` started at `Start` (UTC
// seconds since the epoch: SimOptions::ReceiverStart), each ended by
// `Ending`.
std::string ReceiverSentences(const ReceiverScenario& Scenario, int64_t Start, uint32_t Epoch,
                              LineEnding Ending);

// The receiver for a Chatter: epoch n at tick n, whatever the wall clock.
TickSentences ReceiverTicks(const ReceiverScenario& Scenario, int64_t Start, LineEnding Ending);
