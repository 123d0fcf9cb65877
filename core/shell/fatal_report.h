// The store's fatal report as the full-screen programs show it: the speaker
// sounds, the "Keyed Store Error" box on rows 18 to 23 gives the error and
// where its report went, and a key ends it; then the console window is the
// whole screen again and row 24 is cleared. Exit code 0, as the old programs
// ended after it.
#pragma once

#include "core/store/error_report.h"

namespace shell {

int ShowFatalReport(const store::FatalReport& report);

}  // namespace shell
