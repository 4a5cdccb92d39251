// The decoder's values as text, in the one form that trkfix's panel, its
// line form and its JSON objects share. Every number is written as the
// receiver sent it (its own number of decimals) through the format module;
// a value that was not sent gives "" (the callers write "-", null or
// nothing).
#pragma once

#include <string>

#include "fix/Decoder.h"

// "545.4", "-33.9", "0.025", "8": Value / 10^Digits with Digits decimals
// and a leading "0" before the point. Canonical: no '+', no leading zero
// before a digit, so that "054.7" comes out "54.7" (a JSON number too).
std::string DecimalText(const Decimal& Number);

// "12:35:00" with the decimals as sent: "12:35:00.00".
std::string TimeText(const UtcTime& Time);
// "2024-03-14".
std::string DateText(const UtcDate& Date);

// NMEA's own form in four decimals of a minute, further decimals cut (not
// rounded), as Format_Latitude and Format_Longitude write it:
// "4807.0380N", "01131.0000E".
std::string LatitudeText(const Coordinate& Latitude);
std::string LongitudeText(const Coordinate& Longitude);
// Decimal degrees at the receiver's own precision (two decimals more than it
// sent in minutes), south and west negative: "48.117300", "-11.516667".
std::string DegreesText(const Coordinate& Angle);

// The kind of fix of an epoch: "3D", "2D", "fix" (a fix of which the
// receiver sent no GSA, so not whether 2D or 3D) or "none".
const char* FixName(const Epoch& E);
// Its quality, from GGA's fix quality or else the mode letter of RMC, GNS,
// GLL or VTG: "GPS", "DGPS", "PPS", "RTK", "RTK-float", "estimated",
// "manual", "simulated", "precise"; "" when none was sent or the fix is
// invalid.
const char* QualityName(const Epoch& E);

// The satellites used: Epoch::UsedTotal (the GSA lists' union, else GGA's
// or GNS's count); -1 when neither was sent.
int SatellitesUsed(const Epoch& E);
