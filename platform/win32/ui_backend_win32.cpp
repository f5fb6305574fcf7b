#include "platform/win32/ui_backend_win32.h"

#include <windows.h>

#include <commctrl.h>
#include <initguid.h>
#include <oleacc.h>
#include <shobjidl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <vector>

#include "platform/ui/peers.h"
#include "platform/ui/shell_list_view.h"
#include "platform/ui/std_controls.h"
#include "platform/ui/timer.h"
#include "platform/ui/tree_view.h"
#include "platform/win32/busy_win32.h"
#include "platform/win32/shell_list_view_win32.h"
#include "platform/win32/window_peer_win32.h"

namespace win32ui {
namespace {

constexpr wchar_t kFormClass[] = L"TavrinForm";
constexpr wchar_t kApplicationClass[] = L"TavrinApplication";
constexpr UINT kActivateForm = WM_APP + 2;

// --- standard controls ------------------------------------------------------

class GroupBoxPeer : public WindowPeer {
 public:
  using Control = TGroupBox;
  GroupBoxPeer(UiContext& ui, TGroupBox& box)
      : WindowPeer(ui, box, createChild(ui, box, L"BUTTON", BS_GROUPBOX, WS_EX_CONTROLPARENT)),
        box_(box) {
    forwardToForm(hwnd_);
  }

 protected:
  void update(Change what) override {
    if (what == Change::Caption) SetWindowTextW(hwnd_, wide(box_.Caption()).c_str());
  }

 private:
  TGroupBox& box_;
};

// A label is one line that never wraps. It keeps the layout's width: the
// face this system substitutes for the layout's font may be wider than the
// one it was drawn for, so a caption that would not fit (a clock in a long
// regional form, a high density) is drawn condensed rather than cut off. It
// grows to the height of its text, as a label sized by its text does, since
// the substituted face may be taller too.
class LabelPeer : public WindowPeer {
 public:
  using Control = TLabel;
  LabelPeer(UiContext& ui, TLabel& label)
      : WindowPeer(ui, label, createChild(ui, label, L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX)),
        label_(label) {}

 protected:
  void update(Change what) override {
    if (what != Change::Caption && what != Change::Font && what != Change::Bounds) return;
    const std::wstring caption = wide(label_.Caption());
    HFONT font = fittingFont(ui_, hwnd_, label_.Font(), caption, ui_.px(label_.Width()));
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetWindowTextW(hwnd_, caption.c_str());
    const int height = std::max(ui_.px(label_.Height()), textHeight(font));
    RECT r{};
    GetClientRect(hwnd_, &r);
    if (r.bottom != height)
      SetWindowPos(hwnd_, nullptr, 0, 0, ui_.px(label_.Width()), height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

 private:
  int textHeight(HFONT font) const {
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    return tm.tmHeight;
  }

  TLabel& label_;
};

class ButtonPeer : public WindowPeer {
 public:
  using Control = TButton;
  ButtonPeer(UiContext& ui, TButton& button)
      : WindowPeer(ui, button, createChild(ui, button, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP)),
        button_(button) {}

  bool command(HWND, WORD code) override {
    if (code != BN_CLICKED) return false;
    button_.Click();
    return true;
  }

 protected:
  void update(Change what) override {
    if (what == Change::Caption) SetWindowTextW(hwnd_, wide(button_.Caption()).c_str());
  }

 private:
  TButton& button_;
};

class EditPeer : public WindowPeer {
 public:
  using Control = TEdit;
  EditPeer(UiContext& ui, TEdit& edit)
      : WindowPeer(ui, edit,
                   createChild(ui, edit, L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE)),
        edit_(edit) {
    // No length limit, as the layout has it.
    SendMessageW(hwnd_, EM_SETLIMITTEXT, 0, 0);
  }

  bool command(HWND, WORD code) override {
    if (code != EN_CHANGE || setting_) return false;
    edit_.userChangedText(windowText(hwnd_));
    return true;
  }

 protected:
  void update(Change what) override {
    if (what != Change::Text) return;
    setting_ = true;
    SetWindowTextW(hwnd_, wide(edit_.Text()).c_str());
    setting_ = false;
  }

 private:
  TEdit& edit_;
  bool setting_ = false;
};

// The log: an edit control the user can edit as any memo. Lines arrive in
// batches and go in as replacements at the end, so the control wraps and
// repaints once per slice, not once per line. The control takes its time
// with each line it wraps (about a tenth of a millisecond under Wine), so a
// burst of many thousands goes in slices of about kSliceTime, the rest at
// the next turn of a short timer: paints and what the system asks come in
// between, and the window keeps answering.
// An edit control that wraps its lines at its width takes every line in
// again whenever its size changes: tens of microseconds a line, seconds for
// a log of many thousands. When no line comes near the edge at either width
// the wrap cannot change, and the control need not hear of the new size: it
// keeps the layout it has, which is the same. This knows the logical lines
// the control holds and the widest of them, and tells the control its size
// after all as soon as a line added or typed would come near the edge of
// the width the control formats for or the one it has.
class WrapWatch {
 public:
  // Measured in a memory device context of its own: a window's costs a trip
  // to the window system each time.
  explicit WrapWatch(HWND edit) : edit_(edit), dc_(CreateCompatibleDC(nullptr)) {
    formatted_ = clientSize();
    old_ = SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT));
    takeFont();
  }
  ~WrapWatch() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  WrapWatch(const WrapWatch&) = delete;
  WrapWatch& operator=(const WrapWatch&) = delete;

