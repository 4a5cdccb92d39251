#include "fix/Picture.h"

#include "sync/AtomicFile.h"

bool Picture::Write(std::string* Error)
{
  if (!Wanted()) return true;
  const std::string Text = Session.Svg();
  const std::size_t Slash = Path.rfind('/');
  const std::string Dir = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
  const std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  AtomicFile File(Dir, Name);
  if (File.Create()) File.Append(Text);
  if (File.Commit()) return true;
  if (Error != nullptr) *Error = File.Failure();
  return false;
}
