// Keys of a signed update-information file set into the text the publisher wrote.
#include <gtest/gtest.h>

#include "info_keys.h"

namespace velkor::pack {
namespace {

// Sets Serial and SHA in section NewSetup of several texts and compares the whole result, so a
// line that moved or changed by mistake also fails. A key already there is rewritten in place with
// the given spelling, while a new one goes behind the section's last key.
TEST(SetIniKeys, ReplacesInPlaceAddsAtTheSectionEndAndKeepsLineEnds) {
  struct Case {
    const char* name;
    const char* text;
    const char* want;
  } cases[] = {
      {"added after the last key, blank lines stay after",
       "[NewSetup]\r\nVersionNew=2\r\n\r\n[General]\r\nAutoInform=0\r\n",
       "[NewSetup]\r\nVersionNew=2\r\nSerial=9\r\nSHA=x\r\n\r\n[General]\r\nAutoInform=0\r\n"},
      {"replaced without regard to case, the other added",
       "[newsetup]\r\n serial = 3\r\nVersionNew=2\r\n",
       "[newsetup]\r\nSerial=9\r\nVersionNew=2\r\nSHA=x\r\n"},
      {"missing section appended", "[General]\nAutoInform=1\n",
       "[General]\nAutoInform=1\n[NewSetup]\nSerial=9\nSHA=x\n"},
      {"only the first section of the name", "[NewSetup]\r\na=1\r\n[NewSetup]\r\nSerial=1\r\n",
       "[NewSetup]\r\na=1\r\nSerial=9\r\nSHA=x\r\n[NewSetup]\r\nSerial=1\r\n"},
      {"empty text", "", "[NewSetup]\r\nSerial=9\r\nSHA=x\r\n"},
  };
  // An empty text has no line end to follow and gets CRLF.
  for (const Case& c : cases)
    EXPECT_EQ(SetIniKeys(c.text, "NewSetup", {{"Serial", "9"}, {"SHA", "x"}}), c.want) << c.name;
}

}  // namespace
}  // namespace velkor::pack
