// Test helpers for the format module: a plain-function sink that collects its
// characters, a fixture that clears it, a runner for buffer forms that checks
// nothing is written past the count they report, and one that runs a sink
// form and its buffer form side by side.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "format/format.h"

namespace {

// Everything the sink forms write in this file lands here.
std::string Captured;

void Capture(char Char)
{
  Captured.push_back(Char);
}

// What the sink forms have written since the last call.
std::string TakeSink()
{
  std::string Text;
  Text.swap(Captured);
  return Text;
}

// Every test of a sink form starts with nothing captured.
class FormatTest : public ::testing::Test {
protected:
  void SetUp() override { Captured.clear(); }
};

constexpr char kGuard = '#';

// Runs a buffer form, `Form(char*)` returning its count, on a buffer filled
// with a guard byte; fails the test if a byte past the count was touched, so
// a stray NUL or an overrun shows. Returns the characters counted.
template <typename BufferForm>
std::string FromBuffer(BufferForm&& Form)
{
  char Buffer[600];
  std::memset(Buffer, kGuard, sizeof Buffer);
  const std::size_t Count = Form(Buffer);
  for (std::size_t Index = Count; Index < sizeof Buffer; ++Index) {
    if (Buffer[Index] != kGuard) {
      ADD_FAILURE() << "byte " << Index << " written past the count " << Count;
      break;
    }
  }
  return std::string(Buffer, Count);
}

// Runs a sink form, `ToSink()`, and the buffer form of the same output,
// `ToBuffer(char*)`; expects the same characters of both and returns them.
template <typename SinkForm, typename BufferForm>
std::string SinkAndBuffer(SinkForm&& ToSink, BufferForm&& ToBuffer)
{
  ToSink();
  const std::string Text = TakeSink();
  EXPECT_EQ(Text, FromBuffer(ToBuffer)) << "buffer form";
  return Text;
}

}  // namespace
