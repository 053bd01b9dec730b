#include "app/window_rules.h"

namespace nv {

bool suspend_webview(Core&, const std::string&, bool) { return false; }
bool on_window_event(Core&, const std::string&, WindowEvent) { return false; }
void show_main_window(Core&) {}
void switch_to_window(Core&, const std::string&) {}
void switch_window(Core&, const std::string&) {}

}  // namespace nv
