#include "core/platform/runner.h"
#include "quillery/quillery.h"

int main() { return platform::RunProgram(quillery::Main); }
