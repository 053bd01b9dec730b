#pragma once
#include <string>

namespace nv {

struct Core;

enum class WindowEvent { CloseRequested, Resized, FocusGained, FocusLost, Other };

// Hides or shows a window's web view; true when the suspended flag flipped.
bool suspend_webview(Core& core, const std::string& label, bool suspend);

// Returns true when the close must be prevented (the window was hidden instead).
bool on_window_event(Core& core, const std::string& label, WindowEvent event);

void show_main_window(Core& core);
void switch_to_window(Core& core, const std::string& target);
void switch_window(Core& core, const std::string& target);

// After a browser sign-in stored its key: the console in front and "session-restored".
// Callable from any thread.
void enter_console(Core& core);

}  // namespace nv
