// quill import and quill dups: the commands that change a database's
// citations.
#pragma once

#include "quill/options.h"

namespace quill {

// quill import NAME FILE... [--subject PATH]
int Import(const ParsedOptions& options);

}  // namespace quill
