#!/usr/bin/env bash
# Writes demo.nmea: sixty seconds of traffic (12:35:00 to 12:35:59) from a
# made-up 1 Hz receiver on a vehicle heading north-east at about 10 knots,
# sent back to back by trksim, so that one loop lasts about 34 s at
# 4800 bit/s (16240 bytes, 10 bits a byte), for trying portwatch with
#
#   trksim --replay sim/samples/demo.nmea --loop --bitrate 4800 -- portwatch {}:4800
#
# Every second: GGA, GSA, RMC and VTG, with the three GSV sentences every
# fifth second, all ended by CR LF. A start-up TXT sentence comes first. Three
# faults show the monitor's other verdicts and its marks:
#   12:35:17  RMC with a wrong checksum               (verdict -2)
#   12:35:33  GGA hit by a noise byte FF mid-line     (two lines, -1 each)
#   12:35:46  VTG cut short, then a stray NUL         (-1, then the mark <00>)
#
#   sim/samples/make_demo.sh > sim/samples/demo.nmea
set -euo pipefail
export LC_ALL=C

# Prints "$Body*HH", HH being the XOR of Body's bytes.
checksummed() {
  local Body=$1 Sum=0 Byte i
  for ((i = 0; i < ${#Body}; i++)); do
    printf -v Byte '%d' "'${Body:i:1}"
    Sum=$((Sum ^ Byte))
  done
  printf '$%s*%02X' "$Body" "$Sum"
}

# The same, ended by CR LF.
sentence() { printf '%s\r\n' "$(checksummed "$1")"; }

# Angles in ten-thousandths of a minute; ddmm.mmmm (lat) or dddmm.mmmm (lon).
angle() {
  local Width=$1 Value=$2
  printf "%0${Width}d%02d.%04d" $((Value / 600000)) $((Value / 10000 % 60)) $((Value % 10000))
}

sentence "GPTXT,01,01,02,DEMO RECEIVER FW 1.0"
Lat=$((48 * 600000 + 70380))   # 48 07.0380 N
Lon=$((11 * 600000 + 310000))  # 011 31.0000 E
for ((s = 0; s < 60; s++)); do
  Time=$(printf '1235%02d.00' "$s")
  Knots=$((98 + s * 7 % 5))  # tenths of a knot
  Kmh=$((Knots * 1852 / 1000))
  Speed=$(printf '%d.%d' $((Knots / 10)) $((Knots % 10)))
  Kph=$(printf '%d.%d' $((Kmh / 10)) $((Kmh % 10)))
  Course="054.7"
  Alt=$(printf '545.%d' $((4 + s % 3)))
  LatText=$(angle 2 "$Lat")
  LonText=$(angle 3 "$Lon")

  Gga=$(checksummed "GPGGA,$Time,$LatText,N,$LonText,E,1,08,0.9,$Alt,M,46.9,M,,")
  if ((s == 33)); then
    printf '%s\xFF%s\r\n' "${Gga:0:30}" "${Gga:31}"
  else
    printf '%s\r\n' "$Gga"
  fi
  sentence "GPGSA,A,3,04,05,09,12,17,24,25,29,,,,,1.8,0.9,1.5"
  if ((s % 5 == 0)); then
    sentence "GPGSV,3,1,10,04,71,284,44,05,23,061,38,09,48,219,42,12,15,320,33"
    sentence "GPGSV,3,2,10,17,38,148,40,24,11,036,31,25,62,095,45,29,29,257,39"
    sentence "GPGSV,3,3,10,31,05,178,,32,02,342,"
  fi
  Rmc=$(checksummed "GPRMC,$Time,A,$LatText,N,$LonText,E,$Speed,$Course,140324,,,A")
  if ((s == 17)); then
    printf '%s%02X\r\n' "${Rmc:0:${#Rmc}-2}" $((0x${Rmc: -2} ^ 0x5A))
  else
    printf '%s\r\n' "$Rmc"
  fi
  if ((s == 46)); then
    printf "\$GPVTG,%s,T,,M,%s\r\n\0" "$Course" "$Speed"
  else
    sentence "GPVTG,$Course,T,,M,$Speed,N,$Kph,K,A"
  fi

  # About 10 knots on 054.7: 0.0016' of latitude and 0.0034' of longitude a second.
  Lat=$((Lat + 16))
  Lon=$((Lon + 34))
done
