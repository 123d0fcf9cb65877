// Key codes as the screens see them.
//
// A plain key is its character code; an extended key (arrows, Home, End, PgUp,
// PgDn, Del, function keys) is its BIOS scan code with an extended flag. The
// line editor returns an extended key as kExtendedBase + scan code.
#pragma once

#include "core/platform/backend.h"

namespace screen {

constexpr int kBackspaceKey = 8;
constexpr int kTabKey = 9;
constexpr int kEnterKey = 13;
constexpr int kEscKey = 27;
constexpr int kCtrlBackspaceKey = 127;

constexpr int kExtendedBase = 256;

namespace scan = platform::scan;

}  // namespace screen
