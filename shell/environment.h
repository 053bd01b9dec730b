#pragma once
#include <optional>
#include <string>

namespace nv::shell {

// The web engine's sandbox cannot start as root; it stays on for everyone else.
// Must run before QApplication exists.
void disable_sandbox_if_root();

// Software drawing and one renderer for both windows (they are one site):
// under Xvfb or llvmpipe GL compositing costs start-up time and memory, and the
// UI gains nothing from it. NV_GPU=1 keeps the engine's defaults. Before QApplication.
void tune_web_engine();

// Why no window can be opened, or nothing when a display looks reachable.
std::optional<std::string> missing_display();

// Turns the platform plugin's fatal error into a clear message and exit code 1
// instead of an abort. Active until restore_message_handler().
void guard_platform_start();
void restore_message_handler();

inline constexpr const char* kNoDisplayMessage =
    "无法打开显示器，Norvane 需要图形桌面。\n"
    "Cannot open a display: Norvane needs a graphical session (DISPLAY or WAYLAND_DISPLAY).";

}  // namespace nv::shell
