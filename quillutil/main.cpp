#include "quillutil/quillutil.h"
#include "core/platform/runner.h"

int main() { return platform::RunProgram(quillutil::Main); }
