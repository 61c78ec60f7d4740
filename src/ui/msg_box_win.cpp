/*
 * Builds and runs a modal message box around one static BoxState, which the window procedure, the
 * key filter and the builder all share without locking. MsgBoxShow settles style, text and owner,
 * then ShowBox creates the hidden window, measures the text, sizes the box around it, adds the
 * buttons and enters the loop. Keys, clicks and the timeout all end in ChooseButton, which records
 * a code and posts WM_CLOSE; closing gives the owner back its input before the window is
 * destroyed. The font settings live in a separate static and outlast each box.
 */
#include "ui/msg_box_win.h"

#include <richedit.h>

#include <algorithm>
#include <vector>

#include "win/ui_thread_win.h"
#include "win/scoped_handle_win.h"
#include "win/system_library_win.h"
#include "base/text.h"
#include "ui/dialog_loop_win.h"
#include "ui/msg_layout.h"
#include "ui/msg_markup.h"

namespace velkor {
namespace {

constexpr char kBoxClass[] = "VMsgBox";
constexpr char kRichEditLibrary[] = "RICHED32.DLL";
constexpr char kRichEditClass[] = "RICHEDIT";
constexpr int kEditId = 100;
constexpr UINT_PTR kTimeoutTimer = 1;
constexpr COLORREF kBandColour = RGB(0, 78, 152);

// Font of every box; only SetMsgBoxFont changes it.
struct BoxSettings {
  std::string face = "Tahoma";
  int size = 8;
  int charset = 1;
  const char* edit_class = kRichEditClass;
};

// The box on screen. Set up afresh for every box; only its own buttons count.
struct BoxState {
  HWND box = nullptr;
  HWND edit = nullptr;
  // False when the static fallback shows the text; rich-edit messages are then skipped.
  bool rich = false;
  std::vector<HWND> buttons;
  std::vector<std::string> captions;
  // Runs parallel to buttons and captions: one index must mean the same button in all three.
  std::vector<int> codes;
  int code = kMsgCodeNone;
  // Set by WM_NOTIFY and cleared by WidenForBold before each query, so an old reply is never taken
  // for a new one.
  bool got_request = false;
  int request_w = 0;
  int request_h = 0;
  HWND previous_active = nullptr;
  ScopedFont font;  // deleted once the box and its children are gone
  DWORD timeout_ms = 0;
  UINT style = 0;
  bool done = false;
};

BoxSettings& Settings() {
  static BoxSettings settings;
  return settings;
}

BoxState& Box() {
  static BoxState state;
  return state;
}

bool IsMsPGothic(const std::string& face) { return SameTrimmedText(face, "MS PGothic"); }

// Returns -1 for a window that is not one of the box's buttons, including the null handle GetFocus
// may give.
int ButtonIndex(HWND window) {
  const BoxState& s = Box();
  for (std::size_t i = 0; i < s.buttons.size(); ++i)
    if (s.buttons[i] == window) return static_cast<int>(i);
  return -1;
}

// The close is posted, not sent, so the handler that called this finishes before the window is
// destroyed. The range check also covers the timer asking for button 0 when no button could be
// created.
void ChooseButton(int index) {
  BoxState& s = Box();
  if (index < 0 || index >= static_cast<int>(s.codes.size())) return;
  s.code = s.codes[index];
  PostMessageA(s.box, WM_CLOSE, 0, 0);
}

// Moves the default-button border together with the focus. The index is not checked here: it must
// come from MsgNextFocus with a count above zero.
void FocusButton(int index) {
  BoxState& s = Box();
  for (std::size_t i = 0; i < s.buttons.size(); ++i)
    SendMessageA(s.buttons[i], BM_SETSTYLE,
                 static_cast<int>(i) == index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  SetFocus(s.buttons[index]);
}

// Keys the box handles itself before any window sees them. True when the message chose a button
// (it is then not dispatched).
bool FilterKey(const MSG& msg) {
  BoxState& s = Box();
  const int n = static_cast<int>(s.buttons.size());
  if (n == 0) return false;
  // Alt plus a letter arrives as WM_SYSCHAR carrying a character, while the keys below arrive as
  // WM_KEYDOWN carrying virtual-key codes, hence the two different lookups.
  if (msg.message == WM_SYSCHAR) {
    int idx = MsgAltKeyButton(static_cast<char>(msg.wParam), s.captions);
    if (idx < 0) return false;
    ChooseButton(idx);
    return true;
  }
  if (msg.message != WM_KEYDOWN) return false;
  const int current = ButtonIndex(GetFocus());
  switch (msg.wParam) {
    case VK_LEFT:
    case VK_UP:
      // After a focus move the code still reaches the letter lookup below. Arrow and Tab codes lie
      // outside A to Z, so it gives -1 and the message is dispatched as usual.
      FocusButton(MsgNextFocus(current, -1, n));
      break;
    case VK_TAB:
    case VK_RIGHT:
    case VK_DOWN:
      FocusButton(MsgNextFocus(current, +1, n));
      break;
    case VK_RETURN:
      // Enter counts only while one of the buttons has the focus; otherwise the message goes on to
      // the focused window.
      if (current >= 0) {
        ChooseButton(current);
        return true;
      }
      break;
    default:
      break;
  }
  // A plain letter chooses a button without Alt. This takes no typing away from the user, since
  // the message text is read-only.
  int idx = MsgLetterKeyButton(static_cast<unsigned>(msg.wParam), s.captions);
  if (idx < 0) return false;
  ChooseButton(idx);
  return true;
}

// Positions count from the bottom edge, so they hold for any box height. With a client height of
// 200 the two separator lines lie at 163 and 164, the button strip runs from 165 to 200 and the
// coloured band ends at 163. The whole area is filled first and the other parts are drawn over it,
// so the order matters.
void Paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  const int r = client.right, b = client.bottom;
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));

