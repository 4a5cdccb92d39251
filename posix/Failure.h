// The one helper of the error convention (README, "Where things live"): a
// function that fails returns false and sets *Error, when given, to one line
// that says why.
#pragma once

#include <string>

// Sets *Error to Why when Error is given; false, for `return Fail(...)`.
inline bool Fail(std::string* Error, const std::string& Why)
{
  if (Error != nullptr) *Error = Why;
  return false;
}
