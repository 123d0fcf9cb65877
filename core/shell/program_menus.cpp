/*
 * Builds the two eight-item menu records from a title, the item texts and a string of hot letters.
 * An item's position is its meaning: the menu loop runs items 1 and 8 itself and passes 2 to 7 to
 * the program, so moving a text also means changing the code behind it.
 */
#include "core/shell/program_menus.h"

#include <array>
#include <string_view>

namespace shell {

namespace {

constexpr std::string_view kHint = "Use arrow keys or enter number or first letter of selection";
constexpr std::string_view kKeyHint = "<Esc> to Exit";

// The hot string must hold at least eight characters, with character i belonging to item i: in
// "PSCEIMGQ" index 4 is 'I', for "Import from Grateful Med".
screen::MenuRecord Build(std::string_view title1, const std::array<std::string_view, 8>& items, std::string_view hot) {
  screen::MenuRecord m;
  m.item_count = 8;
  m.width = 32;
  for (int i = 0; i < 8; ++i) {
    m.items[i] = items[i];
    m.hot_letters[i] = static_cast<uint8_t>(hot[i]);
  }
  m.hot_letters[8] = screen::kNoHotLetter;
  m.title1 = title1;
  m.title2 = "Version 3.00";
  m.hint = kHint;
  m.key_hint = kKeyHint;
  return m;
}

}  // namespace

screen::MenuRecord MainMenu() {
  return Build(
      "Nimbrel Quillery System",
      {"Pick a Database", "Subject Entry/ Edit/ Delete", "Citation Entry/ Edit/ Delete", "Extended Search",
       "Import from Grateful Med", "Make a New Database", "Generate File/Printer Format", "Quit, Return To DOS"},
      "PSCEIMGQ");
}

// Within this menu, as in the main one, the eight initials all differ, so a letter points to a
// single item. A renamed item should keep it that way.
screen::MenuRecord UtilitiesMenu() {
  return Build(
      "Quillery Utilities Menu",
      {"Pick a Database", "Author Entry/ Edit/ Delete", "Journal Entry/ Edit/ Delete", "Keyword Entry/ Edit/ Delete",
       "Scan/Delete Duplicate Citations", "Delete a Database", "Change Colors/ Create CONTROL", "Quit, Return To DOS"},
      "PAJKSDCQ");
}

}  // namespace shell
