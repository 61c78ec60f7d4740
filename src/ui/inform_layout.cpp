/*
 * Answers the inform dialog's questions from plain values alone, so no window is needed to
 * evaluate them. Both link checks trim first, which lets callers pass the link as it was received.
 */
#include "ui/inform_layout.h"

#include <algorithm>
#include <cctype>

namespace velkor {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only text is lowered, so prefix must already be in lower case.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// The upper bound is applied last and so beats the minimum: wanted 100, minimum 220, available 200
// gives 200. A negative available size counts as 0.
int ClampSize(int wanted, int minimum, int available) {
  const int upper = std::max(available, 0);
  return std::min(std::max(wanted, minimum), upper);
}

}  // namespace

std::string TrimInformLink(const std::string& link) {
  std::size_t begin = 0, end = link.size();
  while (begin < end && IsBlank(link[begin])) ++begin;
  while (end > begin && IsBlank(link[end - 1])) --end;
  return link.substr(begin, end - begin);
}

InformAction InformActionFor(const std::string& text, const std::string& link) {
  if (!text.empty()) return InformAction::kShowDialog;
  if (!TrimInformLink(link).empty()) return InformAction::kOpenLink;
  return InformAction::kNothing;
}

bool IsOpenableInformLink(const std::string& link) {
  const std::string trimmed = TrimInformLink(link);
  for (const char* scheme : {"http://", "https://"}) {
    const std::string prefix = scheme;
    if (StartsWithNoCase(trimmed, prefix) && trimmed.size() > prefix.size()) return true;
  }
  return false;
}

std::string InformTextFace(const std::string& face) {
  if (face.empty() || face == "Tahoma") return "Verdana";
  return face;
}

MsgRect InformWindowRect(int width, int height, const InformArea& work_area) {
  MsgRect r;
  r.width = ClampSize(width, kInformMinWidth, work_area.width);
  r.height = ClampSize(height, kInformMinHeight, work_area.height);
  // For example, a 1920-pixel area starting at 0 and a 360-pixel window give left 780.
  r.left = work_area.left + (work_area.width - r.width) / 2;
  r.top = work_area.top + (work_area.height - r.height) / 2;
  return r;
}

MsgRect InformEditPlacement(int client_w, int client_h, bool has_button) {
  // The button starts 33 pixels above the bottom, so 43 leaves a 10-pixel gap above it.
  const int height = has_button ? client_h - 43 : client_h;
  return {3, 0, std::max(client_w - 3, 0), std::max(height, 0)};
}

MsgRect InformButtonPlacement(int client_w, int client_h) {
  return {(client_w - 160) / 2, client_h - 33, 160, 25};
}

int InformBandTop(int client_h) { return client_h - 43; }

}  // namespace velkor
