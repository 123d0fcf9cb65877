// The maintenance program: its entry procedure runs the start-up, the
// utilities menu loop and the dispatch to the tools, and returns the exit code.
#pragma once

namespace quillutil {
int Main();
}
