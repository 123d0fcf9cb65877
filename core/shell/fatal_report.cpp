/*
 * Draws the store's fatal report with direct console calls, without the window stack, and waits
 * for a key. ShowFatalReport is installed as the store's report hook at start-up; it hands the two
 * text lines to DrawBox and afterwards puts the console back in a plain state.
 */
#include "core/shell/fatal_report.h"

#include <string>
#include <string_view>

#include "core/platform/console.h"
#include "core/platform/keyboard.h"
#include "core/platform/machine.h"

namespace shell {

namespace {

// The report box: columns 5 to 75, rows 18 to 23.
constexpr int kBoxLeft = 5, kBoxTop = 18, kBoxRight = 75, kBoxBottom = 23;
constexpr int kWhite = 15, kBlack = 0;
constexpr char kTitle[] = " Keyed Store Error ";

void WriteAt(int col, int row, std::string_view text) {
  platform::ConsoleGotoXY(col, row);
  platform::ConsoleWrite(text);
}

void DrawBox(const std::string& number_line, const std::string& last_line) {
  const int width = kBoxRight - kBoxLeft + 1;
  const int inner = width - 2;
  // The box uses absolute screen positions, so a smaller console window left by earlier output
  // must be widened first.
  platform::ConsoleWindow(1, 1, platform::kColumns, platform::kRows);
  platform::ConsoleTextColor(kWhite);
  platform::ConsoleTextBackground(kBlack);
  // The bytes are the double-line frame characters of code page 437.
  WriteAt(kBoxLeft, kBoxTop, "\xC9" + std::string(inner, '\xCD') + "\xBB");
  for (int row = kBoxTop + 1; row < kBoxBottom; ++row)
    WriteAt(kBoxLeft, row, "\xBA" + std::string(inner, ' ') + "\xBA");
  WriteAt(kBoxLeft, kBoxBottom, "\xC8" + std::string(inner, '\xCD') + "\xBC");
  // The size less the closing zero byte gives 19, so the title starts at column 5 + (71 - 19) / 2
  // = 31.
  const int title_len = static_cast<int>(sizeof(kTitle) - 1);
  WriteAt(kBoxLeft + (width - title_len) / 2, kBoxTop, kTitle);
  const int first = kBoxLeft + 1;  // interior column 1
  // This line starts one column inside the frame, so it is cut to 68 of the 69 interior columns.
  // The last line may use all 69, and that cut keeps its centring offset from going negative.
  WriteAt(first + 1, kBoxTop + 2, number_line.substr(0, inner - 1));
  std::string last = last_line.substr(0, inner);
  WriteAt(first + (inner - static_cast<int>(last.size())) / 2, kBoxTop + 4, last);
}

}  // namespace

int ShowFatalReport(const store::FatalReport& report) {
  platform::Sound(220, 200);
  DrawBox(report.number_line, report.file_line);
  platform::ReadKey();
  platform::ConsoleWindow(1, 1, platform::kColumns, platform::kRows);
  platform::ConsoleGotoXY(1, 24);
  // Clears the bright bit, turning white 15 into 7, before the row is cleared.
  platform::Console().text_attr &= static_cast<uint8_t>(~0x08);
  platform::ConsoleClrEol();
  return 0;
}

}  // namespace shell
