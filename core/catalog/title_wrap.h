// Wrapping a title into the three 80-character title lines of a citation.
//
// A title shorter than 80 characters is line 1. A longer one is cut at 80 and
// 160; a word that runs across a cut is moved to start the next line (the
// line before is filled with blanks), when a blank stands before it on the
// same line; an unbroken word longer than a line is cut. What passes three
// lines is lost (an import keeps the complete title in the side store).
#pragma once

#include <string_view>

#include "core/catalog/record_layouts.h"

namespace catalog {

TitleLines WrapTitle(std::string_view title);

}  // namespace catalog
