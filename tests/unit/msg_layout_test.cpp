/*
 * Checks the arithmetic and lookup rules behind a message box without opening a window: style and
 * charset numbers, button captions, text size, box and control placement, focus and key presses.
 * The tests feed literal numbers and strings to free functions and compare exact results, so a
 * change of one pixel fails. They share no state and need no order. Text width comes from a
 * callback, which lets the measuring run with a made-up font of fixed width.
 */
#include "ui/msg_layout.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(MsgLayout, ButtonSetsAndIcons) {
  // Flattens the button set into (caption_item, code) pairs, so one comparison covers the number
  // of buttons, their order and both fields. caption_item is the zero-based index that
  // MsgButtonCaption takes, which is why the set for 36 starts with item 2, the built-in &Yes.
  auto codes = [](std::uint32_t style) {
    std::vector<std::pair<int, int>> out;
    for (const MsgButtonDef& b : MsgButtonsForStyle(style)) out.push_back({b.caption_item, b.code});
    return out;
  };
  using V = std::vector<std::pair<int, int>>;
  EXPECT_EQ(codes(16), (V{{0, 1}}));
  EXPECT_EQ(codes(48), (V{{0, 1}}));
  // 33 and 36 share the 32 and differ in the rest: 1 gives items 0 and 1, while 4 gives items 2
  // and 3.
  EXPECT_EQ(codes(33), (V{{0, 1}, {1, 2}}));
  EXPECT_EQ(codes(36), (V{{2, 6}, {3, 7}}));
  EXPECT_EQ(MsgIconForStyle(16), 32513);
  EXPECT_EQ(MsgIconForStyle(36), 32514);
  EXPECT_EQ(MsgIconForStyle(48), 32515);
  EXPECT_EQ(MsgIconForStyle(1), 0);
}

TEST(MsgLayout, RightToLeftOnlyForHebrewAndArabicCharsets) {
  EXPECT_EQ(MsgStyleForCharset(16, 177), 16u | kMsgStyleRight | kMsgStyleRtlReading);
  EXPECT_EQ(MsgStyleForCharset(16, 178), 16u | kMsgStyleRight | kMsgStyleRtlReading);
  EXPECT_EQ(MsgStyleForCharset(16, 1), 16u);
  EXPECT_EQ(MsgStyleForCharset(16, 161), 16u);
}

TEST(MsgLayout, CaptionsAndButtonDefaults) {
  EXPECT_EQ(MsgCaptionOrDefault("", 0), "Error");
  EXPECT_EQ(MsgCaptionOrDefault("", 1), "Attention");
  EXPECT_EQ(MsgCaptionOrDefault("", 2), "Confirm");
  EXPECT_EQ(MsgCaptionOrDefault("Fehler", 0), "Fehler");
  // An empty list is replaced as a whole. A short but non-empty one passes unchanged, since
  // MsgButtonCaption fills in a missing caption one at a time.
  EXPECT_EQ(MsgButtonsOrDefault(""), kMsgDefaultButtons);
  EXPECT_EQ(MsgButtonsOrDefault("|A|B|"), "|A|B|");

  // The first character of a list is its separator, so ^ works as well as |. Items count from 0:
  // here item 0 is &OK and item 3 is &Nein.
  const std::string german = "|&OK|&Abbrechen|&Ja|&Nein|&Abbruch|&Wiederholen|&Ignorieren|";
  EXPECT_EQ(MsgButtonCaption(german, 3), "&Nein");
  EXPECT_EQ(MsgButtonCaption("^Oui^Non^", 1), "Non");
  // A list too short for the button falls back to the built-in caption.
  EXPECT_EQ(MsgButtonCaption("|OK|", 2), "&Yes");
  // Abbrechen has no closing separator, so item 1 counts as absent and the built-in caption is
  // used.
  EXPECT_EQ(MsgButtonCaption("|OK|Abbrechen", 1), "&Cancel");  // malformed list
}