  {
    const ScopedPen dark(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DDKSHADOW)));
    const ScopedPen white(CreatePen(PS_SOLID, 1, RGB(255, 255, 255)));
    HGDIOBJ old_pen = SelectObject(dc, dark.get());
    MoveToEx(dc, 0, b - 37, nullptr);
    LineTo(dc, r, b - 37);
    SelectObject(dc, white.get());
    MoveToEx(dc, 0, b - 36, nullptr);
    LineTo(dc, r, b - 36);
    SelectObject(dc, old_pen);  // neither pen is selected when they are deleted
  }

  RECT bottom{0, b - 35, r, b};
  FillRect(dc, &bottom, GetSysColorBrush(COLOR_BTNFACE));
  // The width of 54 must agree with the 54 that MsgBoxOuterSize and MsgEditPlacement reserve, or
  // the text would overlap the band or sit off centre.
  RECT band{0, 0, 54, b - 37};
  const ScopedBrush band_brush(CreateSolidBrush(kBandColour));
  FillRect(dc, &band, band_brush.get());

  // An icon id of 0 means the style asks for no icon.
  if (int icon_id = MsgIconForStyle(Box().style)) {
    HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(icon_id));
    if (icon) DrawIcon(dc, 11, 20, icon);
  }
  EndPaint(window, &ps);
}

