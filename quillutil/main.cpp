/*
 * Hands the utilities' entry procedure and the terminal backend's factory to the runner.
 */
#include "core/platform/runner.h"
#include "core/terminal/terminal_backend.h"
#include "quillutil/quillutil.h"

int main() { return platform::RunProgram(quillutil::Main, terminal::CreateTerminalBackend); }
