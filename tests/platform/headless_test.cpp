/*
 * Checks the scripted keyboard and the DOS file name rules without a terminal. ParseKeyScript
 * turns a text into key events, ResetMachine installs a HeadlessBackend that holds them, and
 * KeyPressed and ReadKey then take the keys from that backend. The keyboard tests call
 * ResetMachine before they read a key or set a flag.
 */
#include <gtest/gtest.h>

#include "core/platform/backend.h"
#include "core/platform/dos_names.h"
#include "core/platform/keyboard.h"
#include "core/platform/machine.h"

namespace {

using platform::KeyEvent;

TEST(KeyScript, ParsesNamesStringsAndTypedAhead) {
  // A quoted string gives one key for each character and a bare word gives one key, so these seven
  // tokens make ten events.
  auto keys = platform::ParseKeyScript(R"("6" "ab\"c" Enter F10 ~Esc CtrlLeft x)");
  std::vector<KeyEvent> want = {platform::Plain('6'),   platform::Plain('a'),   platform::Plain('b'),
                                platform::Plain('"'),   platform::Plain('c'),   platform::Plain(13, 28),
                                platform::Extended(68), platform::Plain(27, 1), platform::Extended(115),
                                platform::Plain('x')};
  ASSERT_EQ(keys.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(keys[i], want[i]) << "key " << i;
  // Index 7 is ~Esc and index 6 is F10: the tilde marks the one key it stands before.
  EXPECT_TRUE(keys[7].typed_ahead);
  EXPECT_FALSE(keys[6].typed_ahead);
}

TEST(Keyboard, SwallowsBreakAndHonoursTypedAhead) {
  platform::ResetMachine(std::make_unique<platform::HeadlessBackend>(platform::ParseKeyScript("CtrlC a ~b CtrlBreak")));
  // The a is not typed ahead, so no key counts as pressed, yet ReadKey delivers it and passes over
  // the CtrlC.
  EXPECT_FALSE(platform::KeyPressed());
  EXPECT_EQ(platform::ReadKey(), platform::Plain('a'));
  EXPECT_TRUE(platform::KeyPressed());
  EXPECT_EQ(platform::ReadKey(), platform::Plain('b'));
  EXPECT_TRUE(platform::M().break_seen);
  // CtrlBreak is the last key left and is not returned, so the read ends with the exception
  // instead of waiting.
  EXPECT_THROW(platform::ReadKey(), platform::KeyScriptEnded);
}

TEST(Keyboard, CapsLockFlagTurnsLettersUpper) {
  platform::ResetMachine(std::make_unique<platform::HeadlessBackend>(platform::ParseKeyScript("a 1")));
  platform::M().bios.keyboard_flags |= platform::kCapsLockFlag;
  EXPECT_EQ(platform::ReadKey().ch, 'A');
  EXPECT_EQ(platform::ReadKey().ch, '1');
}

TEST(DosNames, RefusesNamesOutsideTheDataDirectory) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {{"C:MYDB.CIT", true}, {"MYDB.CIT", true},   {"Control.BAK", true}, {"../x.CIT", false},
               {"a/b.CIT", false},   {"C:\\X.CIT", false}, {"..", false},         {"A:B:C", false},
               {"*.FMT", false},     {"CON", false},       {"", false},           {"A.B.CIT", false},
               {"A B.CIT", false},   {" AB.CIT", false},   {"AB .CIT", false}};
  for (const Case& c : cases) {
    std::string host;
    EXPECT_EQ(platform::ResolveDosName(c.name, &host), c.ok) << c.name;
  }
}

}  // namespace