  // Before lines go in at the end, each followed by a line break, after one
  // more break when `breakFirst`.
  void adding(const std::vector<std::wstring>& lines, bool breakFirst) {
    if (!stale_) {
      for (const std::wstring& line : lines) widest_ = std::max(widest_, width(line));
      lines_ += lines.size() + (breakFirst ? 1 : 0);
    }
    if (behind() && !fitsBoth()) catchUp();
  }
  void added() { length_ = GetWindowTextLengthW(edit_); }
  // After the control's text changed by any other way (typed, pasted, set).
  // A keystroke changes the line at the caret alone; anything larger has
  // every line measured again, at once when the control is behind.
  void changed() {
    const int length = GetWindowTextLengthW(edit_);
    const bool keystroke = std::abs(length - length_) <= 2;
    length_ = length;
    if (!keystroke || stale_) {
      stale_ = true;
      if (!behind()) return;  // the control wrapped it at its width: measured at the next resize
      measureAll();
      if (!fitsBoth()) catchUp();
      return;
    }
    widest_ = std::max(widest_, caretLineWidth());
    if (fitsBoth()) {
      // No line wraps: the control's lines are the logical ones.
      lines_ = static_cast<std::size_t>(SendMessageW(edit_, EM_GETLINECOUNT, 0, 0));
      return;
    }
    stale_ = true;
    if (behind()) catchUp();
  }
  // The control took its lines in again for its size of now, or for a new
  // font, which makes every width another.
  void formatted(bool newFont) {
    formatted_ = clientSize();
    length_ = GetWindowTextLengthW(edit_);
    if (!newFont) return;
    takeFont();
    measureAll();
  }

  // Whether the control may go without hearing of a new client size: the
  // same height, no line wrapped now, and the widest line a character clear
  // of the new width's edge.
  bool keepsTheWrap(int clientWidth, int clientHeight) {
    if (catchingUp_ || clientHeight != formatted_.cy) return false;
    if (stale_) measureAll();
    if (static_cast<std::size_t>(SendMessageW(edit_, EM_GETLINECOUNT, 0, 0)) != lines_)
      return false;
    return widest_ + slack_ <= formatWidth() + (clientWidth - formatted_.cx);
  }

 private:
  // A line's width in the control's font; a line with a tab counts as one
  // that may wrap, the control's tab stops being its own.
  LONG width(std::wstring_view line) const {
    if (line.find(L'\t') != std::wstring_view::npos) return kUnknown;
    SIZE size{};
    GetTextExtentPoint32W(dc_, line.data(), static_cast<int>(line.size()), &size);
    return size.cx;
  }
  // Takes the control's font for measuring, and what the control's own
  // measuring may add to this one's: a character.
  void takeFont() {
    SelectObject(dc_, reinterpret_cast<HGDIOBJ>(SendMessageW(edit_, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_, &tm);
    slack_ = tm.tmAveCharWidth;
  }
  static constexpr LONG kUnknown = 1 << 28;

  SIZE clientSize() const {
    RECT r{};
    GetClientRect(edit_, &r);
    return {r.right, r.bottom};
  }
  LONG formatWidth() const {
    RECT format{};
    SendMessageW(edit_, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    return format.right - format.left;
  }
  // The control formats for another size than it has.
  bool behind() const {
    const SIZE now = clientSize();
    return now.cx != formatted_.cx || now.cy != formatted_.cy;
  }
  // Every line a character clear of the edge at the width formatted for
  // and at the width of now.
  bool fitsBoth() const {
    const LONG format = formatWidth();
    const LONG now = format + (clientSize().cx - formatted_.cx);
    return widest_ + slack_ <= std::min(format, now);
  }
  // Tells the control its size after all: every line goes in again.
  void catchUp() {
    const SIZE now = clientSize();
    catchingUp_ = true;
    SendMessageW(edit_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(now.cx, now.cy));
    catchingUp_ = false;
  }

  // The logical line around the caret.
  LONG caretLineWidth() const {
    DWORD from = 0;
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&from), 0);
    const std::wstring all = text();
    const std::size_t at = std::min<std::size_t>(from, all.size());
    const std::size_t before = at == 0 ? std::wstring::npos : all.rfind(L'\n', at - 1);
    const std::size_t begin = before == std::wstring::npos ? 0 : before + 1;
    const std::size_t after = all.find(L'\r', at);
    return width(std::wstring_view(all).substr(
        begin, (after == std::wstring::npos ? all.size() : after) - begin));
  }
  std::wstring text() const {
    const int length = GetWindowTextLengthW(edit_);
    std::wstring all(static_cast<std::size_t>(length) + 1, L'\0');
    all.resize(static_cast<std::size_t>(GetWindowTextW(edit_, all.data(), length + 1)));
    return all;
  }

  void measureAll() {
    stale_ = false;
    widest_ = 0;
    lines_ = 1;
    const std::wstring all = text();
    length_ = static_cast<int>(all.size());
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = all.find(L"\r\n", start);
      const std::wstring_view line =
          std::wstring_view(all).substr(start, end == std::wstring::npos ? end : end - start);
      widest_ = std::max(widest_, width(line));
      if (end == std::wstring::npos) break;
      ++lines_;
      start = end + 2;
    }
  }

