// The main program: its entry procedure runs the start-up, the main menu loop
// and the dispatch to the modules, and returns the exit code.
#pragma once

namespace quillery {
int Main();
}
