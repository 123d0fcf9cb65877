/*
 * Runs the converter under the shared runner with a terminal backend.
 */
#include "core/platform/runner.h"
#include "core/terminal/terminal_backend.h"
#include "quillconv/quillconv.h"

int main() { return platform::RunProgram(quillconv::Main, terminal::CreateTerminalBackend); }
