// Choosing a format for the Extended Search's output and the format
// generator of the main menu.
//
// ChooseFormat lets the user pick a .FMT file of the current directory (or
// one below it) and loads it; Esc in the picker takes Default.FMT. When there
// is no format to use (no .FMT file at all, or Esc without a Default.FMT) or
// the picker cannot run, it shows why and ends the program: it closes every
// window, shows the cursor and throws platform::ProgramExit{0, true}, so the
// program's entry procedure closes the database in use before it returns.
//
// GenerateFormat writes a new format file through questions: a name (refused
// when DOS would refuse it or when the file exists; nothing is ever
// overwritten), then tag after tag from the Parameters list with the
// element's strings of at most 8 characters, each line written as soon as it
// is entered. Files are reached through DOS names in the current directory.
//
// Requires: the screen layer set up (attributes, window stack).
#pragma once

#include <string>
#include <string_view>

#include "core/exchange/format_definition.h"

namespace search {

inline constexpr int kParametersChosen = 0;
inline constexpr int kParametersEsc = 9;
inline constexpr int kParametersBadVideo = 3;
// The longest string the generator lets the user type.
inline constexpr int kGeneratorStringMax = 8;
inline constexpr int kGeneratorNameMax = 8;

// The question of an element's string, by element number and string index.
std::string_view StringPrompt(int element, int index);

// The pick list of tags. Returns kParametersChosen with *tag set, or
// kParametersEsc, or kParametersBadVideo.
int ParametersWindow(std::string* tag);

// The exports the picker lists after the .FMT files, in kExportEntries order.
inline constexpr const char* kExportEntries[] = {"<BibTeX>", "<RIS>", "<CSL-JSON>"};

// Fills *format from the chosen file; ends the program when there is none.
// With export_choice, the picker also lists kExportEntries; choosing one
// sets *export_choice to its index and loads no format (else it is -1).
void ChooseFormat(FormatDefinition* format, int* export_choice = nullptr);

// Main menu choice 7.
void GenerateFormat();

}  // namespace search
