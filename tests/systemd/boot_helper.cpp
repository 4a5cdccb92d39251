// What boot_test.sh needs inside its container that no shell command does:
//
//   boot_helper uevent ACTION DEVPATH SUBSYSTEM [KEY=VALUE...]
//     sends the event as udev broadcasts it once it has handled a device
//     (a "libudev" message to the netlink group of udev's listeners), so that
//     systemd sees an adapter plugged in or unplugged without udev running.
//     The message is sent in the caller's network namespace only.
//   boot_helper open PATH...
//     opens each PATH for reading and writing, as trksync opens a port (no
//     controlling terminal, no wait for carrier), closes it at once, and
//     prints "PATH: opened" or "PATH: " and why not (strerror).
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// udev's hash of a subsystem or tag name in the message header, which the
// listeners' socket filters compare: MurmurHash2 with seed 0.
uint32_t MurmurHash2(const std::string& Text)
{
  constexpr uint32_t M = 0x5bd1e995;
  constexpr int R = 24;
  auto Len = static_cast<uint32_t>(Text.size());
  uint32_t H = Len;
  const auto* Data = reinterpret_cast<const unsigned char*>(Text.data());
  while (Len >= 4) {
    uint32_t K = static_cast<uint32_t>(Data[0]) | static_cast<uint32_t>(Data[1]) << 8 |
                 static_cast<uint32_t>(Data[2]) << 16 | static_cast<uint32_t>(Data[3]) << 24;
    K *= M;
    K ^= K >> R;
    K *= M;
    H *= M;
    H ^= K;
    Data += 4;
    Len -= 4;
  }
  switch (Len) {
  case 3:
    H ^= static_cast<uint32_t>(Data[2]) << 16;
    [[fallthrough]];
  case 2:
    H ^= static_cast<uint32_t>(Data[1]) << 8;
    [[fallthrough]];
  case 1:
    H ^= Data[0];
    H *= M;
    break;
  default:
    break;
  }
  H ^= H >> 13;
  H *= M;
  H ^= H >> 15;
  return H;
}

// The bits a tag sets in the header's 64-bit bloom filter.
uint64_t TagBloom(const std::string& Tag)
{
  const uint32_t Hash = MurmurHash2(Tag);
  uint64_t Bits = 0;
  for (int Shift = 0; Shift <= 18; Shift += 6) Bits |= uint64_t{1} << ((Hash >> Shift) & 63);
  return Bits;
}

// udev's header before the properties, its numbers in network byte order but
// for the sizes and offsets.
struct MonitorHeader {
  char Prefix[8];  // "libudev"
  uint32_t Magic;
  uint32_t HeaderSize;
  uint32_t PropertiesOffset;
  uint32_t PropertiesLength;
  uint32_t SubsystemHash;
  uint32_t DevtypeHash;
  uint32_t TagBloomHigh;
  uint32_t TagBloomLow;
};
constexpr uint32_t kMonitorMagic = 0xfeedcafe;
constexpr uint32_t kGroupUdev = 2;

int SendEvent(const std::vector<std::string>& Args)
{
  if (Args.size() < 3) {
    std::fputs("boot_helper uevent: ACTION DEVPATH SUBSYSTEM [KEY=VALUE...]\n", stderr);
    return 2;
  }
  static unsigned Seqnum = 0;
  std::vector<std::string> Properties = {"ACTION=" + Args[0], "DEVPATH=" + Args[1], "SUBSYSTEM=" + Args[2],
                                         "SEQNUM=" + std::to_string(getpid()) + std::to_string(++Seqnum)};
  uint64_t Bloom = 0;
  std::string DevType;
  for (std::size_t I = 3; I < Args.size(); ++I) {
    const std::string& Property = Args[I];
    Properties.push_back(Property);
    if (Property.rfind("DEVTYPE=", 0) == 0) DevType = Property.substr(8);
    if (Property.rfind("TAGS=", 0) == 0) {
      // ":tag1:tag2:"
      std::string Tags = Property.substr(5);
      std::size_t Start = 0;
      while (Start < Tags.size()) {
        const std::size_t End = Tags.find(':', Start);
        const std::string Tag =
            Tags.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
        if (!Tag.empty()) Bloom |= TagBloom(Tag);
        if (End == std::string::npos) break;
        Start = End + 1;
      }
    }
  }
  std::string Body;
  for (const std::string& Property : Properties) Body.append(Property).push_back('\0');

  MonitorHeader Header{};
  std::memcpy(Header.Prefix, "libudev", 8);
  Header.Magic = htonl(kMonitorMagic);
  Header.HeaderSize = sizeof Header;
  Header.PropertiesOffset = sizeof Header;
  Header.PropertiesLength = static_cast<uint32_t>(Body.size());
  Header.SubsystemHash = htonl(MurmurHash2(Args[2]));
  Header.DevtypeHash = DevType.empty() ? 0 : htonl(MurmurHash2(DevType));
  Header.TagBloomHigh = htonl(static_cast<uint32_t>(Bloom >> 32));
  Header.TagBloomLow = htonl(static_cast<uint32_t>(Bloom & 0xffffffff));

  const int Socket = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
  if (Socket < 0) {
    std::fprintf(stderr, "boot_helper uevent: netlink socket: %s\n", std::strerror(errno));
    return 1;
  }
  sockaddr_nl To{};
  To.nl_family = AF_NETLINK;
  To.nl_groups = kGroupUdev;
  iovec Parts[2] = {{&Header, sizeof Header}, {Body.data(), Body.size()}};
  msghdr Message{};
  Message.msg_name = &To;
  Message.msg_namelen = sizeof To;
  Message.msg_iov = Parts;
  Message.msg_iovlen = 2;
  const bool Sent = sendmsg(Socket, &Message, 0) >= 0;
  const int Why = errno;
  close(Socket);
  if (!Sent) {
    std::fprintf(stderr, "boot_helper uevent: send: %s\n", std::strerror(Why));
    return 1;
  }
  return 0;
}

int OpenEach(const std::vector<std::string>& Paths)
{
  for (const std::string& Path : Paths) {
    const int Fd = open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (Fd >= 0) {
      close(Fd);
      std::printf("%s: opened\n", Path.c_str());
    } else {
      std::printf("%s: %s\n", Path.c_str(), std::strerror(errno));
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
  const std::vector<std::string> Args(argv + 1, argv + argc);
  if (!Args.empty() && Args[0] == "uevent") return SendEvent({Args.begin() + 1, Args.end()});
  if (!Args.empty() && Args[0] == "open") return OpenEach({Args.begin() + 1, Args.end()});
  std::fputs("Usage: boot_helper uevent ACTION DEVPATH SUBSYSTEM [KEY=VALUE...] | open PATH...\n", stderr);
  return 2;
}
