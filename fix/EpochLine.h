// An epoch as trkfix writes it when standard output is not a terminal: one
// line of sixteen fields (a seventeenth for a partial epoch), or (--json)
// one JSON object. Pure.
//
// The line: the fields in this order, one space between them, "-" for a
// value the receiver did not send. The form is stable: fields to come go
// at the end.
//
//    1 TIME     UTC time of day as sent: 12:35:00.00
//    2 DATE     UTC date: 2024-03-14
//    3 FIX      3D, 2D, fix (no GSA sent: not known which) or none
//    4 QUALITY  GPS, DGPS, PPS, RTK, RTK-float, estimated, manual, simulated, precise
//    5 LAT      NMEA's form, four decimals of a minute (cut): 4807.0380N
//    6 LON      01131.0000E
//    7 LATDEG   decimal degrees at the receiver's precision, south negative: 48.117300
//    8 LONDEG   west negative: 11.516667
//    9 ALT      altitude above mean sea level, metres: 545.4
//   10 KNOTS    speed over ground, knots: 9.8
//   11 COURSE   course over ground, degrees true: 54.7
//   12 USED     satellites used
//   13 VIEW     satellites in view (each once, over every constellation)
//   14 HDOP
//   15 PDOP
//   16 VDOP
//   17 partial  only for a partial epoch (the first one read, or one that
//               lacks a sentence the receiver sends in every epoch)
//
// Fields 5 to 9 (the position and altitude) are "-" for an epoch without a
// fix: a receiver that lost its fix may go on sending its last position.
//
//   12:35:00.00 2024-03-14 3D GPS 4807.0380N 01131.0000E 48.117300 11.516667 545.4 9.8 54.7 8 10 0.9 1.8 1.5
#pragma once

#include <string>

#include "fix/Decoder.h"
#include "fix/Sky.h"

std::string EpochLine(const Epoch& E, const SkyView& Sky);

// The same as one JSON object on one line, every field present (null when
// not sent), with the satellites in view and the words:
//   {"time":"12:35:00.00","date":"2024-03-14","fix":"3D","quality":"GPS",
//    "latitude":48.117300,"longitude":11.516667,"latitude_nmea":"4807.0380N",
//    "longitude_nmea":"01131.0000E","altitude":545.4,"geoid_separation":46.9,
//    "speed_knots":9.8,"speed_kmh":18.1,"course":54.7,"used":8,"in_view":10,
//    "hdop":0.9,"pdop":1.8,"vdop":1.5,"latitude_error":2.1,"longitude_error":1.9,
//    "altitude_error":3.4,"antenna":"OK","complete":true,"sentences":["GGA","GSA","GSV","RMC","VTG"],
//    "satellites":[{"system":"GPS","prn":4,"elevation":71,"azimuth":284,"snr":44,"used":true,
//                   "signals":[{"id":1,"snr":44},{"id":6,"snr":38}]},...],
//    "words":"3D fix, 8 satellites used, HDOP 0.9"}
// The errors are GST's 1-sigma estimate in metres; the antenna is what the
// receiver last said of it (TXT): "OK", "OPEN", "SHORT" or null; complete is
// false for a partial epoch. A satellite's snr is its strongest signal's;
// signals lists each signal it was heard on (id null when the receiver
// named none). The position and altitude are null without a fix.
std::string EpochJson(const Epoch& E, const SkyView& Sky, const std::string& Words);

// Text as a JSON string, quotes included: '"' and '\' escaped, every
// control character as \u00XX (\n, \t and the like too), other bytes as
// they are (UTF-8 passes through).
std::string JsonString(const std::string& Text);
