#!/usr/bin/env bash
# Writes coldstart.nmea: ten seconds (12:00:00 to 12:00:09) of a made-up 1 Hz
# GPS receiver starting cold, for trying trkfix with
#
#   trksim --replay sim/samples/coldstart.nmea --bitrate 9600 -- trkfix {}:9600
#
# 12:00:00-02  no fix; the almanac's 8 satellites in view, none heard yet
# 12:00:03-05  no fix; 7 heard, 3 of them strong (30 dB-Hz or more)
# 12:00:06-09  a 3D fix on 5 satellites, HDOP 1.2, standing still
# Every second RMC, GGA, GSA and the two GSV sentences, ended by CR LF.
#
#   sim/samples/make_coldstart.sh > sim/samples/coldstart.nmea
set -euo pipefail
export LC_ALL=C

# Prints "$Body*HH" and CR LF, HH being the XOR of Body's bytes.
sentence() {
  local Body=$1 Sum=0 Byte i
  for ((i = 0; i < ${#Body}; i++)); do
    printf -v Byte '%d' "'${Body:i:1}"
    Sum=$((Sum ^ Byte))
  done
  printf '$%s*%02X\r\n' "$Body" "$Sum"
}

for ((s = 0; s < 10; s++)); do
  Time=$(printf '1200%02d.00' "$s")
  if ((s < 3)); then
    Snr=(" " " " " " " " " " " " " " " ")
  elif ((s < 6)); then
    Snr=(44 38 31 22 20 15 12 " ")
  else
    Snr=(44 38 41 35 33 15 12 " ")
  fi
  Snr=("${Snr[@]// /}")
  if ((s < 6)); then
    sentence "GPRMC,$Time,V,,,,,,,140324,,,N"
    sentence "GPGGA,$Time,,,,,0,00,99.99,,,,,,"
    sentence "GPGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99"
  else
    sentence "GPRMC,$Time,A,4807.0380,N,01131.0000,E,0.0,,140324,,,A"
    sentence "GPGGA,$Time,4807.0380,N,01131.0000,E,1,05,1.2,545.4,M,46.9,M,,"
    sentence "GPGSA,A,3,04,05,09,12,17,,,,,,,,2.1,1.2,1.7"
  fi
  sentence "GPGSV,2,1,08,04,71,284,${Snr[0]},05,23,061,${Snr[1]},09,48,219,${Snr[2]},12,15,320,${Snr[3]}"
  sentence "GPGSV,2,2,08,17,38,148,${Snr[4]},24,11,036,${Snr[5]},25,62,095,${Snr[6]},29,29,257,${Snr[7]}"
done
