#include "quillutil/quillutil.h"

namespace quillutil {
int Main() { return 0; }
}  // namespace quillutil
