/*
 * Runs the program on a terminal backend and returns its exit code.
 */
#include "core/platform/runner.h"
#include "core/terminal/terminal_backend.h"
#include "quillery/quillery.h"

int main() { return platform::RunProgram(quillery::Main, terminal::CreateTerminalBackend); }
