// INI text read as the profile functions read it: what the agent's own check of a downloaded file,
// the in-memory INI files of the tests and the packer's manifest all rest on.

#include <gtest/gtest.h>

#include "base/ini_text.h"

namespace velkor {
namespace {

// The lookup is forgiving: a malformed header still opens its section, and lines it cannot use are
// skipped. It takes the first match in the text, going on through later sections of the same name
// until one has the key.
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
  // An empty `want` stands for a key that is not found. In the byte-order mark row the three bytes
  // stand before the bracket, so the line is no header and Serial counts as a key before the first
  // section. In the quoted row the blanks inside the quotes survive, so nothing is trimmed once
  // the quotes are off.
  for (const Case& c : cases)
    EXPECT_EQ(IniValueInText(c.text, "NewSetup", "Serial"), c.want) << c.name;
}

// The agent's setup-state file is rewritten whole from the edited text: one key changes, the
// installation's other lines stay as written, and the reader then finds the new value.
TEST(IniText, SettingAValueChangesOnlyTheLineTheReaderFinds) {
  struct Case {
    const char* name;
    const char* text;
    const char* value;
    // An added line ends like its neighbours, LF in the LF texts, and with CRLF where the text has
    // no line end to go by. It goes behind the last entry, not at the section's end, which keeps
    // the blank line before the next header; a comment is no entry, so with nothing else there the
    // new line stands directly below the header. A value is cut at its first line break, otherwise
    // it could bring in a section of its own.
    const char* want;  // the text with [OriginalSetup] Stamp set to `value`
  } cases[] = {
      {"the line is rewritten, others kept byte for byte",
       "; installed\r\n[OriginalSetup]\r\nVersionOriginal = 5\r\nStamp = 1\r\n\r\n[MsgBox]\r\n",
       "7", "; installed\r\n[OriginalSetup]\r\nVersionOriginal = 5\r\nStamp=7\r\n\r\n[MsgBox]\r\n"},
      {"a LF line keeps its LF", "[OriginalSetup]\nStamp=1\nX=2\n", "7",
       "[OriginalSetup]\nStamp=7\nX=2\n"},
      {"the key's case is the caller's", "[originalsetup]\nSTAMP=1\n", "7",
       "[originalsetup]\nStamp=7\n"},
      {"the last line without its line end", "[OriginalSetup]\nStamp=1", "7",
       "[OriginalSetup]\nStamp=7"},
      {"a missing key goes after the section's last entry",
       "[OriginalSetup]\r\nA=1\r\n\r\n[MsgBox]\r\nB=2\r\n", "7",
       "[OriginalSetup]\r\nA=1\r\nStamp=7\r\n\r\n[MsgBox]\r\nB=2\r\n"},
      {"into the first section of the name", "[OriginalSetup]\nA=1\n[X]\n[OriginalSetup]\nB=2\n",
       "7", "[OriginalSetup]\nA=1\nStamp=7\n[X]\n[OriginalSetup]\nB=2\n"},
      {"the key where the reader finds it, in a second part",
       "[OriginalSetup]\nA=1\n[X]\n[OriginalSetup]\nStamp=2\n", "7",
       "[OriginalSetup]\nA=1\n[X]\n[OriginalSetup]\nStamp=7\n"},
      {"after an empty section's header, at the text's end without line end", "[OriginalSetup]",
       "7", "[OriginalSetup]\r\nStamp=7\r\n"},
      {"a missing section is added at the end", "[MsgBox]\r\nB=2", "7",
       "[MsgBox]\r\nB=2\r\n[OriginalSetup]\r\nStamp=7\r\n"},
      {"an empty file", "", "7", "[OriginalSetup]\r\nStamp=7\r\n"},
      {"a commented key is not the key", "[OriginalSetup]\n;Stamp=1\n", "7",
       "[OriginalSetup]\nStamp=7\n;Stamp=1\n"},
      {"the value trimmed as the profile writer trims it", "[OriginalSetup]\nStamp=1\n", " \t7 ",
       "[OriginalSetup]\nStamp=7\n"},
      {"a value never adds lines", "[OriginalSetup]\nStamp=1\n", "7\r\n[Evil]\r\nx=1",
       "[OriginalSetup]\nStamp=7\n"},
  };
  for (const Case& c : cases) {
    const std::string text = SetIniValueInText(c.text, "OriginalSetup", "Stamp", c.value);
    EXPECT_EQ(text, c.want) << c.name;
    // Reading the result back ties writer and reader together: a line put where the lookup does
    // not reach fails here even if `want` held the same mistake. The rows' values all reduce to 7
    // after trimming and cutting.
    EXPECT_EQ(IniValueInText(text, "OriginalSetup", "Stamp"), "7") << c.name;
  }
}

// The strict counterpart of the lookup above: an unclosed header or a repeated key, which that one
// accepts, is reported here with its line. Section names and keys are compared without regard to
// case, so [a] repeats [A] and K repeats k; the same key in two different sections is fine.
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
