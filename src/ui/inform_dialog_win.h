#pragma once
// The announcement window (class "VRichEditBox"): a resizable window with a scrolling read-only
// rich-edit control showing the announcement, and, when it carries a link, one button that opens
// the link in the user's browser. It does not disable the window behind it and returns no choice.
#include <windows.h>

#include <string>

namespace velkor {

struct InformDialogArgs {
  HWND owner = nullptr;
  std::string title;
  std::string button_caption;
  int charset = 0;
  int font_size = 8;            // points, button font
  std::string face_name;        // button font; also the text font unless empty or "Tahoma"
  bool right_to_left = false;   // text right-aligned, read right to left
  int width = 360;              // outer size; clamped to the work area and a minimum
  int height = 360;
  std::string link;             // blanks around it are ignored; empty: no button
  std::string text;             // set unchanged; a text in rich-text format is rendered as such
};

// Presents the announcement:
// - text empty, link empty: nothing; false.
// - a link that is not an "http://" or "https://" address: traced, nothing shown or opened; false.
// - text empty: the link is opened through the shell at once, no window; true when the shell
//   accepted it.
// - otherwise the dialog is shown until the user closes it (the button opens the link and closes
//   it); true. A quit message that arrives meanwhile closes the dialog and is posted again.
// One dialog at a time per process; its loop keeps every other window of the thread running.
bool ShowInformDialog(const InformDialogArgs& args);

}  // namespace velkor
