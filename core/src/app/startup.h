#pragma once

namespace nv {

struct Core;

// The setup routine, on the UI thread once the windows exist (hidden): prefs,
// orphan agents, then the first-window thread. The shell builds the tray after it.
void run_setup(Core& core);

// Reads the stored key, picks and shows the first window, then starts the
// 10-second sweep that suspends hidden web views. Runs on its own thread.
void start_first_window(Core& core, bool hide_on_start);

// The application's final exit: every agent dies, nothing is deleted, no events.
void on_final_exit(Core& core);

}  // namespace nv
