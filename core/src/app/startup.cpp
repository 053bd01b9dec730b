#include "app/startup.h"

namespace nv {

void run_setup(Core&) {}
void start_first_window(Core&, bool) {}
void on_final_exit(Core&) {}

}  // namespace nv
