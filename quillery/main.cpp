#include "quillery/quillery.h"
#include "core/platform/runner.h"

int main() { return platform::RunProgram(quillery::Main); }
