// The two strictnesses of the sentence check side by side on the same
// lines: where they agree, and each way they part.
#include "nmea/SentenceCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "nmea/Checksum.h"

namespace {

using C = NmeaCheck;

// What one strictness says of a line, and the address it gives.
struct Said {
  // In the table an address comes with every verdict except NotASentence, so a line with a wrong
  // sum still tells whose sentence it was.
  NmeaCheck Check;
  // An empty string is not the same as nullptr: Strict accepts ",A,BC," and must set the address
  // to "", while Lenient must not touch it.
  const char* Address;  // nullptr: left alone
};

TEST(CheckNmeaSentence, StrictAndLenientOnTheSameLines)
{
  // The 'J' is there to get a letter among the digits: 0x20 ^ 0x4A = 0x6A. The sum 20 of the
  // shorter body looks the same in either case and could not tell "6A" from "6a". If this fails,
  // the two rows on digit case below prove nothing.
  ASSERT_EQ(NmeaSentence("GPXYZ,A,BC,J"), "$GPXYZ,A,BC,J*6A");
  // The sum covers only what lies between the start character and '*', so it stays right when '$'
  // is replaced by '!'.
  const std::string Ais = "!" + NmeaSentence("AIVDM,1,1,,A,15M67F,0").substr(1);
  const struct {
    const char* Name;
    // Owns its text, since many rows are built from the temporary that NmeaSentence returns.
    std::string Line;
    Said Strict, Lenient;
  } Cases[] = {
      {"right", "$GPXYZ,A,BC,*20", {C::Good, "GPXYZ"}, {C::Good, "GPXYZ"}},
      {"a listing", NmeaSentence("PVYRL,5F3A2B10.TLG,1429,24"), {C::Good, "PVYRL"}, {C::Good, "PVYRL"}},
      {"upper case digit", "$GPXYZ,A,BC,J*6A", {C::Good, "GPXYZ"}, {C::Good, "GPXYZ"}},
      {"lower case digit", "$GPXYZ,A,BC,J*6a", {C::BadChecksum, "GPXYZ"}, {C::GoodLowerCase, "GPXYZ"}},
      {"wrong sum", "$GPXYZ,A,BC,*2F", {C::BadChecksum, "GPXYZ"}, {C::BadChecksum, "GPXYZ"}},
      {"no hex digits", "$GPXYZ,A,BC,*G0", {C::BadChecksum, "GPXYZ"}, {C::BadChecksum, "GPXYZ"}},
      {"'!' starts AIS sentences", Ais, {C::NotASentence, nullptr}, {C::Good, "AIVDM"}},
      {"text after the digits", "$GPXYZ,A,BC,*20 ", {C::Good, "GPXYZ"}, {C::NotASentence, nullptr}},
      {"one digit", "$GPXYZ,A,BC,*2", {C::BadChecksum, "GPXYZ"}, {C::NotASentence, nullptr}},
      {"no checksum", "$GPXYZ,A,BC,", {C::NotASentence, nullptr}, {C::NotASentence, nullptr}},
      {"empty address", NmeaSentence(",A,BC,"), {C::Good, ""}, {C::NotASentence, nullptr}},
      {"address not of letters and digits",
       NmeaSentence("G-XYZ,A,"),
       {C::Good, "G-XYZ"},
       {C::NotASentence, nullptr}},
      {"address of 7", NmeaSentence("ABCDEFG,1"), {C::NotASentence, nullptr}, {C::Good, "ABCDEFG"}},
      {"no data fields", NmeaSentence("GPTXT"), {C::NotASentence, nullptr}, {C::Good, "GPTXT"}},
      // Strict ends the data at the first '*', Lenient at the one before the
      // digits.
      {"'*' in the data", NmeaSentence("GPXYZ,A*B,"), {C::BadChecksum, "GPXYZ"}, {C::Good, "GPXYZ"}},
      {"a control byte in the data",
       NmeaSentence("GPXYZ,A\x01,"),
       {C::NotASentence, nullptr},
       {C::Good, "GPXYZ"}},
      {"past position 127",
       NmeaSentence("GPXYZ," + std::string(130, 'A')),
       {C::NotASentence, nullptr},
       {C::Good, "GPXYZ"}},
      {"the tail of a sentence", "GPXYZ,A,BC,*20", {C::NotASentence, nullptr}, {C::NotASentence, nullptr}},
      {"nothing", "", {C::NotASentence, nullptr}, {C::NotASentence, nullptr}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    for (const NmeaStrictness Strictness : {NmeaStrictness::Strict, NmeaStrictness::Lenient}) {
      const Said& Expected = Strictness == NmeaStrictness::Strict ? Case.Strict : Case.Lenient;
      SCOPED_TRACE(Strictness == NmeaStrictness::Strict ? "Strict" : "Lenient");
      // Set anew for each call, so that a write can be told from none and no address carries over
      // from the other strictness.
      std::string Address = "unchanged";
      EXPECT_EQ(CheckNmeaSentence(Case.Line.c_str(), Case.Line.size(), Strictness, &Address), Expected.Check);
      EXPECT_EQ(Address, Expected.Address != nullptr ? Expected.Address : "unchanged");
      // The address is optional: leaving it out must not change the verdict.
      EXPECT_EQ(CheckNmeaSentence(Case.Line.c_str(), Case.Line.size(), Strictness), Expected.Check);
    }
  }
}

}  // namespace
