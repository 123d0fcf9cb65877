// The converter: its entry procedure runs the start-up and one conversion of a
// citation file from the 142-byte record layout to the 146-byte one.
#pragma once

namespace quillconv {
int Main();
}
