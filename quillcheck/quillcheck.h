// quillcheck: the database checker as a program.
//
// quillcheck NAME reads the database's fourteen files read-only and prints
// each problem on one line, then a summary line; exit code 0 when the
// database is sound, 1 when it has problems, 2 when it cannot be read.
// NAME is [D:]NAME (the drive letter mapped by QUILL_DRIVE_D, the current
// directory otherwise) or DIRECTORY/NAME. --rebuild-indexes first makes the
// nine index files anew from the data files (each old index kept as
// NAME.EXT.bak) and then checks the result.
#pragma once

namespace quillcheck {

int Main(int argc, char** argv);

}  // namespace quillcheck
