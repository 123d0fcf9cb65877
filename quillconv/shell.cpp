#include "quillconv/quillconv.h"

namespace quillconv {
int Main() { return 0; }
}  // namespace quillconv
