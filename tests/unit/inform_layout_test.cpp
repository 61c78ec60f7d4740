/*
 * Fixes the rules for an announcement made of a text and a link: what it does, which links may be
 * opened, its font, and where its window and controls go. The rules are tested as functions of
 * plain values, so no window is needed. Rectangles are written as left, top, width, height.
 */
#include "ui/inform_layout.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(InformLayout, WhatAnAnnouncementDoes) {
  struct Case {
    const char* text;
    const char* link;
    InformAction action;
  } cases[] = {
      {"News", "http://example.test/", InformAction::kShowDialog},
      {"News", "", InformAction::kShowDialog},
      {"", "http://example.test/", InformAction::kOpenLink},
      {"", "  http://example.test/ ", InformAction::kOpenLink},
      {"", "   ", InformAction::kNothing},
      {"", "", InformAction::kNothing},
  };
  // The text decides first: with one, the dialog appears whether or not there is a link. The link
  // counts only when the text is empty, and blanks alone are no link.
  for (const Case& c : cases)
    EXPECT_EQ(InformActionFor(c.text, c.link), c.action) << c.text << "|" << c.link;
}

TEST(InformLayout, OnlyWebAddressesAreOpened) {
  struct Case {
    const char* link;
    bool openable;
  } cases[] = {
      {"http://example.test/page", true},
      {"HTTPS://example.test/", true},
      {"  https://example.test/x  ", true},
      {"http://", false},
      {"https:/example.test", false},
      {"file:///C:/windows/system32/calc.exe", false},
      {"C:\\Windows\\notepad.exe", false},
      {"\\\\host\\share\\tool.exe", false},
      {"notepad.exe", false},
      {"mailto:a@example.test", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOpenableInformLink(c.link), c.openable) << c.link;
  EXPECT_EQ(TrimInformLink(" \thttp://a/ \t"), "http://a/");
}

TEST(InformLayout, TextFace) {
  EXPECT_EQ(InformTextFace(""), "Verdana");
  EXPECT_EQ(InformTextFace("Tahoma"), "Verdana");
  // The replacement compares with case: "Tahoma" becomes Verdana, "tahoma" passes through.
  EXPECT_EQ(InformTextFace("tahoma"), "tahoma");
  EXPECT_EQ(InformTextFace("Arial"), "Arial");
}

TEST(InformLayout, WindowIsClampedAndCentredInTheWorkArea) {
  const InformArea work{0, 0, 1024, 738};
  struct Case {
    int w, h;
    InformArea area;
    MsgRect expected;
  } cases[] = {
      {360, 360, work, {332, 189, 360, 360}},
      {0, 0, work, {402, 289, kInformMinWidth, kInformMinHeight}},
      {-5, 100000, work, {402, 0, kInformMinWidth, 738}},
      {100000, 100000, work, {0, 0, 1024, 738}},
      {361, 361, work, {331, 188, 361, 361}},
      // A work area that does not start at the screen's corner.
      {400, 300, {100, 50, 800, 600}, {300, 200, 400, 300}},
      // A work area smaller than the minimum: the work area wins.
      {360, 360, {0, 0, 200, 100}, {0, 0, 200, 100}},
  };
  // The size is raised to the minimum first and cut to the work area last, then centred inside it.
  // For the shifted area, left is 100 + (800 - 400) / 2 = 300; an odd rest rounds down, as in
  // (1024 - 361) / 2 = 331.
  for (const Case& c : cases)
    EXPECT_EQ(InformWindowRect(c.w, c.h, c.area), c.expected) << c.w << "x" << c.h;
}

TEST(InformLayout, ControlsFollowTheClientArea) {
  // The button band takes 43 of the height, 320 - 43 = 277, and the left margin 3 of the width,
  // 344 - 3 = 341. A client area smaller than these gives 0, not a negative size.
  EXPECT_EQ(InformEditPlacement(344, 320, true), (MsgRect{3, 0, 341, 277}));
  EXPECT_EQ(InformEditPlacement(344, 320, false), (MsgRect{3, 0, 341, 320}));
  EXPECT_EQ(InformEditPlacement(2, 20, true), (MsgRect{3, 0, 0, 0}));
  // Centred across, (344 - 160) / 2 = 92, and 10 below the top of the band, 277 + 10 = 287.
  EXPECT_EQ(InformButtonPlacement(344, 320), (MsgRect{92, 287, 160, 25}));
  EXPECT_EQ(InformButtonPlacement(345, 400), (MsgRect{92, 367, 160, 25}));
  EXPECT_EQ(InformBandTop(320), 277);
}

}  // namespace
}  // namespace velkor
