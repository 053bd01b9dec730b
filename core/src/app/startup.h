#pragma once
#include <string>

namespace nv {

struct Core;

// The setup routine, on the UI thread once the windows exist (hidden): prefs,
// orphan agents, then the first-window thread. The shell builds the tray after it.
void run_setup(Core& core);

// Reads the stored key, picks and shows the first window, then starts the
// 10-second sweep that suspends hidden web views. Runs on its own thread.
void start_first_window(Core& core, bool hide_on_start);

// The part of start_first_window after the credential read: "console" when a
// session was restored, else "login". Stores it as last active and hands the
// window work to the UI thread.
std::string first_window_label(bool restored);
void open_first_window(Core& core, bool restored, bool hide_on_start);

// After the core's sweep delay, suspends (on the UI thread) every web view whose
// window is not visible or cannot say.
void start_suspend_sweep(Core& core);
void suspend_hidden_windows(Core& core);

// Resume and network-back reports relaunch the tunnels that are down, unless
// NV_NETWORK_MEND=0 (for measuring what the agents do by themselves).
void start_network_watch(Core& core);

// The application's final exit: every agent dies, nothing is deleted, no events.
void on_final_exit(Core& core);

}  // namespace nv
