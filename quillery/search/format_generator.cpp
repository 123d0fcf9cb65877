/*
 * Handles the .FMT files that describe how citations are printed: one path picks an existing
 * format, or an export in its place, and the other writes a new file from questions. The picking
 * path turns each picker result into a loaded format, an export index or the end of the program.
 * The writing path settles on a name, then alternates between the tag list and the string
 * questions, so a tag's line is followed by the lines of its own strings. Element numbers tie the
 * parts together: a tag gives the element, and the element gives its range of slots in the prompt
 * table.
 */
#include "quillery/search/format_generator.h"

#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "core/exchange/text_sink.h"
#include "core/platform/console.h"
#include "core/platform/dos_names.h"
#include "core/platform/machine.h"
#include "core/platform/program_exit.h"
#include "core/screen/attributes.h"
#include "core/screen/fields.h"
#include "core/screen/keys.h"
#include "core/screen/prompts.h"
#include "core/screen/screen_state.h"
#include "core/screen/video.h"
#include "core/screen/windows.h"
#include "quillery/search/file_picker.h"

namespace search {

namespace {

// The generator's line editor: blue on light grey.
constexpr int kEditorAttr = 113;
// The heading of the file being defined: white on blue.
constexpr int kHeadingAttr = 31;
// Each answer is edited two rows below its question.
constexpr int kNameQuestionRow = 12;
constexpr int kNameRow = 14;
constexpr int kStringQuestionRow = 14;
constexpr int kStringRow = 16;
constexpr int kEditorCol = 36;
constexpr int kFormatMessageRow = 12;
constexpr int kNameMessageRow = 16;
constexpr int kPickQuestionRow = 20;

constexpr int kParametersTop = 4;
// The frame takes 2 of these columns, which leaves 14 for the text of an entry.
constexpr int kParametersWidth = 16;

constexpr std::string_view kDefaultFormat = "Default.FMt";
// Follows each tag and each string, so an empty answer still takes up a line of its own.
constexpr std::string_view kEndOfLine = "\r\n";

// Prompts in slot order: slot 0 is the first string of "Au".
constexpr std::array<std::string_view, kFormatSlotCount> kPrompts = {
    "Enter the characters to print before the first author:",
    "Enter the characters to print between authors:",
    "Enter the characters to print after the last author:",
    "Enter the characters to print before the title:",
    "Enter the characters to print after the title:",
    "Enter the characters to print before the journal:",
    "Enter the characters to print after the journal:",
    "Enter the characters to print before the volume:",
    "Enter the characters to print after the volume:",
    "Enter the characters to print before the beginning page:",
    "Enter the characters to print after the beginning page:",
    "Enter the characters to print before the last page:",
    "Enter the characters to print after the last page:",
    "Enter the characters to print before the year:",
    "Enter the characters to print after the year:",
    "Enter the characters to print before the keys:",
    "Enter the characters to print after the keys:",
    "Enter the characters to print before the comment:",
    "Enter the characters to print after the comment:",
};

// Windows are closed here, before the throw, because the stack of open windows belongs to the
// screen layer and not to the functions being unwound.
[[noreturn]] void EndProgram() {
  while (!screen::Screen().stack.empty()) screen::CloseWindow();
  screen::ShowCursor();
  // Thrown rather than calling exit, so the destructors of the callers run on the way up.
  throw platform::ProgramExit{0, true};
}

void DefaultFormatMissing() {
  screen::ShowMessage(kFormatMessageRow,
                      "Please put the 'Default.FMT' file  from the distribution archive in this directory.");
}

// Asks for the new file's name; false after Esc.
bool AskName(std::string* name) {
  screen::OpenQuestion(kNameQuestionRow, "Enter the new format filename, without an extension:  ");
  std::string typed;
  // At most 8 characters are accepted, so the name with its extension fits the DOS 8.3 form. An
  // empty answer becomes ".FMT" and is left to the caller's validity check.
  screen::Key key = screen::EditLine("", typed, kEditorAttr, kNameRow, kEditorCol, kGeneratorNameMax, 0);
  screen::CloseWindow();
  // After Esc *name keeps its old value, so the caller must test the result first.
  if (key == screen::kEscKey) return false;
  *name = typed + ".FMT";
  return true;
}

void StartScreen() {
  screen::ShowCursor();
  screen::SetBoxAttribute(1, 1, platform::kRows, platform::kColumns, screen::Attr().normal);
  screen::WriteCentred(platform::kRows, 40, 40, screen::Attr().normal,
                       "Press <Esc> at the Parameters Window to Finish");
}

}  // namespace

// Out-of-range numbers give an empty view; the element is checked before it is used to read the
// slot count. An element whose first_slot is 3, asked for index 1, gets kPrompts[4], the question
// about the characters after the title.
std::string_view StringPrompt(int element, int index) {
  if (element < 0 || element >= kFormatElementCount || index < 0 || index >= kFormatElements[element].slot_count)
    return {};
  return kPrompts[kFormatElements[element].first_slot + index];
}

int ParametersWindow(std::string* tag) {
  // Tested before the window is opened, so this return has nothing to close.
  if (!SupportedVideoMode()) return kParametersBadVideo;
  int normal = screen::Attr().normal;
  int count = kFormatElementCount;
  // Centres the window, counting columns from 1: on 80 columns (80 - 16) / 2 + 1 gives 33, leaving
  // 32 free on each side.
  int left = (platform::kColumns - kParametersWidth) / 2 + 1;
  screen::OpenWindow(kParametersTop, left, count + 2, kParametersWidth, normal, normal, screen::kDoubleFrame);
  screen::FrameTitle(" Parameters ", screen::kTitleCentred, screen::kTopEdge);
  screen::HideCursor();
  int current = 0;
  int result = kParametersEsc;
  for (;;) {
    // The whole list is drawn again after each key, which also removes the highlight from the
    // entry just left.
    for (int i = 0; i < count; ++i) {
      std::string text = " " + std::string(kFormatFieldNames[i]);
      // Padding to the inner width makes the highlight bar equally long for each entry.
      text.resize(kParametersWidth - 2, ' ');
      screen::WriteAt(kParametersTop + 1 + i, left + 1, i == current ? screen::Attr().highlight : normal, text);
    }
    screen::Key key = screen::GetKey({screen::kEnterKey, screen::kEscKey},
                                     {screen::scan::kUp, screen::scan::kDown, screen::scan::kHome, screen::scan::kEnd});
    // Only Enter and Esc are asked for as plain keys, so either one ends the loop; *tag is written
    // for Enter alone.
    if (!key.extended) {
      if (key == screen::kEnterKey) {
        *tag = kFormatFieldNames[current];
        result = kParametersChosen;
      }
      break;
    }
    // Up and Down wrap around: Up on entry 0 goes to count - 1, and Down on the last entry goes to
    // 0.
    if (key == screen::ExtendedKey(screen::scan::kUp)) current = current > 0 ? current - 1 : count - 1;
    if (key == screen::ExtendedKey(screen::scan::kDown)) current = current + 1 < count ? current + 1 : 0;
    if (key == screen::ExtendedKey(screen::scan::kHome)) current = 0;
    if (key == screen::ExtendedKey(screen::scan::kEnd)) current = count - 1;
  }
  screen::CloseWindow();
  return result;
}

void ChooseFormat(FormatDefinition* format, int* export_choice) {
  // Cleared first, because choosing an export returns without loading anything and must not leave
  // an earlier format's order behind.
  format->order.fill(kNoElement);
  screen::OpenQuestion(kPickQuestionRow, "Pick the format to be used in printing  with the arrow keys, and <Enter>");
  std::string path;
  std::vector<std::string> extra;
  // The exports are offered only to a caller that can receive the choice.
  if (export_choice) extra.assign(std::begin(kExportEntries), std::end(kExportEntries));
  int chosen_export = -1;
  int result = PickFile("*.FMT", &path, extra, &chosen_export);
  screen::CloseWindow();
  if (export_choice) *export_choice = chosen_export;
  switch (result) {
    case kPickerDone:
      // Must come before the test for an empty path: an export leaves the path empty too, and
      // would otherwise be taken for Esc.
      if (chosen_export >= 0) return;
      if (path.empty()) {
        if (!platform::DosFileExists(kDefaultFormat) || !platform::ResolveDosName(kDefaultFormat, &path)) {
          DefaultFormatMissing();
          EndProgram();
        }
      }
      LoadFormat(path, format);
      return;
    case kPickerNoMatch:
      DefaultFormatMissing();
      break;
    case kPickerBadVideo:
      screen::ShowMessage(kFormatMessageRow, "Unsupported Video Mode.");
      break;
    case kPickerNoMemory:
      screen::ShowMessage(kFormatMessageRow, "Insufficient Memory.");
      break;
    default:
      platform::ConsoleWriteLn("DOS critical error");
      break;
  }
  // Reached by each case that leaves the switch with break; the function returns normally only
  // from kPickerDone.
  EndProgram();
}

void GenerateFormat() {
  std::string name;
  std::string host;
  for (;;) {
    StartScreen();
    // No file has been opened yet, so Esc here leaves nothing on disk.
    if (!AskName(&name)) return;
    // Also fills host, the path the file is opened by; name stays the DOS form used for the
    // existence test and the heading.
    if (!platform::IsValidDosFileName(name) || !platform::ResolveDosName(name, &host)) {
      screen::ShowMessage(kNameMessageRow, "That is not a valid file name.  Please choose another.");
      continue;
    }
    if (platform::DosFileExists(name)) {
      screen::ShowMessage(kNameMessageRow, "That file already exists.  Please choose another.");
      continue;
    }
    break;
  }

  FileTextSink file(host);
  if (!file.ok()) {
    screen::ShowMessage(kNameMessageRow, "Unable to create that file.");
    screen::ShowCursor();
    return;
  }
  screen::WriteCentred(2, 40, 40, kHeadingAttr, "Defining " + name);

  std::string tag;
  // Esc ends the definition, and so would an unsupported video mode.
  while (ParametersWindow(&tag) == kParametersChosen) {
    file.Write(tag);
    file.Write(kEndOfLine);
    int element = ElementOfTag(tag);
    for (int i = 0; i < kFormatElements[element].slot_count; ++i) {
      screen::OpenQuestion(kStringQuestionRow, std::string(StringPrompt(element, i)) + "  ");
      std::string value;
      // The key that ended the edit is not used: whatever value holds becomes one line, so each
      // tag is followed by exactly slot_count lines.
      screen::EditLine("", value, kEditorAttr, kStringRow, kEditorCol, kGeneratorStringMax, 0);
      file.Write(value);
      file.Write(kEndOfLine);
      screen::CloseWindow();
    }
  }
  file.Close();
  screen::ShowCursor();
}

}  // namespace search
