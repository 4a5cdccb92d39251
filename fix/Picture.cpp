/*
 * Creates an AtomicFile in the path's folder, then appends the session's SVG and commits it; with
 * an empty path both steps succeed doing nothing.
 */
#include "fix/Picture.h"

#include "posix/AtomicFile.h"

Picture::Picture(const std::string& ThePath) : Path(ThePath) {}

// Defined here because unique_ptr's deleter needs AtomicFile complete.
Picture::~Picture() = default;

bool Picture::Begin(std::string* Error)
{
  if (!Wanted()) return true;
  const std::size_t Slash = Path.rfind('/');
  // "a.svg" gives ".", "/a.svg" gives "/", "out/a.svg" gives "out".
  const std::string Dir = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
  const std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  // A hidden temporary name beside the picture, drawn anew while taken.
  File = std::make_unique<AtomicFile>(
      Dir, Name, [](const std::string& Final) { return "." + Final + ".part-" + RandomHexDigits(6); });
  return File->Create(Error);
}

bool Picture::Write(std::string* Error)
{
  if (!Wanted()) return true;
  // Without an earlier Begin, the file is made now.
  if (!File && !Begin(Error)) return false;
  return File->Append(Session.Svg(), Error) && File->Commit(Error) != Placed::No;
}
