#include "platform/win32/window_peer_win32.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/ui/std_controls.h"
#include "platform/win32/wide.h"

namespace win32ui {

// The back end's own conversions: a name with a lone surrogate comes back to
// the shell exactly as it was listed.
std::wstring wide(std::string_view utf8) {
  return win32::widen(utf8);
}

std::string utf8(std::wstring_view text) {
  return win32::narrow(text);
}

std::string windowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return utf8(text);
}

// --- shared state -----------------------------------------------------------

UiContext::UiContext() {
  HDC screen = GetDC(nullptr);
  dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  if (dpi_ <= 0) dpi_ = 96;
  // The character set of the ANSI code page: GB2312 on a Chinese system.
  CHARSETINFO info{};
  if (TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<ULONG_PTR>(GetACP())), &info,
                           TCI_SRCCODEPAGE))
    charset_ = static_cast<BYTE>(info.ciCharset);
}

UiContext::~UiContext() {
  for (auto& entry : fonts_) DeleteObject(entry.second);
}

void UiContext::setDpi(int dpi) {
  if (dpi <= 0 || dpi == dpi_) return;
  dpi_ = dpi;
  // Fonts already handed to windows stay alive until the end; new sizes are
  // made as they are asked for.
}

HFONT UiContext::font(const TFont& f, int widthPercent) {
  const int height = px(f.pixelHeight);
  const auto key = std::make_tuple(f.name, height, widthPercent);
  if (auto found = fonts_.find(key); found != fonts_.end()) return found->second;
  LOGFONTW lf{};
  lf.lfHeight = -height;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = charset_;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  const std::wstring face = wide(f.name);
  lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
  if (widthPercent < 100) {
    // The average width of the face at this height, condensed.
    HFONT plain = font(f);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, plain);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    lf.lfWidth = std::max<LONG>(1, tm.tmAveCharWidth * widthPercent / 100);
  }
  HFONT made = CreateFontIndirectW(&lf);
  fonts_[key] = made;
  return made;
}

WindowPeer* UiContext::peerOf(HWND hwnd) const {
  const auto found = peers_.find(hwnd);
  return found != peers_.end() ? found->second : nullptr;
}

// --- peers ------------------------------------------------------------------

WindowPeer::WindowPeer(UiContext& ui, TControl& control, HWND hwnd)
    : ui_(ui), control_(control), hwnd_(hwnd) {
  if (hwnd_ != nullptr) ui_.add(hwnd_, this);
}

WindowPeer::~WindowPeer() {
  if (hwnd_ == nullptr) return;
  ui_.remove(hwnd_);
  if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

void WindowPeer::syncAll() {
  for (Change c : {Change::Bounds, Change::Enabled, Change::Font, Change::Caption, Change::Text,
                   Change::Items, Change::ItemIndex, Change::Value, Change::Lines, Change::Root})
    changed(c);
}

void WindowPeer::changed(Change what) {
  if (hwnd_ == nullptr) return;
  switch (what) {
    case Change::Bounds: {
      const TRect& r = control_.BoundsRect();
      SetWindowPos(hwnd_, nullptr, ui_.px(r.left), ui_.px(r.top), ui_.px(r.width), ui_.px(r.height),
                   SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    case Change::Enabled:
      EnableWindow(hwnd_, control_.Enabled() ? TRUE : FALSE);
      break;
    case Change::Font:
      setFontOn(hwnd_);
      break;
    default:
      break;
  }
  update(what);
}

void WindowPeer::setFontOn(HWND hwnd) const {
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(ui_.font(control_.Font())), TRUE);
}

HBRUSH WindowPeer::colors(HDC dc) {
  const TColor color = control_.Font().color;
  // System colours (top bit set) are the control's own business.
  if ((color & 0x80000000u) == 0) SetTextColor(dc, static_cast<COLORREF>(color));
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return GetSysColorBrush(COLOR_BTNFACE);
}

// --- creation ---------------------------------------------------------------

HWND parentWindowOf(const UiContext& ui, const TControl& control) {
  const TWinControl* parent = control.Parent();
  if (parent == nullptr) return ui.form;
  auto* peer = dynamic_cast<WindowPeer*>(parent->peer());
  return peer != nullptr && peer->hwnd() != nullptr ? peer->hwnd() : ui.form;
}

HWND createChild(UiContext& ui, const TControl& control, const wchar_t* className, DWORD style,
                 DWORD exStyle, const wchar_t* text) {
  const TRect& r = control.BoundsRect();
  const int id = ui.nextId++;
  return CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style,
                         ui.px(r.left), ui.px(r.top), ui.px(r.width), ui.px(r.height),
                         parentWindowOf(ui, control),
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ui.instance, nullptr);
}

HFONT fittingFont(UiContext& ui, HWND hwnd, const TFont& font, const std::wstring& text, int room) {
  HDC dc = GetDC(hwnd);
  const auto width = [&](HFONT f) {
    HGDIOBJ old = SelectObject(dc, f);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    return size.cx;
  };
  const int percent =
      fittingCaptionPercent(room, [&](int p) { return static_cast<int>(width(ui.font(font, p))); });
  ReleaseDC(hwnd, dc);
  return ui.font(font, percent);
}

void postDeferred(const UiContext& ui, HWND hwnd, WPARAM what, LPARAM data) {
  // The data rides in a small heap block: a posted message has two words.
  auto* payload = new std::pair<HWND, LPARAM>(hwnd, data);
  if (!PostMessageW(ui.form, kDeferredMessage, what, reinterpret_cast<LPARAM>(payload)))
    delete payload;
}

namespace {

LRESULT CALLBACK containerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                               UINT_PTR /*id*/, DWORD_PTR form) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
      return SendMessageW(reinterpret_cast<HWND>(form), message, wParam, lParam);
    case WM_CLOSE:
      // A group box is no window to close: a multi-line edit inside one
      // posts this to it on Esc, and the default handling would destroy the
      // box with the edit.
      return 0;
    case WM_ERASEBKGND: {
      // A group box paints only its frame and caption; what lies between its
      // children is the window's button face.
      RECT r{};
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, containerProc, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

void forwardToForm(HWND container) {
  HWND form = GetAncestor(container, GA_ROOT);
  SetWindowSubclass(container, containerProc, 0, reinterpret_cast<DWORD_PTR>(form));
}

}  // namespace win32ui