LRESULT CALLBACK BoxProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  BoxState& s = Box();
  const UINT autoplay = AutoPlayQueryMessage();
  // Zero is also the number of WM_NULL, so an id of zero must not be compared.
  if (autoplay != 0 && message == autoplay) return 1;
  switch (message) {
    case WM_CREATE:
      // Runs inside CreateWindowExA, so ShowBox has to store timeout_ms before creating the
      // window. Timer messages need a message pump, so the first one is handled after the buttons
      // exist.
      if (s.timeout_ms > 0) SetTimer(window, kTimeoutTimer, s.timeout_ms, nullptr);
      return 0;
    case WM_TIMER:
      if (wparam == kTimeoutTimer) {
        ChooseButton(0);
        return 0;
      }
      break;
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_COMMAND: {
      // The sender is recognised by its handle, so notifications from the text control give -1 and
      // are ignored. The notification code is not examined: giving the buttons BS_NOTIFY would
      // make a mere focus change choose one.
      int idx = ButtonIndex(reinterpret_cast<HWND>(lparam));
      if (idx >= 0) ChooseButton(idx);
      return 0;
    }
    case WM_NOTIFY: {
      const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lparam);
      // Only records what the control asks for; WidenForBold reads it and does the resizing.
      if (hdr && hdr->hwndFrom == s.edit && hdr->code == EN_REQUESTRESIZE) {
        const REQRESIZE* req = reinterpret_cast<const REQRESIZE*>(lparam);
        s.got_request = true;
        s.request_w = req->rc.right - req->rc.left;
        s.request_h = req->rc.bottom - req->rc.top;
      }
      return 0;
    }
    case WM_SYSCOMMAND:
      // The greyed menu item alone does not stop a Close command that arrives as a message
      // (Alt+F4, or another program posting it): refuse it here as well.
      if ((wparam & 0xFFF0) == SC_CLOSE && (s.style & kMsgStyleNoClose)) return 0;
      break;
    case WM_CLOSE:
      KillTimer(window, kTimeoutTimer);
      // The owner must be enabled before the box is destroyed. A disabled window cannot be
      // activated, so Windows would otherwise bring some other window to the front.
      if (s.previous_active) {
        EnableWindow(s.previous_active, TRUE);
        SetActiveWindow(s.previous_active);
        SetFocus(s.previous_active);
      }
      DestroyWindow(window);
      return 0;
    case WM_NCDESTROY:
      // Children are gone by now, so nothing draws with the font any more.
      s.font.reset();
      s.done = true;
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// Creates the text control at a token 10 x 10 size, which ShowBox replaces once the text is
// measured. Returns null only when both the rich-edit control and the static fallback fail.
HWND CreateTextControl(HWND box, UINT style) {
  BoxState& s = Box();
  const DWORD ex = (style & kMsgStyleRtlReading) ? WS_EX_RTLREADING : 0;
  const DWORD align = (style & kMsgStyleRight) ? ES_RIGHT : ES_LEFT;
  HINSTANCE inst = GetModuleHandleA(nullptr);
  HWND edit = CreateWindowExA(ex, Settings().edit_class, "",
                              WS_CHILD | WS_VISIBLE | ES_READONLY | ES_MULTILINE | ES_WANTRETURN | align,
                              0, 0, 10, 10, box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)),
                              inst, nullptr);
  // Must be set before the fallback overwrites edit, since it tells which of the two kinds was
  // created.
  s.rich = edit != nullptr;
  if (!edit) {
    // Without the rich-edit control the message still has to reach the user: a plain multi-line
    // static text, same font and alignment, without the bold runs.
    edit = CreateWindowExA(ex, "STATIC", "",
                           WS_CHILD | WS_VISIBLE | SS_NOPREFIX |
                               ((style & kMsgStyleRight) ? SS_RIGHT : SS_LEFT),
                           0, 0, 10, 10, box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)),
                           inst, nullptr);
  }
  if (!edit) return nullptr;
  SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(s.font.get()), FALSE);
  if (s.rich) {
    // Without this mask the control sends no EN_REQUESTRESIZE, and WidenForBold would take the
    // silence to mean that the text fits.
    SendMessageA(edit, EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE);
    SendMessageA(edit, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_WINDOW));
  }
  return edit;
}

