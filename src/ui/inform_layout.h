#pragma once
// The inform dialog's decisions that need no window: what an announcement does, which link may
// be opened, the text font, the window's size and place and where its controls go.
#include <string>

#include "ui/msg_layout.h"

namespace velkor {

// Smallest outer size the dialog is given, whatever the announcement asks for: room for the
// caption, a few lines of text and the centred 160-pixel button.
constexpr int kInformMinWidth = 220;
constexpr int kInformMinHeight = 160;

// Largest text the dialog's rich-edit control accepts (the control's own default is 32767
// characters, less than an inform file may carry).
constexpr int kInformTextLimit = 16 * 1024 * 1024;

enum class InformAction {
  kNothing,     // no text and no link: nothing to present
  kOpenLink,    // no text: the link is opened at once, no window
  kShowDialog,  // the text is shown (with a button when there is a link)
};

// What an announcement with this text and (trimmed) link does.
InformAction InformActionFor(const std::string& text, const std::string& link);

// The link with leading and trailing blanks removed; blanks only give "".
std::string TrimInformLink(const std::string& link);

// Whether the trimmed link may be handed to the shell: only web addresses ("http://" or
// "https://", any letter case, with something after the scheme). Program paths, "file:"
// addresses and network paths are refused, since the shell would run or open them.
bool IsOpenableInformLink(const std::string& link);

// Face of the text font: "Verdana" for an empty face or exactly "Tahoma", else the face itself.
std::string InformTextFace(const std::string& face);

struct InformArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Outer window rectangle for the requested size: the size clamped to the minimum above and to
// the work area (the work area wins when it is smaller than the minimum), centred in the work area
// (halves truncated toward zero).
MsgRect InformWindowRect(int width, int height, const InformArea& work_area);

// Rich-edit control in a client area of R x B: left 3, top 0, width R - 3, height B (B - 43 with a
// button). Never negative.
MsgRect InformEditPlacement(int client_w, int client_h, bool has_button);
// The button: 160 x 25, centred, 33 pixels above the bottom edge.
MsgRect InformButtonPlacement(int client_w, int client_h);
// Top of the band under the text (where the separating line is drawn) when there is a button.
int InformBandTop(int client_h);

}  // namespace velkor
