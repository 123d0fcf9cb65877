#include "core/platform/keyboard.h"

#include "core/platform/machine.h"
#include "core/platform/runner.h"

namespace platform {

namespace {

struct KeyboardState {
  bool have_peek = false;
  KeyEvent peek;
  BeforeWaitHook before_wait = nullptr;
};

KeyboardState& Kb() {
  static KeyboardState state;  // the keyboard's one look-ahead key and hook
  return state;
}

bool Swallowed(const KeyEvent& k) {
  // Ctrl+C arrives as character 3, Ctrl+Break as the extended key 0.
  if (!k.extended && k.ch == 3) return true;
  if (k.extended && k.scan == 0) return true;
  return false;
}

KeyEvent ApplyCaps(KeyEvent k) {
  if (!k.extended && (M().bios.keyboard_flags & kCapsLockFlag)) {
    if (k.ch >= 'a' && k.ch <= 'z') k.ch = static_cast<uint8_t>(k.ch - 'a' + 'A');
  }
  return k;
}

}  // namespace

void SetBeforeWaitHook(BeforeWaitHook hook) { Kb().before_wait = hook; }

KeyEvent ReadKey() {
  KeyboardState& kb = Kb();
  for (;;) {
    EndOnPendingSignal();  // signals from outside end the program in order here
    KeyEvent k;
    if (kb.have_peek) {
      kb.have_peek = false;
      k = kb.peek;
    } else {
      if (kb.before_wait) kb.before_wait();
      M().backend->Present(false);
      if (!M().backend->NextKey(&k, true)) continue;  // woken by a signal: checked above
    }
    if (Swallowed(k)) {
      M().break_seen = true;
      continue;
    }
    return ApplyCaps(k);
  }
}

bool KeyPressed() {
  KeyboardState& kb = Kb();
  EndOnPendingSignal();
  while (!kb.have_peek) {
    KeyEvent k;
    if (!M().backend->NextKey(&k, false)) return false;
    if (Swallowed(k)) {
      M().break_seen = true;
      continue;
    }
    kb.peek = k;
    kb.have_peek = true;
  }
  return true;
}

void ResetKeyboard() {
  Kb().have_peek = false;
  Kb().before_wait = nullptr;
}

}  // namespace platform
