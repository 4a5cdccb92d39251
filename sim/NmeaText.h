// The fields of the NMEA sentences that trksim sends, as a receiver writes
// them: the UTC time and date of a count of seconds since the epoch, a
// position in the format module's unit (1/600000 degree) and a fixed-point
// number. Shared by the chatter (sim/Chatter.h) and the receiver
// (sim/Receiver.h).
#pragma once

#include <cstdint>
#include <string>

// The time of day with two decimals, as RMC, GGA, GLL and ZDA carry it:
//   1597647632 (2020-08-17 07:00:32 UTC)  ->  "070032.00"
std::string NmeaTime(int64_t UtcSeconds);

// RMC's date, ddmmyy:  1597647632  ->  "170820"
std::string NmeaDate(int64_t UtcSeconds);

// ZDA's day, month and four-digit year fields:  1597647632  ->  "17,08,2020"
std::string ZdaDate(int64_t UtcSeconds);

// Latitude and longitude with their hemispheres, four fields:
//   28870380, 6910020  ->  "4807.0380,N,01131.0020,E"
std::string NmeaPosition(int32_t Latitude, int32_t Longitude);

// `Value` with at least `MinDigits` digits, `DecPoint` of them after a '.'
// (Format_UnsDec):  5454, 2, 1  ->  "545.4"     7, 2, 0  ->  "07"
std::string DecimalField(uint32_t Value, uint8_t MinDigits, uint8_t DecPoint);
