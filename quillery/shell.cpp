#include "quillery/quillery.h"

namespace quillery {
int Main() { return 0; }
}  // namespace quillery
