/*
 * Turns style bits, text sizes and key presses into buttons, rectangles and indexes for the
 * message box, without calling any window function. Text is measured first, the outer size follows
 * from it, and the text and buttons are then placed in the resulting client area.
 */
#include "ui/msg_layout.h"

#include <algorithm>

#include "base/bar_list.h"
#include "base/text.h"

namespace velkor {

// The first number of each pair is the caption's position in the button list and the second the
// code returned. The order is the order on screen.
std::vector<MsgButtonDef> MsgButtonsForStyle(std::uint32_t style) {
  switch (style & kMsgStyleButtonMask) {
    case 1:
      return {{0, kMsgCodeOk}, {1, kMsgCodeCancel}};
    case 4:
      return {{2, kMsgCodeYes}, {3, kMsgCodeNo}};
    default:
      return {{0, kMsgCodeOk}};
  }
}

int MsgIconForStyle(std::uint32_t style) {
  switch (style & kMsgStyleIconMask) {
    case 16:
      return 32513;
    case 32:
      return 32514;
    case 48:
      return 32515;
    default:
      return 0;
  }
}

std::uint32_t MsgStyleForCharset(std::uint32_t style, int charset) {
  if (IsRightToLeftCharset(charset)) style |= kMsgStyleRight | kMsgStyleRtlReading;
  return style;
}

std::string MsgCaptionOrDefault(const std::string& caption, int kind) {
  return caption.empty() ? BarListItem(kMsgDefaultCaptions, kind, "") : caption;
}

// Falls back item by item, so a list that lacks only this caption still supplies the others.
std::string MsgButtonCaption(const std::string& buttons, int item) {
  return BarListItem(buttons, item, BarListItem(kMsgDefaultButtons, item, ""));
}

std::string MsgButtonsOrDefault(const std::string& buttons) {
  return buttons.empty() ? std::string(kMsgDefaultButtons) : buttons;
}

MsgTextSize MeasureMsgText(const std::string& plain, int line_height,
                           const std::function<int(std::string_view)>& line_width) {
  const std::string text = plain.empty() ? std::string(" ") : plain;
  MsgTextSize size;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t brk = text.find("\r\n", start);
    std::size_t end = brk == std::string::npos ? text.size() : brk;
    bool more_after = brk != std::string::npos;
    // An empty line between two breaks counts as a row, but nothing is added after a final break.
    if (end > start || more_after) {
      int cx = line_width(std::string_view(text).substr(start, end - start));
      size.width = std::max(size.width, cx + 10);
      // A line of exactly kMsgMaxTextWidth already counts as two rows.
      size.height += (cx / kMsgMaxTextWidth + 1) * line_height;
    }
    if (!more_after) break;
    start = brk + 2;
  }
  size.width = std::min(size.width, kMsgMaxTextWidth);
  return size;
}

int MsgBoldFitHeight(const std::string& plain, int measured_height, int line_height) {
  // Allows for the empty last line that MeasureMsgText does not count.
  const bool ends_with_break = plain.size() >= 2 && plain.compare(plain.size() - 2, 2, "\r\n") == 0;
  return measured_height + (ends_with_break ? line_height : 0);
}

// Small texts get wider margins. With w 150, h 26, frames of 4 and a caption of 19, the width 340
// is raised to 360 and the height is 179.
MsgTextSize MsgBoxOuterSize(int w, int h, const MsgMetrics& m) {
  const int margin_x = w < 200 ? 64 : 32;
  const int margin_y = h < 39 ? 45 : 32;
  MsgTextSize box;
  box.width = std::max(360, w + 54 + 2 * margin_x + 2 * m.frame_cx);
  box.height = h + 36 + 2 * margin_y + 2 * m.frame_cy + m.caption_cy;
  return box;
}

MsgRect MsgEditPlacement(int client_w, int client_h, int w, int h) {
  MsgRect r;
  r.left = (client_w - 54 - w) / 2 + 54;
  r.top = (client_h - 36 - h) / 2;
  r.width = w;
  // Stretches the control to 39 pixels above the bottom, just clear of the separator, instead of
  // using h.
  r.height = client_h - r.top - 39;
  return r;
}

MsgRect MsgButtonPlacement(int client_w, int client_h, int index, int count) {
  // In a client width of 354, two buttons start at 204 and 274, leaving 10 pixels on the right.
  return {client_w - 80 - 70 * (count - 1 - index), client_h - 29, 70, 23};
}

// Wraps at both ends: from 0 with delta -1 and count 2 it gives 1. A current of -1, meaning no
// button has the focus, also yields a valid index.
int MsgNextFocus(int current, int delta, int count) {
  if (count <= 0) return -1;
  int i = current + delta;
  if (i < 0) i += count;
  i %= count;
  return i < 0 ? i + count : i;
}

char MsgAcceleratorLetter(const std::string& caption) {
  std::size_t amp = caption.find('&');
  if (amp == std::string::npos) return caption.empty() ? '\0' : UpperAsciiChar(caption[0]);
  return amp + 1 < caption.size() ? UpperAsciiChar(caption[amp + 1]) : '\0';
}

int MsgAltKeyButton(char ch, const std::vector<std::string>& captions) {
  for (std::size_t i = 0; i < captions.size(); ++i) {
    // Looks at the second character, which is the accelerator when the caption starts with "&".
    // The first match wins, whereas MsgLetterKeyButton takes the last.
    if (captions[i].size() < 2) continue;
    if (captions[i][1] == ch || captions[i][1] == UpperAsciiChar(ch)) return static_cast<int>(i);
  }
  return -1;
}

int MsgLetterKeyButton(unsigned vk, const std::vector<std::string>& captions) {
  // Virtual keys 0x61..0x7A are the numeric pad and function keys, not lower-case letters.
  if (vk < 'A' || vk > 'Z') return -1;
  int chosen = -1;
  for (std::size_t i = 0; i < captions.size(); ++i)
    if (MsgAcceleratorLetter(captions[i]) == static_cast<char>(vk)) chosen = static_cast<int>(i);
  return chosen;
}

}  // namespace velkor
