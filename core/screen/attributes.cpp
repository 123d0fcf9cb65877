/*
 * Keeps the one attribute set behind Attr(); a reset assigns in place, so references already held
 * see it.
 */
#include "core/screen/attributes.h"

namespace screen {

namespace {
Attributes g_attributes;
}  // namespace

Attributes& Attr() { return g_attributes; }

void ResetAttributes() { g_attributes = Attributes{}; }

}  // namespace screen
