#include "quillconv/quillconv.h"
#include "core/platform/runner.h"

int main() { return platform::RunProgram(quillconv::Main); }
