#include "fix/Picture.h"

#include "sync/AtomicFile.h"

Picture::Picture(const std::string& ThePath) : Path(ThePath) {}

Picture::~Picture() = default;

bool Picture::Begin(std::string* Error)
{
  if (!Wanted()) return true;
  const std::size_t Slash = Path.rfind('/');
  const std::string Dir = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
  const std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  File = std::make_unique<AtomicFile>(Dir, Name);
  if (File->Create()) return true;
  if (Error != nullptr) *Error = File->Failure();
  return false;
}

bool Picture::Write(std::string* Error)
{
  if (!Wanted()) return true;
  if (!File && !Begin(Error)) return false;
  File->Append(Session.Svg());
  if (File->Commit()) return true;
  if (Error != nullptr) *Error = File->Failure();
  return false;
}
