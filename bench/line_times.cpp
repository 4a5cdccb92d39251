// Stamps lines as they arrive: each line of standard input is written to
// standard output after the time it was read, in seconds of the system clock
// with nanoseconds ("1767600000.123456789 LINE"), as trksim --sent-times
// stamps the lines it sends, so that a benchmark can take one from the
// other. A line ends at the first byte of its line end (CR or LF), as
// trksim's do; the time is taken right after the read that brought it.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main()
{
  std::string Line;
  char Buffer[65536];
  for (;;) {
    const ssize_t Got = read(STDIN_FILENO, Buffer, sizeof Buffer);
    if (Got <= 0) return 0;
    timespec Now;
    clock_gettime(CLOCK_REALTIME, &Now);
    for (ssize_t i = 0; i < Got; ++i) {
      if (Buffer[i] != '\n' && Buffer[i] != '\r') {
        Line += Buffer[i];
        continue;
      }
      if (Line.empty()) continue;
      std::printf("%lld.%09ld %s\n", static_cast<long long>(Now.tv_sec), static_cast<long>(Now.tv_nsec),
                  Line.c_str());
      Line.clear();
    }
    std::fflush(stdout);
  }
}