// The text goes in first because the spans are positions within markup.plain. The static fallback
// gets the same plain text and ignores the spans.
void SetMessageText(const MsgMarkup& markup) {
  BoxState& s = Box();
  SetWindowTextA(s.edit, markup.plain.c_str());
  if (!s.rich) return;
  for (const BoldSpan& span : markup.spans) {
    SendMessageA(s.edit, EM_SETSEL, span.start, span.end);
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    // The mask names four effects but only bold is set, so italic, underline and strikeout are
    // cleared over the span.
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
    cf.dwEffects = CFE_BOLD;
    SendMessageA(s.edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  }
  // Drops the last span's selection, so the text does not come up highlighted.
  SendMessageA(s.edit, EM_SETSEL, 0, 0);
}

struct Measured {
  MsgTextSize size;
  int line_height = 0;
};

// Measures with the regular weight only; the extra width of bold runs is left to WidenForBold.
Measured MeasureText(const std::string& plain) {
  BoxState& s = Box();
  HDC dc = GetDC(s.edit);
  // Text extents depend on the font selected in the device context, not on the control's
  // WM_SETFONT. The old font is put back before the context is released.
  HGDIOBJ old_font = SelectObject(dc, s.font.get());
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  int line_height = tm.tmHeight + tm.tmExternalLeading;
  // This face gets one extra pixel per line, so a 13-pixel line counts as 14.
  if (IsMsPGothic(Settings().face)) ++line_height;
  MsgTextSize size = MeasureMsgText(plain, line_height, [dc](std::string_view line) {
    SIZE ext{};
    GetTextExtentPoint32A(dc, line.data(), static_cast<int>(line.size()), &ext);
    return static_cast<int>(ext.cx);
  });
  SelectObject(dc, old_font);
  ReleaseDC(s.edit, dc);
  return {size, line_height};
}

void ResizeControl(HWND control, int width, int height) {
  SetWindowPos(control, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Bold text runs wider than the measured normal weight: widen the control in 10-pixel steps until
// the control says the text fits in the measured height.
void WidenForBold(const std::string& plain, const Measured& m) {
  BoxState& s = Box();
  const MsgTextSize& measured = m.size;
  const int fit_height = MsgBoldFitHeight(plain, measured.height, m.line_height);
  int largest = measured.width;
  // Tries 21 widths, from the measured one to 200 pixels more: a measured width of 300 is tried as
  // 300, 310 and so on up to 500.
  for (int i = 0; i <= 20; ++i) {
    const int width = measured.width + 10 * i;
    ResizeControl(s.edit, width, measured.height);
    // Before the control's first paint, resizing sends no request of its own: ask for it.
    s.got_request = false;
    // The message is sent synchronously, so BoxProc has already stored any reply when this
    // returns.
    SendMessageA(s.edit, EM_REQUESTRESIZE, 0, 0);
    // No reply or a fitting height ends the search, and the control keeps the width just set.
    if (!s.got_request || s.request_h <= fit_height) return;
    // The control's reply is its text width on some systems and its own width on others; the
    // width it was given at this step is what it asked for in the latter, so keep the larger.
    largest = std::max({largest, width, s.request_w});
  }
  // Reached when no step fitted: from a measured width of 300 the control ends at 510 or wider.
  ResizeControl(s.edit, largest + 10, measured.height);
}

// Appends the buttons from left to right, so index 0 is the leftmost: it is the default button,
// gets the first focus and is the one a timeout chooses. The client size must be final, because
// the positions derive from it.
void CreateButtons(const std::string& list, int client_w, int client_h) {
  BoxState& s = Box();
  const std::vector<MsgButtonDef> defs = MsgButtonsForStyle(s.style);
  const int n = static_cast<int>(defs.size());
  HINSTANCE inst = GetModuleHandleA(nullptr);
  for (int i = 0; i < n; ++i) {
    std::string caption = MsgButtonCaption(list, defs[i].caption_item);
    MsgRect r = MsgButtonPlacement(client_w, client_h, i, n);
    HWND button = CreateWindowExA(
        0, "BUTTON", caption.c_str(),
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), r.left,
        r.top, r.width, r.height, s.box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(defs[i].code)),
        inst, nullptr);
    // A button that could not be created is left out of all three lists, which keeps their indexes
    // aligned.
    if (!button) continue;
    SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(s.font.get()), FALSE);
    s.buttons.push_back(button);
    s.captions.push_back(caption);
    s.codes.push_back(defs[i].code);
  }
}