TEST(MsgLayout, MeasuresLinesAndWidth) {
  // 6 pixels per character, line height 13.
  auto width = [](std::string_view line) { return static_cast<int>(line.size()) * 6; };
  // Expected widths are the widest line plus 10, capped at 600: abc gives 3 * 6 + 10 = 28, and 99
  // characters give 594 + 10, cut to 600. A long line counts as its pixels / 600 + 1 lines, so 600
  // pixels make 2 and 1500 make 3, at 13 pixels each.
  const struct {
    const char* name;
    std::string text;
    int width;
    int height;
  } cases[] = {
      {"empty text is one blank", "", 16, 13},
      {"one line", "abc", 28, 13},
      {"final line break adds no line", "abc\r\n", 28, 13},
      {"empty line in the middle counts", "a\r\n\r\nb", 16, 39},
      {"widest line wins", "ab\r\nabcdef", 46, 26},
      {"just under 600 pixels is one line", std::string(99, 'x'), 600, 13},
      {"exactly 600 pixels counts two lines", std::string(100, 'x'), 600, 26},
      {"1500 pixels count three lines", std::string(250, 'x'), 600, 39},
      {"lone CR is not a break", "a\rb", 28, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MsgTextSize s = MeasureMsgText(c.text, 13, width);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
  }
}

TEST(MsgLayout, BoldFitAllowsTheLineAfterAFinalBreak) {
  // Three lines of 12 make 36, and the break at the end adds one more line, giving 48. The other
  // texts do not end in a break and keep their height.
  EXPECT_EQ(MsgBoldFitHeight("ERROR\r\n\r\nDisk full\r\n", 36, 12), 48);
  EXPECT_EQ(MsgBoldFitHeight("Disk full", 12, 12), 12);
  EXPECT_EQ(MsgBoldFitHeight("a\r\nb", 24, 12), 24);
  EXPECT_EQ(MsgBoldFitHeight("", 12, 12), 12);
}

TEST(MsgLayout, BoxSizeMarginsAndMinimum) {
  const MsgMetrics m{4, 4, 18};
  // Width is text + 54 + two side margins + 8, raised to 360 if smaller; 200 x 39 sums to 326 and
  // so ends at 360. The two directions switch margins on their own: 610 x 13 takes the small ones
  // across (64) but the large ones down (90).
  const struct {
    int w, h, width, height;
  } cases[] = {
      {100, 20, 360, 20 + 36 + 90 + 8 + 18},    // narrow: wide margins, at least 360
      {199, 38, 199 + 54 + 128 + 8, 38 + 36 + 90 + 8 + 18},
      {200, 39, 360, 39 + 36 + 64 + 8 + 18},    // margins drop to 32 at 200 x 39
      {300, 100, 300 + 54 + 64 + 8, 100 + 36 + 64 + 8 + 18},
      {610, 13, 610 + 54 + 64 + 8, 13 + 36 + 90 + 8 + 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    MsgTextSize s = MsgBoxOuterSize(c.w, c.h, m);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
  }
}

TEST(MsgLayout, ControlAndButtonPlacement) {
  EXPECT_EQ(MsgEditPlacement(500, 200, 300, 100), (MsgRect{127, 32, 300, 129}));
  // Odd slack truncates.
  EXPECT_EQ(MsgEditPlacement(501, 201, 300, 100), (MsgRect{127, 32, 300, 130}));
  // Buttons are 70 wide and laid out from the right without gaps: the last one starts at 400 - 80
  // = 320, the one before it at 250. The top is 150 - 29 = 121.
  EXPECT_EQ(MsgButtonPlacement(400, 150, 0, 1), (MsgRect{320, 121, 70, 23}));
  EXPECT_EQ(MsgButtonPlacement(400, 150, 0, 2), (MsgRect{250, 121, 70, 23}));
  EXPECT_EQ(MsgButtonPlacement(400, 150, 1, 2), (MsgRect{320, 121, 70, 23}));
}

TEST(MsgLayout, FocusWrapsBothWays) {
  // -1 means that nothing has the focus yet; from there both directions land on button 0.
  // Otherwise the step wraps: 1 + 1 of 2 gives 0, and 0 - 1 gives 1.
  const struct {
    int current, delta, count, next;
  } cases[] = {
      {-1, +1, 2, 0}, {0, +1, 2, 1}, {1, +1, 2, 0}, {1, -1, 2, 0},
      {0, -1, 2, 1},  {-1, -1, 2, 0}, {-1, -1, 1, 0}, {0, +1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " " << c.delta << " of " << c.count);
    EXPECT_EQ(MsgNextFocus(c.current, c.delta, c.count), c.next);
  }
}

TEST(MsgLayout, KeysThatChooseButtons) {
  const std::vector<std::string> ok_cancel{"&OK", "&Cancel"};
  const std::vector<std::string> yes_no{"&Yes", "&No"};
  // In these two lists Alt and a plain key answer differently: the letter J reaches nothing with
  // Alt but button 0 without it, and S picks button 0 with Alt but button 1 without it.
  const std::vector<std::string> bare{"Ja", "Nein"};
  const std::vector<std::string> same_letter{"&Save", "&Skip"};

  EXPECT_EQ(MsgAcceleratorLetter("&OK"), 'O');
  EXPECT_EQ(MsgAcceleratorLetter("Sa&ve"), 'V');
  EXPECT_EQ(MsgAcceleratorLetter("ja"), 'J');
  // An & with nothing after it names no letter, and neither does an empty caption; both give the
  // zero character.
  EXPECT_EQ(MsgAcceleratorLetter("x&"), '\0');
  EXPECT_EQ(MsgAcceleratorLetter(""), '\0');

  // Alt + letter compares the caption's second character, as typed or upper-cased.
  EXPECT_EQ(MsgAltKeyButton('o', ok_cancel), 0);
  EXPECT_EQ(MsgAltKeyButton('C', ok_cancel), 1);
  EXPECT_EQ(MsgAltKeyButton('y', yes_no), 0);
  EXPECT_EQ(MsgAltKeyButton('x', yes_no), -1);
  EXPECT_EQ(MsgAltKeyButton('j', bare), -1);  // without "&" Alt does not reach the first letter
  EXPECT_EQ(MsgAltKeyButton('a', bare), 0);
  EXPECT_EQ(MsgAltKeyButton('S', {"S", "&Skip"}), 1);  // one-character captions never match
  EXPECT_EQ(MsgAltKeyButton('S', same_letter), 0);     // leftmost

  // Plain key presses: the accelerator letter, rightmost match.
  EXPECT_EQ(MsgLetterKeyButton('O', ok_cancel), 0);
  EXPECT_EQ(MsgLetterKeyButton('C', ok_cancel), 1);
  EXPECT_EQ(MsgLetterKeyButton('Y', yes_no), 0);
  EXPECT_EQ(MsgLetterKeyButton('N', yes_no), 1);
  EXPECT_EQ(MsgLetterKeyButton('J', bare), 0);
  EXPECT_EQ(MsgLetterKeyButton('S', same_letter), 1);
  EXPECT_EQ(MsgLetterKeyButton('Q', yes_no), -1);
  // Numeric-pad and function keys share codes with lower-case letters; they choose nothing.
  EXPECT_EQ(MsgLetterKeyButton(0x6F /* numpad divide, 'o' */, ok_cancel), -1);
  EXPECT_EQ(MsgLetterKeyButton(0x6E /* numpad decimal, 'n' */, yes_no), -1);
  EXPECT_EQ(MsgLetterKeyButton(0x0D /* Return */, ok_cancel), -1);
}

}  // namespace
}  // namespace velkor
