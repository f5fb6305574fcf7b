#pragma once

// Log-off and shutdown reach a windowed program as WM_QUERYENDSESSION and
// WM_ENDSESSION to its top-level windows, never as console events. So that
// they stop a clean or dry run as the console's events do, a hidden window
// of this class, on a thread of its own, takes them.
namespace proc {

inline constexpr wchar_t kEndSessionWindowClass[] = L"Tavrin.EndSession";

// Makes the window (once per process; nothing if it cannot be made) and
// returns once it takes messages. Call after catchStopRequests().
void catchEndOfSession();

}  // namespace proc
