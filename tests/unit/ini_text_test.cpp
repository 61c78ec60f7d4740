// INI text read as the profile functions read it: what the agent's own check of a downloaded file,
// the in-memory INI files of the tests and the packer's manifest all rest on.

#include <gtest/gtest.h>

#include "base/ini_text.h"

namespace velkor {
namespace {

TEST(IniText, ValuesAreFoundAsTheProfileFunctionsFindThem) {
  struct Case {
    const char* name;
    const char* text;
    const char* want;  // value of [NewSetup] Serial
  } cases[] = {
      {"names in any case", "[newsetup]\nSERIAL=7\n", "7"},
      {"blanks, tabs and CR around names and values", " [ NewSetup ] \r\n\t Serial \t=  7 \t\r\n",
       "7"},
      {"one pair of quotes removed, inner blanks kept", "[NewSetup]\nSerial=\" 7 \"\n", " 7 "},
      {"a lone quote stays", "[NewSetup]\nSerial=\"7\n", "\"7"},
      {"the first of a key given twice", "[NewSetup]\nSerial=1\nSerial=2\n", "1"},
      {"a section given twice is read on",
       "[NewSetup]\na=1\n[Other]\nSerial=9\n[NewSetup]\nSerial=2\n", "2"},
      {"a section line without ']'", "[NewSetup\nSerial=3\n", "3"},
      {"text after ']' is no part of the name", "[NewSetup] x\nSerial=4\n", "4"},
      {"commented keys do not count", "[NewSetup]\n;Serial=1\n#Serial=2\n", ""},
      {"keys before the first section do not count", "Serial=1\n[NewSetup]\n", ""},
      {"lines without '=' are passed over", "[NewSetup]\nSerial\nSerial=5\n", "5"},
      {"a byte-order mark hides the first section", "\xEF\xBB\xBF[NewSetup]\nSerial=6\n", ""},
      {"the last line needs no line end", "[NewSetup]\nSerial=8", "8"},
      {"another section's key", "[General]\nSerial=1\n", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IniValueInText(c.text, "NewSetup", "Serial"), c.want) << c.name;
}

TEST(IniText, ReportsTheFirstOddityAStrictReaderRefuses) {
  using Kind = IniOddity::Kind;
  struct Case {
    const char* text;
    Kind kind;
    int line;
  } cases[] = {
      {"; note\n[A]\nk=v\n\n[B]\nk=v\n", Kind::kNone, 0},
      {"[A\n", Kind::kUnclosedSection, 1},
      {"[A]\n[]\n", Kind::kEmptySectionName, 2},
      {"[A]\n[a]\n", Kind::kSectionTwice, 2},
      {"[A]\nword\n[A]\n", Kind::kNotAnEntry, 2},
      {"k=v\n[A\n", Kind::kEntryOutsideSection, 1},
      {"[A]\n=v\n", Kind::kEmptyKey, 2},
      {"[A]\nk=1\nK=2\n", Kind::kKeyTwice, 3},
  };
  for (const Case& c : cases) {
    IniDocument doc;
    const IniOddity oddity = ParseIniText(c.text, doc);
    EXPECT_EQ(oddity.kind, c.kind) << c.text;
    EXPECT_EQ(oddity.line, c.line) << c.text;
  }
}

}  // namespace
}  // namespace velkor