  HWND edit_;
  HDC dc_;
  HGDIOBJ old_ = nullptr;
  LONG slack_ = 0;
  // The client size the control last formatted its lines for.
  SIZE formatted_{};
  // Logical lines (one more than line breaks) and the widest, in pixels.
  std::size_t lines_ = 1;
  LONG widest_ = 0;
  // The text's length when last seen, to tell a keystroke from a paste.
  int length_ = 0;
  // The text changed since it was measured; it starts empty.
  bool stale_ = false;
  bool catchingUp_ = false;
};

class MemoPeer : public WindowPeer {
 public:
  using Control = TMemo;
  MemoPeer(UiContext& ui, TMemo& memo)
      : WindowPeer(
            ui, memo,
            createChild(ui, memo, L"EDIT",
                        ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_NOHIDESEL | WS_TABSTOP,
                        WS_EX_CLIENTEDGE)),
        memo_(memo) {
    // The default limit of 30,000 characters would drop lines without a word.
    SendMessageW(hwnd_, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    SetWindowSubclass(hwnd_, memoProc, 0, reinterpret_cast<DWORD_PTR>(this));
  }

  bool command(HWND, WORD code) override {
    if (code != EN_CHANGE || appending_) return false;
    wrap_.changed();
    return true;
  }
  ~MemoPeer() override {
    if (!IsWindow(hwnd_)) return;
    KillTimer(hwnd_, kMoreLines);
    RemoveWindowSubclass(hwnd_, memoProc, 0);
  }
  MemoPeer(const MemoPeer&) = delete;
  MemoPeer& operator=(const MemoPeer&) = delete;

 protected:
  void update(Change what) override {
    if (what == Change::Lines) showSlice();
  }

 private:
  static constexpr UINT_PTR kMoreLines = 0x7A11;
  static constexpr std::chrono::milliseconds kSliceTime{40};

  void showSlice() {
    KillTimer(hwnd_, kMoreLines);
    const auto& lines = memo_.Lines();
    if (shown_ >= lines.size()) return;
    const auto started = std::chrono::steady_clock::now();
    const std::size_t end = shown_ + std::min(lines.size() - shown_, slice_);
    const std::size_t count = end - shown_;
    std::wstring batch;
    const int length = GetWindowTextLengthW(hwnd_);
    // A last line that holds text without a line break (the user typed it)
    // gets one first.
    if (length > 0) {
      const LRESULT last = SendMessageW(hwnd_, EM_LINEFROMCHAR, static_cast<WPARAM>(length), 0);
      const LRESULT start = SendMessageW(hwnd_, EM_LINEINDEX, static_cast<WPARAM>(last), 0);
      if (start >= 0 && SendMessageW(hwnd_, EM_LINELENGTH, static_cast<WPARAM>(start), 0) > 0)
        batch += L"\r\n";
    }
    const bool breakFirst = !batch.empty();
    std::vector<std::wstring> added;
    added.reserve(count);
    for (; shown_ < end; ++shown_) {
      added.push_back(wide(lines[shown_]));
      batch += added.back();
      batch += L"\r\n";
    }
    wrap_.adding(added, breakFirst);
    SendMessageW(hwnd_, EM_SETSEL, static_cast<WPARAM>(length), length);
    appending_ = true;
    SendMessageW(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(batch.c_str()));
    appending_ = false;
    wrap_.added();
    SendMessageW(hwnd_, EM_SCROLLCARET, 0, 0);
    // The next slice as large as this one's pace allows within kSliceTime.
    const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
    const auto budget = std::chrono::microseconds(kSliceTime).count();
    slice_ = spent > 0 ? static_cast<std::size_t>(static_cast<long long>(count) * budget / spent)
                       : slice_ * 2;
    slice_ = std::clamp<std::size_t>(slice_, 16, 1 << 16);
    if (shown_ < lines.size()) SetTimer(hwnd_, kMoreLines, USER_TIMER_MINIMUM, nullptr);
  }

  // The log is the only record of what was deleted: reaching it by Tab
  // selects nothing (one key would replace it all), the caret stays where it
  // was; and Tab, Shift+Tab and Ctrl+Tab go on to the next control as from
  // any other, instead of being typed or trapping the keyboard here. Esc
  // goes to the dialog manager too, as from any other control: the edit
  // itself would post a close to its parent.
  static LRESULT CALLBACK memoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                   DWORD_PTR self) {
    auto* peer = reinterpret_cast<MemoPeer*>(self);
    switch (message) {
      case WM_TIMER:
        if (wParam != kMoreLines) break;
        peer->showSlice();
        return 0;
      case WM_SIZE:
        // A new width that cannot change the wrap: the control keeps its
        // layout, which is the same, instead of taking every line in again.
        if (wParam == SIZE_RESTORED && peer->wrap_.keepsTheWrap(LOWORD(lParam), HIWORD(lParam)))
          return 0;
        [[fallthrough]];
      case WM_SETFONT: {
        const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
        peer->wrap_.formatted(message == WM_SETFONT);
        return result;
      }
      case WM_SETTEXT: {
        const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
        peer->wrap_.changed();
        return result;
      }
      default:
        break;
    }
    if (message != WM_GETDLGCODE) return DefSubclassProc(hwnd, message, wParam, lParam);
    LRESULT code = DefSubclassProc(hwnd, message, wParam, lParam) & ~DLGC_HASSETSEL;
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (msg != nullptr && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) &&
        (msg->wParam == VK_TAB || msg->wParam == VK_ESCAPE))
      code &= ~(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE | DLGC_WANTTAB);
    return code;
  }

  TMemo& memo_;
  std::size_t shown_ = 0;
  std::size_t slice_ = 256;
  bool appending_ = false;
  WrapWatch wrap_{hwnd_};
};

// A group box with one auto radio button per item, one column; the group is
// one tab stop, the arrow keys move inside it.
class RadioGroupPeer : public WindowPeer {
 public:
  using Control = TRadioGroup;
  RadioGroupPeer(UiContext& ui, TRadioGroup& group)
      : WindowPeer(ui, group, createChild(ui, group, L"BUTTON", BS_GROUPBOX, WS_EX_CONTROLPARENT)),
        group_(group) {
    forwardToForm(hwnd_);
  }
  ~RadioGroupPeer() override {
    for (HWND radio : radios_) ui_.remove(radio);
  }

