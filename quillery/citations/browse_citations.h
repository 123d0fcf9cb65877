// Browsing the citations filed under a subject, one at a time along the
// subject's chain: with the citation form to edit and file them again (F3 of
// Citation Entry), or to delete them (Del).
//
// Each display reloads the citation from the files; only its record number is
// kept between displays. Filing an edited citation takes its old index
// entries out and puts the new ones in; leaving or paging drops unsaved
// changes (leaving asks first when there are any).
//
// Requires: the database in use open, the page stack allocated, the screen
// set up.
#pragma once

#include <cstdint>

#include "core/catalog/record_layouts.h"
#include "core/screen/keys.h"
#include "quillery/citations/cut_buffer.h"

namespace citations {

screen::ScreenEnd BrowseAndEdit(const catalog::SubjectRecord& subject, CutBuffer& cut);

// Deleting updates the caller's copy of the subject.
screen::ScreenEnd BrowseAndDelete(catalog::SubjectRecord& subject, int32_t s, CutBuffer& cut);

}  // namespace citations
