// The side data window: what the side store keeps of a citation beyond its
// fixed records (PMID, DOI, every author with the full name, the full
// journal title, the pages as published, the abstract, the MeSH headings),
// shown full screen and scrolled with the arrow keys, PgUp, PgDn, Home and
// End; Esc closes it. The browse screens open it with F9.
//
// Requires: the database in use open; the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/catalog/record_layouts.h"
#include "core/catalog/side_store.h"

namespace shell {

// The lines of the window (code page 437, at most 78 characters each).
std::vector<std::string> SideDataLines(const catalog::SideRecord& side);

// Shows the side data of the citation at main record n, or the message
// "There is no side data for this citation" when it has none that agrees.
void ShowSideData(int32_t n, const catalog::CitationRecord& record);

}  // namespace shell
