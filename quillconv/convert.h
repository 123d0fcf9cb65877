// The conversion of one database's citation file from the 142-byte record
// layout of the previous version to the 146-byte layout, record for record.
//
// Old layout (142 bytes) -> new offset:
//   old off size type        meaning                               new off
//         0    1 byte        kind                                        0
//         1    4 int32       chain reference                             1
//         5    4 int32       subject or next chain record                5
//         9   81 string[80]  title line 1, title line or notes text      9
//        90    4 int32       first title continuation                   90
//        94    2 int16       author 1                                   94
//        96    2 int16       author 2                                   96
//         -    -             other-authors record (none then)     98: int32 0
//        98    1 byte        sentinel-article flag                     102
//        99    2 int16       journal                                   103
//       101   11 string[10]  volume                                    105
//       112    2 int16       first page                                116
//       114    2 int16       last page                                 118
//       116    2 int16       year                                      120
//       118    4 int32       first notes record                        122
//       122    4 int32       next citation under the subject           126
//       126    4 int32       previous citation under the subject       130
//       130   12 6 x int16   keyword codes                             134
// Kinds 2 and 3 keep only offsets 1, 5 and 9. Every record is converted, free
// ones included, so record numbers stay the same.
//
// The new file is written completely as NAME.new, made durable and renamed
// over the old file's existing name in one step, so an interruption leaves
// either the old file or the new one whole.
#pragma once

#include <cstdint>

namespace quillconv {

inline constexpr int kOldCitationRecordLength = 142;

// Converts one old record (142 bytes) into a new one (146 bytes).
void ConvertRecord(const uint8_t* old_record, uint8_t* new_record);

}  // namespace quillconv
