#include "core/platform/runner.h"
#include "quillutil/quillutil.h"

int main() { return platform::RunProgram(quillutil::Main); }
