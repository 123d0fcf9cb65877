// The keyboard of the machine: blocking reads and "is a key waiting".
//
// ReadKey shows the cells first (the terminal flushes before each blocking
// read), then returns the next key. Ctrl+C and Ctrl+Break typed at the
// keyboard are swallowed here: no screen ever receives them. While the Caps
// Lock flag of the keyboard flags is set, letters arrive in upper case.
#pragma once

#include "core/platform/backend.h"

namespace platform {

KeyEvent ReadKey();
bool KeyPressed();

// Hook run before every blocking key read (the store's sync of flushed files).
using BeforeWaitHook = void (*)();
void SetBeforeWaitHook(BeforeWaitHook hook);

// Drops the look-ahead key and the hook (a new program run).
void ResetKeyboard();

}  // namespace platform
