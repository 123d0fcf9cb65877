#include "core/platform/runner.h"
#include "quillconv/quillconv.h"

int main() { return platform::RunProgram(quillconv::Main); }