// Returns the chosen code, or kMsgCodeNone when the window cannot be created, the box is closed
// without a button or a quit message ends it. quit and quit_code are written only in the quit
// case, so the caller must initialise them.
int ShowBox(const std::string& text, const std::string& caption, DWORD timeout_ms, UINT style,
            const std::string& buttons, HWND owner, bool* quit, WPARAM* quit_code) {
  BoxState& s = Box();
  // Drops everything left from an earlier box. The fields below have to be filled before the
  // window is created, since BoxProc reads them from its first message on.
  s = BoxState{};
  s.style = style;
  s.timeout_ms = timeout_ms;
  s.previous_active = owner;
  // Disabling the owner is what makes the box modal towards it, so each way out has to enable it
  // again.
  if (owner) EnableWindow(owner, FALSE);

  const BoxSettings& settings = Settings();
  // A negative height asks for the character height rather than the cell height, which is how
  // point sizes are meant.
  s.font.reset(CreateFontA(-PointsToPixels(settings.size), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                           FALSE, static_cast<DWORD>(settings.charset), OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                           settings.face.c_str()));

  PinRichEditLibrary();
  // Held while the box lives, released when the box is done with it.
  const ScopedModule rich_edit(LoadSystemLibrary(kRichEditLibrary));
  HINSTANCE inst = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = BoxProc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kBoxClass;
  RegisterClassA(&wc);

  // Created without WS_VISIBLE, off screen and tiny, because the real size depends on text that is
  // measured later.
  s.box = CreateWindowExA(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, kBoxClass, caption.c_str(),
                          WS_POPUP | WS_CAPTION | WS_SYSMENU, -100, -100, 10, 10, owner, nullptr,
                          inst, nullptr);
  // No WM_CLOSE will run for a window that never existed, so the owner is enabled here.
  if (!s.box) {
    s.font.reset();
    if (owner) EnableWindow(owner, TRUE);
    UnregisterClassA(kBoxClass, inst);
    return kMsgCodeNone;
  }
  if (style & kMsgStyleNoClose)
    EnableMenuItem(GetSystemMenu(s.box, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);

  s.edit = CreateTextControl(s.box, style);
  if (s.edit) {
    const MsgMarkup markup = ConvertMsgMarkup(text);
    SetMessageText(markup);
    const Measured measured = MeasureText(markup.plain);
    // When the text has bold spans, WidenForBold starts again from the measured width without
    // these 10 pixels.
    ResizeControl(s.edit, measured.size.width + 10, measured.size.height);
    if (s.rich && !markup.spans.empty()) WidenForBold(markup.plain, measured);
  }

  // The size is read back from the control because WidenForBold may have changed it. Without a
  // control it stays 0 x 0 and the box still appears with its buttons.
  RECT er{0, 0, 0, 0};
  if (s.edit) GetWindowRect(s.edit, &er);
  const int w = er.right - er.left, h = er.bottom - er.top;
  const MsgMetrics metrics{GetSystemMetrics(SM_CXSIZEFRAME), GetSystemMetrics(SM_CYSIZEFRAME),
                           GetSystemMetrics(SM_CYCAPTION)};
  const MsgTextSize outer = MsgBoxOuterSize(w, h, metrics);
  const CenteredPos pos = CenterInWorkArea(outer.width, outer.height);
  MoveWindow(s.box, pos.left, pos.top, outer.width, outer.height, FALSE);

  RECT client;
  // The client size is valid only after the move above, and both the text and the buttons are
  // placed from it.
  GetClientRect(s.box, &client);
  if (s.edit) {
    const MsgRect place = MsgEditPlacement(client.right, client.bottom, w, h);
    MoveWindow(s.edit, place.left, place.top, place.width, place.height, FALSE);
  }
  CreateButtons(buttons, client.right, client.bottom);
  ShowWindow(s.box, SW_SHOW);
  UpdateWindow(s.box);
  if (!s.buttons.empty()) SetFocus(s.buttons[0]);

  // A quit message closes the box as if by its Close command; the caller hands it on to the loop
  // that was running before.
  const PendingQuit pending = RunDialogLoop(s.box, s.done, FilterKey);
  if (pending.pending) {
    *quit = true;
    *quit_code = pending.code;
    // A quit outranks a button chosen just before it, so the caller sees no choice.
    s.code = kMsgCodeNone;
  }
  if (IsWindow(s.box)) DestroyWindow(s.box);
  // A window class can be unregistered only once its windows are gone, hence the destroy first.
  UnregisterClassA(kBoxClass, inst);
  // Copied out because the reset on the next line clears it.
  const int code = s.code;
  s = BoxState{};
  return code;
}

}  // namespace

