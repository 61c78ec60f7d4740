/*
 * Shows an announcement in a rich-edit window with an optional link button, or only opens the
 * link, as InformActionFor decides. ShowInformDialog checks the link; ShowDialog then builds the
 * window, runs the message loop and clears up. The window procedure and the helpers share one
 * static DialogState, so only one dialog can be up at a time.
 */
#include "ui/inform_dialog_win.h"

#include <richedit.h>

#include "base/trace.h"
#include "ui/dialog_loop_win.h"
#include "ui/inform_layout.h"
#include "ui/msg_box_win.h"
#include "win/scoped_handle_win.h"
#include "win/shell_user_win.h"
#include "win/ui_thread_win.h"

namespace velkor {
namespace {

constexpr char kDialogClass[] = "VRichEditBox";
constexpr char kRichEditClass[] = "RICHEDIT";
constexpr int kEditId = 100;
constexpr int kButtonId = 101;

// The dialog on screen; set up afresh for every show.
struct DialogState {
  HWND window = nullptr;
  HWND edit = nullptr;
  HWND button = nullptr;
  std::string link;
  ScopedFont button_font;
  ScopedFont text_font;
  // The loop watches this by reference. It is set once the window is destroyed, whichever way that
  // came about.
  bool done = false;
};

DialogState& Dialog() {
  static DialogState state;
  return state;
}

void OpenLink(const std::string& link) {
  if (!OpenWebAddressAsShellUser(link, SW_SHOWNORMAL))
    DebugTrace("ShowInformDialog() - cannot open " + link);
}

// Also runs for the WM_SIZE that arrives while the window is being created, when neither control
// exists yet; hence the null checks.
void Layout(HWND window) {
  DialogState& s = Dialog();
  RECT client;
  GetClientRect(window, &client);
  const MsgRect e = InformEditPlacement(client.right, client.bottom, s.button != nullptr);
  if (s.edit) MoveWindow(s.edit, e.left, e.top, e.width, e.height, TRUE);
  if (s.button) {
    const MsgRect b = InformButtonPlacement(client.right, client.bottom);
    MoveWindow(s.button, b.left, b.top, b.width, b.height, TRUE);
  }
}

void Paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  // The line and the grey band belong to the button, so a dialog without a link is one plain area.
  if (Dialog().button) {
    const int band = InformBandTop(client.bottom);
    const ScopedPen dark(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DDKSHADOW)));
    HGDIOBJ old_pen = SelectObject(dc, dark.get());
    MoveToEx(dc, 0, band, nullptr);
    LineTo(dc, client.right, band);
    // The old pen goes back before "dark" is destroyed, because a pen still selected into a device
    // context must not be deleted.
    SelectObject(dc, old_pen);
    // Starts one pixel below the line so as not to paint over it: with the band at 200 the fill
    // begins at 201.
    RECT bottom{0, band + 1, client.right, client.bottom};
    FillRect(dc, &bottom, GetSysColorBrush(COLOR_BTNFACE));
  }
  EndPaint(window, &ps);
}

LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DialogState& s = Dialog();
  const UINT autoplay = AutoPlayQueryMessage();
  // Returning 1 cancels AutoPlay while the dialog is up. The test for 0 keeps WM_NULL, whose
  // number is 0, from being answered this way.
  if (autoplay != 0 && message == autoplay) return 1;
  switch (message) {
    case WM_SIZE:
      Layout(window);
      return 0;
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_COMMAND:
      // The button is known by its handle. Without the null check, a command that carries no
      // control handle would match a missing button.
      if (s.button && reinterpret_cast<HWND>(lparam) == s.button) {
        OpenLink(s.link);
        // Posted, so that the button finishes handling its click before the window and the button
        // are destroyed.
        PostMessageA(window, WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    // The last message a window receives, so the loop ends only when the child controls are gone
    // too.
    case WM_NCDESTROY:
      s.done = true;
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// A negative height asks for a character height and a positive one for a cell height; ShowDialog
// uses the first for the button and the second for the text.
HFONT CreateDialogFont(int height, int charset, const std::string& face) {
  return CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, static_cast<DWORD>(charset),
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, face.c_str());
}

// The announcement is the control's text as it stands: no markup of ours is applied, and a text in
// rich-text format is rendered as such by the control.
void SetDialogText(HWND edit, const std::string& text) {
  SendMessageA(edit, EM_EXLIMITTEXT, 0, kInformTextLimit);
  SetWindowTextA(edit, text.c_str());
}

InformArea WorkArea() {
  RECT work{};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
    // Falls back to the whole primary screen; left and top are still 0 from the initialisation.
    work.right = GetSystemMetrics(SM_CXSCREEN);
    work.bottom = GetSystemMetrics(SM_CYSCREEN);
  }
  return {work.left, work.top, work.right - work.left, work.bottom - work.top};
}

void CreateControls(const InformDialogArgs& args, HINSTANCE inst) {
  DialogState& s = Dialog();
  const DWORD ex = args.right_to_left ? WS_EX_RTLREADING : 0;
  const DWORD align = args.right_to_left ? ES_RIGHT : ES_LEFT;
  // The size is a placeholder; Layout below gives the control its real place.
  s.edit = CreateWindowExA(
      ex, kRichEditClass, "",
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_READONLY | ES_MULTILINE | ES_WANTRETURN | align, 0, 0,
      10, 10, s.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), inst, nullptr);
  if (s.edit) {
    SendMessageA(s.edit, WM_SETFONT, reinterpret_cast<WPARAM>(s.text_font.get()), FALSE);
    SendMessageA(s.edit, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_WINDOW));
    SetDialogText(s.edit, args.text);
  } else {
    // Not fatal: the window still appears, with its button if there is a link.
    DebugTrace("ShowInformDialog() - no rich-edit control");
  }
  if (!s.link.empty()) {
    s.button = CreateWindowExA(0, "BUTTON", args.button_caption.c_str(),
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 160, 25,
                               s.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonId)),
                               inst, nullptr);
    if (s.button) {
      SendMessageA(s.button, WM_SETFONT, reinterpret_cast<WPARAM>(s.button_font.get()), FALSE);
      // Lets the space bar press the button without a mouse click first.
      SetFocus(s.button);
    }
  }
  // Needed because the window got its first WM_SIZE before these controls existed.
  Layout(s.window);
}

bool ShowDialog(const InformDialogArgs& args, PendingQuit* quit) {
  DialogState& s = Dialog();
  s = DialogState{};
  s.link = TrimInformLink(args.link);
  // Must come before the controls are created, since the rich-edit class exists only while its
  // library is loaded.
  PinRichEditLibrary();
  s.button_font.reset(
      CreateDialogFont(-PointsToPixels(args.font_size), args.charset, args.face_name));
  s.text_font.reset(CreateDialogFont(15, args.charset, InformTextFace(args.face_name)));

  HINSTANCE inst = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = DialogProc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kDialogClass;
  // The result is not looked at: without the class, creating the window fails and is traced below.
  RegisterClassA(&wc);

  const MsgRect r = InformWindowRect(args.width, args.height, WorkArea());
  s.window = CreateWindowExA(0, kDialogClass, args.title.c_str(),
                             WS_VISIBLE | WS_DLGFRAME | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                             r.left, r.top, r.width, r.height, args.owner, nullptr, inst, nullptr);
  if (s.window) {
    CreateControls(args, inst);
    UpdateWindow(s.window);
    *quit = RunDialogLoop(s.window, s.done);
    // The loop can also end because reading the queue failed, and then the window is still there.
    if (IsWindow(s.window)) DestroyWindow(s.window);
  } else {
    DebugTrace("ShowInformDialog() - cannot create the window");
  }
  // Possible only now, as a class cannot be unregistered while a window of it exists.
  UnregisterClassA(kDialogClass, inst);
  // The controls are gone with the window, so nothing draws with the fonts any more.
  s.button_font.Close();
  s.text_font.Close();
  // Taken before the state is reset. The handle keeps its value after the window is destroyed, so
  // it still tells whether there was one.
  const bool shown = s.window != nullptr;
  s = DialogState{};
  return shown;
}

}  // namespace

// True means that the link was opened or the window was created, not that the user pressed the
// button.
bool ShowInformDialog(const InformDialogArgs& args) {
  const InformAction action = InformActionFor(args.text, args.link);
  if (action == InformAction::kNothing) return false;
  const std::string link = TrimInformLink(args.link);
  // A refused address stops the whole announcement, even if there is text to show.
  if (!link.empty() && !IsOpenableInformLink(link)) {
    DebugTrace("ShowInformDialog() - refused address " + link);
    return false;
  }
  if (action == InformAction::kOpenLink) {
    if (OpenWebAddressAsShellUser(link, SW_SHOWNORMAL)) return true;
    DebugTrace("ShowInformDialog() - cannot open " + link);
    return false;
  }
  PendingQuit quit;
  const bool shown = ShowDialog(args, &quit);
  // The nested loop has consumed the quit message, so it is posted again for the loop outside;
  // without this the program would keep running.
  if (quit.pending) PostQuitMessage(static_cast<int>(quit.code));
  return shown;
}

}  // namespace velkor