  bool command(HWND from, WORD code) override {
    if (code != BN_CLICKED) return false;
    const auto found = std::find(radios_.begin(), radios_.end(), from);
    if (found == radios_.end()) return false;
    group_.userSelected(static_cast<int>(found - radios_.begin()));
    return true;
  }

 protected:
  void update(Change what) override {
    switch (what) {
      case Change::Caption:
        SetWindowTextW(hwnd_, wide(group_.Caption()).c_str());
        break;
      case Change::Items:
        rebuild();
        break;
      case Change::ItemIndex:
        showIndex();
        break;
      case Change::Bounds:
        placeItems();
        break;
      case Change::Enabled:
        for (HWND radio : radios_) EnableWindow(radio, group_.Enabled() ? TRUE : FALSE);
        break;
      case Change::Font:
        for (HWND radio : radios_) setFontOn(radio);
        break;
      default:
        break;
    }
  }

 private:
  void rebuild() {
    for (HWND radio : radios_) {
      ui_.remove(radio);
      DestroyWindow(radio);
    }
    radios_.clear();
    bool first = true;
    for (const auto& item : group_.Items()) {
      const DWORD style = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON |
                          (first ? WS_GROUP | WS_TABSTOP : 0) |
                          (group_.Enabled() ? 0 : WS_DISABLED);
      HWND radio = CreateWindowExW(0, L"BUTTON", wide(item).c_str(), style, 0, 0, 0, 0, hwnd_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(ui_.nextId++)),
                                   ui_.instance, nullptr);
      first = false;
      setFontOn(radio);
      ui_.add(radio, this);
      radios_.push_back(radio);
    }
    placeItems();
    showIndex();
  }
  // One column, the items spread evenly over the area under the caption.
  void placeItems() {
    if (radios_.empty()) return;
    for (std::size_t i = 0; i < radios_.size(); ++i) {
      const TRect r = group_.ItemBounds(static_cast<int>(i));
      SetWindowPos(radios_[i], nullptr, ui_.px(r.left), ui_.px(r.top), ui_.px(r.width),
                   ui_.px(r.height), SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  void showIndex() {
    for (std::size_t i = 0; i < radios_.size(); ++i)
      SendMessageW(radios_[i], BM_SETCHECK,
                   static_cast<int>(i) == group_.ItemIndex() ? BST_CHECKED : BST_UNCHECKED, 0);
  }

  TRadioGroup& group_;
  std::vector<HWND> radios_;
};

// The time picker: hours, minutes and seconds with up and down arrows, in the
// user's long time form. The value's date part is the model's and stays.
class TimePickerPeer : public WindowPeer {
 public:
  using Control = TDateTimePicker;
  TimePickerPeer(UiContext& ui, TDateTimePicker& picker)
      : WindowPeer(ui, picker,
                   createChild(ui, picker, DATETIMEPICK_CLASSW,
                               (picker.Kind() == TDateTimeKind::dtkTime ? DTS_TIMEFORMAT : 0) |
                                   WS_TABSTOP)),
        picker_(picker) {}

  bool notify(NMHDR* header, LRESULT& result) override {
    if (header->code != DTN_DATETIMECHANGE) return false;
    const auto* change = reinterpret_cast<NMDATETIMECHANGE*>(header);
    result = 0;
    if (change->dwFlags != GDT_VALID || setting_) return true;
    const SYSTEMTIME& st = change->st;
    picker_.userChangedTime(st.wHour, st.wMinute, st.wSecond, 0);
    return true;
  }

 protected:
  void update(Change what) override {
    if (what == Change::Font || what == Change::Bounds) fitFont();
    if (what != Change::Value) return;
    const DateParts p = DecodeDateTime(picker_.DateTime());
    // The control knows no dates before 1753; a time picker shows none anyway.
    SYSTEMTIME st{};
    GetLocalTime(&st);
    st.wHour = static_cast<WORD>(p.hour);
    st.wMinute = static_cast<WORD>(p.minute);
    st.wSecond = static_cast<WORD>(p.second);
    st.wMilliseconds = 0;
    setting_ = true;
    SendMessageW(hwnd_, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    setting_ = false;
  }

 private:
  // The widest time of the user's long time form, and the arrows beside it.
  void fitFont() {
    SYSTEMTIME widest{};
    widest.wYear = 2000;
    widest.wMonth = 1;
    widest.wDay = 1;
    widest.wHour = 18;
    widest.wMinute = 58;
    widest.wSecond = 58;
    wchar_t text[64] = L"";
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &widest, nullptr, text, 64);
    const int room =
        ui_.px(picker_.Width()) - GetSystemMetrics(SM_CXVSCROLL) - 3 * GetSystemMetrics(SM_CXEDGE);
    SendMessageW(hwnd_, WM_SETFONT,
                 reinterpret_cast<WPARAM>(fittingFont(ui_, hwnd_, picker_.Font(), text, room)),
                 TRUE);
  }

  TDateTimePicker& picker_;
  bool setting_ = false;
};

// --- folder list ------------------------------------------------------------

// The tree view raises NM_CLICK when a left press on it is released on it
// without a drag, before it moves its own selection. A press on an entry
// (its text or icon) selects that entry first, as the framework's tree view
// has it; a press elsewhere leaves the selection alone. The click event runs
// after the tree view has finished with the input, so an error box it opens
// does not sit inside the control's own mouse handling.
class TreeViewPeer : public WindowPeer {
 public:
  using Control = TTreeView;
  TreeViewPeer(UiContext& ui, TTreeView& tree)
      : WindowPeer(ui, tree,
                   createChild(ui, tree, WC_TREEVIEWW,
                               TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS |
                                   (tree.ReadOnly() ? 0 : TVS_EDITLABELS) |
                                   (tree.HideSelection() ? 0 : TVS_SHOWSELALWAYS) | WS_TABSTOP,
                               WS_EX_CLIENTEDGE)),
        tree_(tree) {
    SendMessageW(hwnd_, TVM_SETINDENT, static_cast<WPARAM>(ui.px(tree.Indent())), 0);
  }

  bool notify(NMHDR* header, LRESULT& result) override {
    switch (header->code) {
      case TVN_SELCHANGEDW: {
        const auto* change = reinterpret_cast<NMTREEVIEWW*>(header);
        tree_.userSelected(nodeOf(change->itemNew.hItem));
        return true;
      }
      case TVN_BEGINLABELEDITW:
        result = FALSE;
        return true;
      case TVN_ENDLABELEDITW: {
        const auto* edit = reinterpret_cast<NMTVDISPINFOW*>(header);
        if (edit->item.pszText == nullptr) {
          result = FALSE;
          return true;
        }
        if (TTreeNode* node = nodeOf(edit->item.hItem))
          tree_.userEditedText(node, utf8(edit->item.pszText));
        result = TRUE;
        return true;
      }
      case NM_CLICK: {
        const DWORD pos = GetMessagePos();
        TVHITTESTINFO hit{};
        hit.pt = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
        ScreenToClient(hwnd_, &hit.pt);
        const auto item = reinterpret_cast<HTREEITEM>(
            SendMessageW(hwnd_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        if (item != nullptr && (hit.flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON)) != 0) {
          SendMessageW(hwnd_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
          tree_.userSelected(nodeOf(item));
        }
        postDeferred(ui_, hwnd_, kClick);
        result = 0;
        return true;
      }
      default:
        return false;
    }
  }

  void deferred(WPARAM what, LPARAM) override {
    if (what == kClick) tree_.Click();
  }

 protected:
  void update(Change what) override {
    if (what != Change::Items) return;
    for (int i = static_cast<int>(items_.size()); i < tree_.Items().Count(); ++i) {
      std::wstring text = wide(tree_.Items()[i]->Text());
      TVINSERTSTRUCTW insert{};
      insert.hParent = TVI_ROOT;
      insert.hInsertAfter = TVI_LAST;
      insert.item.mask = TVIF_TEXT | TVIF_PARAM;
      insert.item.pszText = text.data();
      insert.item.lParam = i;
      items_.push_back(reinterpret_cast<HTREEITEM>(
          SendMessageW(hwnd_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert))));
    }
  }

 private:
  static constexpr WPARAM kClick = 1;

  TTreeNode* nodeOf(HTREEITEM item) const {
    if (item == nullptr) return nullptr;
    const auto found = std::find(items_.begin(), items_.end(), item);
    const auto index = static_cast<int>(found - items_.begin());
    return found != items_.end() && index < tree_.Items().Count() ? tree_.Items()[index] : nullptr;
  }

  TTreeView& tree_;
  std::vector<HTREEITEM> items_;
};

// --- the form ---------------------------------------------------------------

class FormPeer : public WindowPeer {
 public:
  FormPeer(UiContext& ui, TForm& form, HWND hwnd) : WindowPeer(ui, form, hwnd), form_(form) {}
  ~FormPeer() override { hwnd_ = nullptr; }  // the window ends with the program's loop

  void changed(Change what) override {
    // The client size is the window's own business: the model follows it.
    if (what == Change::Caption) SetWindowTextW(hwnd_, wide(form_.Caption()).c_str());
  }

 private:
  TForm& form_;
};

// Ticks are WM_TIMER messages of the form's window: the system makes at most
// one pending at a time, and the modal loop of a message box dispatches them
// too, so the clock goes on while the error box is open.
class TimerPeer : public ControlPeer {
 public:
  TimerPeer(UiContext& ui, TTimer& timer, UINT_PTR id) : ui_(ui), timer_(timer), id_(id) {
    changed(Change::Timer);
  }
  ~TimerPeer() override {
    if (ui_.form != nullptr) KillTimer(ui_.form, id_);
  }
  void changed(Change what) override {
    if (what != Change::Timer || ui_.form == nullptr) return;
    if (timer_.Running())
      SetTimer(ui_.form, id_, static_cast<UINT>(timer_.Interval()), nullptr);
    else
      KillTimer(ui_.form, id_);
  }

 private:
  UiContext& ui_;
  TTimer& timer_;
  UINT_PTR id_;
};

// The shell list view's peer lives in a file of its own.
struct ShellListViewPeerMaker {
  using Control = TShellListView;
  static std::unique_ptr<WindowPeer> make(TShellListView& view, UiContext& ui) {
    return makeShellListViewPeer(ui, view);
  }
};

using Peers = PeerTable<WindowPeer, ShellListViewPeerMaker, TreeViewPeer, MemoPeer, EditPeer,
                        ButtonPeer, RadioGroupPeer, GroupBoxPeer, TimePickerPeer, LabelPeer>;

// The shell's taskbar list, made at the first state shown; nothing where
// the shell has none. A button not there yet shows nothing.
class ShellTaskbarProgress : public TaskbarProgress {
 public:
  ShellTaskbarProgress() = default;
  ~ShellTaskbarProgress() override {
    if (list_ != nullptr) list_->Release();
  }
  ShellTaskbarProgress(const ShellTaskbarProgress&) = delete;
  ShellTaskbarProgress& operator=(const ShellTaskbarProgress&) = delete;

  void show(HWND button, TaskbarState state) override {
    if (list_ == nullptr && !tried_) {
      tried_ = true;
      if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ITaskbarList3, reinterpret_cast<void**>(&list_))))
        list_ = nullptr;
      if (list_ != nullptr && FAILED(list_->HrInit())) {
        list_->Release();
        list_ = nullptr;
      }
    }
    if (list_ == nullptr) return;
    const TBPFLAG flag = state == TaskbarState::Busy        ? TBPF_INDETERMINATE
                         : state == TaskbarState::CloseHeld ? TBPF_PAUSED
                                                            : TBPF_NOPROGRESS;
    (void)list_->SetProgressState(button, flag);  // no button yet: nothing to show
  }

 private:
  ITaskbarList3* list_ = nullptr;
  bool tried_ = false;
};

bool minimisedStart(int showCommand) {
  return showCommand == SW_SHOWMINIMIZED || showCommand == SW_MINIMIZE ||
         showCommand == SW_SHOWMINNOACTIVE;
}

class Win32UiBackend : public UiBackend {
 public:
  Win32UiBackend(int showCommand, std::unique_ptr<TaskbarProgress> taskbar)
      : showCommand_(showCommand), taskbar_(std::move(taskbar)) {
    ui_.instance = GetModuleHandleW(nullptr);
    // Names for screen readers where a control has no caption of its own.
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IAccPropServices, reinterpret_cast<void**>(&accProps_))))
      accProps_ = nullptr;
  }
  ~Win32UiBackend() override {
    timers_.clear();
    if (accProps_ != nullptr) accProps_->Release();
    if (ui_.form != nullptr && IsWindow(ui_.form)) DestroyWindow(ui_.form);
    if (application_ != nullptr && IsWindow(application_)) DestroyWindow(application_);
  }

  void realize(TForm& form) override {
    registerClasses();
    form_ = &form;
    const std::wstring title = wide(form.Application().Title());
    const TRect r = form.WindowRect();
    // The taskbar button belongs to a window of the application's own that
    // carries the title; the form is owned by it and has none.
    application_ = CreateWindowExW(
        0, kApplicationClass, title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
        ui_.px(r.left), ui_.px(r.top), 0, 0, nullptr, nullptr, ui_.instance, this);
    ui_.form = CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, wide(form.Caption()).c_str(),
                               WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, ui_.px(r.left), ui_.px(r.top),
                               ui_.px(r.width), ui_.px(r.height), application_, nullptr,
                               ui_.instance, this);
    if (ui_.form == nullptr) throw std::runtime_error("CreateWindowExW failed");
    setIcons(form);
    form.attachPeer(std::make_unique<FormPeer>(ui_, form, ui_.form));
    RECT client{};
    GetClientRect(ui_.form, &client);
    form.SetClientSize(ui_.layout(client.right), ui_.layout(client.bottom));
    realizeControls<WindowPeer>(
        form, [this](TControl& c) { return Peers::make(c, ui_); },
        [this](TControl& c, WindowPeer& peer) { attached(c, peer); });
    chainTabOrder(form);
    UINT_PTR id = 1;
    for (TComponent* c : form.Components())
      if (auto* timer = dynamic_cast<TTimer*>(c)) {
        timers_.push_back(timer);
        timer->attachPeer(std::make_unique<TimerPeer>(ui_, *timer, id++));
      }
  }

  void showErrorBox(const ErrorBox& box) override {
    HWND owner = ui_.form != nullptr && IsWindow(ui_.form) ? ui_.form : nullptr;
    MessageBoxW(owner, wide(box.text).c_str(), wide(box.caption).c_str(),
                MB_OK | (box.warning ? MB_ICONWARNING : MB_ICONERROR));
  }

  int run(TForm& mainForm) override {
    if (ui_.form == nullptr || &mainForm != form_) return 1;
    if (minimisedStart(showCommand_)) {
      // Stays minimised; shown, and its show event run, at the first restore.
      awaitingRestore_ = true;
      ShowWindow(application_, SW_SHOWMINNOACTIVE);
    } else {
      ShowWindow(application_, SW_SHOWNOACTIVATE);
      showForm(showCommand_ == SW_SHOWMAXIMIZED || showCommand_ == SW_MAXIMIZE ? SW_SHOWMAXIMIZED
                                                                               : SW_SHOWNORMAL);
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (IsDialogMessageW(ui_.form, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
  }

  void runBusy(const std::function<void()>& work, const std::function<void()>& refresh) override {
    struct Busy {
      Win32UiBackend& backend;
      BusyCursor cursor;
      explicit Busy(Win32UiBackend& b) : backend(b) {
        backend.updateCursor();
        backend.taskbarProgress(TaskbarState::Busy);
      }
      ~Busy() {
        backend.busyEvents_.repostQuit();
        backend.taskbarProgress(TaskbarState::Idle);
      }
      Busy(const Busy&) = delete;
      Busy& operator=(const Busy&) = delete;
    };
    {
      const Busy busy(*this);
      busy_.run(work, refresh);
    }
    updateCursor();
  }
  void wakeBusy() override { busy_.wake(); }

 private:
  // The busy loop's events, and the close it holds shown on the window: the
  // form takes no input, and its caption and the taskbar button's say the
  // window closes when the clean is over.
  class BusyEvents : public Win32BusyEvents {
   public:
    explicit BusyEvents(Win32UiBackend& backend) : backend_(backend) {}
    void showCloseHeld() override {
      HWND form = backend_.ui_.form;
      if (form == nullptr) return;
      EnableWindow(form, FALSE);
      const std::wstring suffix = wide(kCloseHeldSuffix);
      for (HWND w : {form, backend_.application_})
        SetWindowTextW(w, (windowTextW(w) + suffix).c_str());
      backend_.taskbarProgress(TaskbarState::CloseHeld);
    }
    void closeNow() override {
      HWND form = backend_.ui_.form;
      if (form == nullptr) return;
      EnableWindow(form, TRUE);
      // Posted: the handler that started the work returns first.
      PostMessageW(form, WM_CLOSE, 0, 0);
    }

   private:
    static std::wstring windowTextW(HWND w) {
      std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
      text.resize(
          static_cast<std::size_t>(GetWindowTextW(w, text.data(), static_cast<int>(text.size()))));
      return text;
    }
    Win32UiBackend& backend_;
  };

  void taskbarProgress(TaskbarState state) {
    if (taskbar_ != nullptr && application_ != nullptr) taskbar_->show(application_, state);
  }

  // Sets the cursor over our windows as they would set it now (the busy one
  // while busy), without waiting for the mouse to move.
  void updateCursor() {
    POINT at{};
    if (!GetCursorPos(&at)) return;
    HWND under = WindowFromPoint(at);
    if (under == nullptr || GetWindowThreadProcessId(under, nullptr) != GetCurrentThreadId())
      return;
    const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
    SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                 MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
  }

  // The show event runs before the window is visible, so a clean that it
  // starts ends before anything is drawn.
  void showForm(int how) {
    if (!shown_) {
      shown_ = true;
      form_->DoShow();
    }
    ShowWindow(ui_.form, how);
    UpdateWindow(ui_.form);
  }

  void registerClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    HICON icon = LoadIconW(ui_.instance, L"MAINICON");
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = formProc;
    wc.hInstance = ui_.instance;
    wc.hIcon = icon;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFormClass;
    RegisterClassExW(&wc);
    wc.lpfnWndProc = applicationProc;
    wc.lpszClassName = kApplicationClass;
    RegisterClassExW(&wc);
  }

  void setIcons(const TForm& form) {
    if (form.IconResource().empty()) return;
    const std::wstring name = wide(form.IconResource());
    const auto load = [&](int metricX, int metricY) {
      return static_cast<HICON>(LoadImageW(ui_.instance, name.c_str(), IMAGE_ICON,
                                           GetSystemMetrics(metricX), GetSystemMetrics(metricY),
                                           LR_DEFAULTCOLOR));
    };
    HICON big = load(SM_CXICON, SM_CYICON);
    HICON small = load(SM_CXSMICON, SM_CYSMICON);
    for (HWND w : {application_, ui_.form}) {
      if (big) SendMessageW(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
      if (small) SendMessageW(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }
  }

  // Pushes every property once; names for screen readers where a control
  // has no caption of its own.
  void attached(TControl& control, WindowPeer& peer) {
    peer.syncAll();
    if (accProps_ != nullptr && !control.AccessibleName().empty())
      accProps_->SetHwndPropStr(peer.hwnd(), static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                PROPID_ACC_NAME, wide(control.AccessibleName()).c_str());
  }

  // The dialog manager tabs through siblings in z-order: each parent's
  // children go in tab order, the controls that take no focus last. Depth
  // first through group boxes (WS_EX_CONTROLPARENT).
  static void chainTabOrder(const TWinControl& form) {
    std::map<const TWinControl*, HWND> previous;
    forEachInTabOrder(form, [&previous](TControl& control) {
      auto* peer = dynamic_cast<WindowPeer*>(control.peer());
      if (peer == nullptr) return;
      HWND& before = previous.try_emplace(control.Parent(), HWND_TOP).first->second;
      SetWindowPos(peer->hwnd(), before, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      before = peer->hwnd();
    });
  }

  // Every event from the windows passes here: an exception that leaves a
  // handler is shown in the error box and goes no further, never into the
  // system's loop.
  LRESULT boundary(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
      return handleForm(hwnd, message, wParam, lParam);
    } catch (...) {
      form_->Application().ShowCurrentException();
    }
    return 0;
  }

  LRESULT handleForm(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_COMMAND:
        if (lParam != 0) {
          auto* from = reinterpret_cast<HWND>(lParam);
          if (WindowPeer* peer = ui_.peerOf(from); peer && peer->command(from, HIWORD(wParam)))
            return 0;
        }
        break;
      case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        LRESULT result = 0;
        if (WindowPeer* peer = ui_.peerOf(header->hwndFrom); peer && peer->notify(header, result))
          return result;
        break;
      }
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORBTN:
        if (WindowPeer* peer = ui_.peerOf(reinterpret_cast<HWND>(lParam)))
          if (HBRUSH brush = peer->colors(reinterpret_cast<HDC>(wParam)))
            return reinterpret_cast<LRESULT>(brush);
        break;
      case kDeferredMessage: {
        std::unique_ptr<std::pair<HWND, LPARAM>> payload(
            reinterpret_cast<std::pair<HWND, LPARAM>*>(lParam));
        if (WindowPeer* peer = ui_.peerOf(payload->first)) peer->deferred(wParam, payload->second);
        return 0;
      }
      case WM_SETCURSOR:
        // Over the form and every control in it (theirs ask the form first).
        if (busyCursorShown()) {
          SetCursor(busyCursor());
          return TRUE;
        }
        break;
      case WM_CLOSE:
        // The window stays until the clean is done, then closes.
        if (busy_.holdClose()) return 0;
        break;
      case WM_ACTIVATE:
        // As a dialog keeps it: the control with the focus when another
        // window (a message box, another program) became active gets it
        // back when this one is active again.
        if (LOWORD(wParam) == WA_INACTIVE) {
          saveFocus();
          return 0;
        }
        if (HIWORD(wParam) == 0 && restoreFocus()) return 0;
        break;
      case WM_SETFOCUS:
        // The form itself takes no keys: on to its control.
        if (restoreFocus()) return 0;
        break;
      case WM_TIMER:
        // A tick while busy reaches the timer, whose handler is not started.
        if (wParam >= 1 && wParam <= timers_.size()) {
          timers_[wParam - 1]->Tick();
          return 0;
        }
        break;
      case WM_SIZE:
        if (wParam != SIZE_MINIMIZED && form_ != nullptr && form_->peer() != nullptr)
          form_->SetClientSize(ui_.layout(LOWORD(lParam)), ui_.layout(HIWORD(lParam)));
        return 0;
      case WM_SETTINGCHANGE:
        // The regional settings changed: the clock follows from its next tick.
        if (lParam != 0 && lstrcmpiW(reinterpret_cast<const wchar_t*>(lParam), L"intl") == 0)
          form_->DoSettingChange();
        break;
      case WM_DPICHANGED: {
        ui_.setDpi(HIWORD(wParam));
        for (const auto& entry : ui_.peers()) {
          entry.second->changed(Change::Font);
          entry.second->changed(Change::Bounds);
        }
        const auto* rect = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(hwnd, nullptr, rect->left, rect->top, rect->right - rect->left,
                     rect->bottom - rect->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_SYSCOMMAND:
        // Minimising goes to the application's window, which hides the form
        // and keeps the taskbar button.
        if ((wParam & 0xFFF0) == SC_MINIMIZE) {
          ShowWindow(application_, SW_MINIMIZE);
          return 0;
        }
        break;
      case WM_DESTROY:
        timers_.clear();
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  void saveFocus() {
    HWND focus = GetFocus();
    if (focus == nullptr || !IsChild(ui_.form, focus)) return;
    focus_ = focus;
    // An in-place editor may be gone by then: its control instead.
    focusControl_ = nullptr;
    for (HWND w = focus; w != nullptr && w != ui_.form; w = GetParent(w))
      if (ui_.peerOf(w) != nullptr) {
        focusControl_ = w;
        break;
      }
  }

  // The control saved, or the one after it when it can take no focus now
  // (locked by the schedule), or the first; false when there is none.
  bool restoreFocus() {
    const auto usable = [this](HWND w) {
      return w != nullptr && IsWindow(w) && IsChild(ui_.form, w);
    };
    HWND target = usable(focus_) ? focus_ : usable(focusControl_) ? focusControl_ : nullptr;
    if (target != nullptr && (!IsWindowEnabled(target) || !IsWindowVisible(target)))
      target = GetNextDlgTabItem(ui_.form, target, FALSE);
    if (target == nullptr || !IsWindowEnabled(target))
      target = GetNextDlgTabItem(ui_.form, nullptr, FALSE);
    if (target == nullptr) return false;
    SetFocus(target);
    return true;
  }

  LRESULT handleApplication(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_RESTORE) {
          const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
          restored();
          return result;
        }
        break;
      case WM_SIZE:
        if (wParam == SIZE_RESTORED) restored();
        break;
      case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) PostMessageW(hwnd, kActivateForm, 0, 0);
        break;
      case kActivateForm:
        if (ui_.form != nullptr && IsWindowVisible(ui_.form) && IsWindowEnabled(ui_.form))
          SetActiveWindow(ui_.form);
        return 0;
      case WM_CLOSE:
        if (ui_.form != nullptr) PostMessageW(ui_.form, WM_CLOSE, 0, 0);
        return 0;
      default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  void restored() {
    if (!awaitingRestore_) return;
    awaitingRestore_ = false;
    try {
      showForm(SW_SHOWNORMAL);
    } catch (const std::exception& e) {
      form_->Application().ShowException(e);
    }
  }

  static Win32UiBackend* backendOf(HWND hwnd, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* backend =
          static_cast<Win32UiBackend*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(backend));
      return backend;
    }
    return reinterpret_cast<Win32UiBackend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }

  static LRESULT CALLBACK formProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32UiBackend* backend = backendOf(hwnd, message, lParam);
    if (backend == nullptr || backend->form_ == nullptr)
      return DefWindowProcW(hwnd, message, wParam, lParam);
    return backend->boundary(hwnd, message, wParam, lParam);
  }

  static LRESULT CALLBACK applicationProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32UiBackend* backend = backendOf(hwnd, message, lParam);
    if (backend == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    return backend->handleApplication(hwnd, message, wParam, lParam);
  }

  UiContext ui_;
  int showCommand_;
  TForm* form_ = nullptr;
  HWND application_ = nullptr;
  std::vector<TTimer*> timers_;
  IAccPropServices* accProps_ = nullptr;
  bool shown_ = false;
  bool awaitingRestore_ = false;
  // The focus when the form was last active, and the control it was in.
  HWND focus_ = nullptr;
  HWND focusControl_ = nullptr;
  std::unique_ptr<TaskbarProgress> taskbar_;
  BusyEvents busyEvents_{*this};
  BusyLoop busy_{busyEvents_};
};

}  // namespace
}  // namespace win32ui

std::unique_ptr<TaskbarProgress> makeShellTaskbarProgress() {
  return std::make_unique<win32ui::ShellTaskbarProgress>();
}

std::unique_ptr<UiBackend> makeWin32UiBackend(int showCommand,
                                              std::unique_ptr<TaskbarProgress> taskbar) {
  return std::make_unique<win32ui::Win32UiBackend>(showCommand, std::move(taskbar));
}