void PinRichEditLibrary() {
  // A function-local static loads the library on the first call only, and the handle is never
  // freed here.
  static HMODULE pinned = LoadSystemLibrary(kRichEditLibrary);
  (void)pinned;
}

int MsgBoxShow(int mode, const std::string& text, const std::string& caption, DWORD timeout_ms,
               UINT style, int charset, const std::string& buttons) {
  style = MsgStyleForCharset(style, charset);
  const std::string shown = mode == 0 ? MsgHeadingText(caption, text) : text;
  if (mode == 2) style |= kMsgStyleNoClose;
  // The calling thread's active window becomes the owner. It may be null, and then no window is
  // disabled.
  HWND owner = GetActiveWindow();
  bool quit = false;
  WPARAM quit_code = 0;
  const int code = ShowBox(shown, caption, timeout_ms, style, buttons, owner, &quit, &quit_code);
  // Let the windows behind repaint and settle before the caller carries on.
  WaitPumping(100, 10);
  // Posted after the wait, so the quit message is not yet in the queue while the wait pumps
  // messages.
  if (quit) PostQuitMessage(static_cast<int>(quit_code));
  return code;
}

// Passes a timeout of 0, so this box waits for the user however long it takes.
void ErrorBox(int mode, const std::string& text, const std::string& caption, int charset,
              const std::string& buttons) {
  MsgBoxShow(mode, text, MsgCaptionOrDefault(caption, 0), 0, MB_OK | MB_ICONHAND, charset,
             MsgButtonsOrDefault(buttons));
}

void AttentionBox(int mode, const std::string& text, const std::string& caption, DWORD timeout_ms,
                  int charset, const std::string& buttons) {
  MsgBoxShow(mode, text, MsgCaptionOrDefault(caption, 1), timeout_ms, MB_OK | MB_ICONEXCLAMATION,
             charset, MsgButtonsOrDefault(buttons));
}

// Yes is the leftmost button, so a timeout that runs out returns true just as a click on Yes does.
bool ConfirmBox(int mode, const std::string& text, const std::string& caption, DWORD timeout_ms,
                int charset, const std::string& buttons) {
  return MsgBoxShow(mode, text, MsgCaptionOrDefault(caption, 2), timeout_ms,
                    MB_YESNO | MB_ICONQUESTION, charset, MsgButtonsOrDefault(buttons)) == kMsgCodeYes;
}

// Has no timeout, so true means that the user chose OK.
bool OkCancelBox(int mode, const std::string& text, const std::string& caption, int charset,
                 const std::string& buttons) {
  return MsgBoxShow(mode, text, MsgCaptionOrDefault(caption, 2), 0, MB_OKCANCEL | MB_ICONQUESTION,
                    charset, MsgButtonsOrDefault(buttons)) == kMsgCodeOk;
}

// Unlike the size, the face and the charset are replaced whatever their value.
void SetMsgBoxFont(const std::string& face, int size, int charset) {
  BoxSettings& s = Settings();
  s.face = face;
  s.charset = charset;
  if (size != 0) s.size = size;
}

bool PreloadUiLibraries() {
  const UINT old_mode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  bool rich = false;
  for (const char* name : {"shell32.dll", "USP10.dll", "MSLS31.dll", kRichEditLibrary}) {
    HMODULE module = LoadSystemLibrary(name);
    // Kept loaded on purpose for the life of the process.
    if (name == kRichEditLibrary) rich = module != nullptr;
  }
  SetErrorMode(old_mode);
  return rich;
}

// Only the pointer is stored, so the string must outlive every box that uses it.
void SetMsgBoxEditClassForTesting(const char* class_name) {
  Settings().edit_class = class_name ? class_name : kRichEditClass;
}

}  // namespace velkor
