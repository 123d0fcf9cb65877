// Index keys and codes of a database.
//
// This module owns how a name or a code becomes the key of an index entry, the
// key length of every index, and the rule that hands out the code of a new
// author, journal or keyword. The keys it builds are at most 25 characters;
// the index cuts a key to its own key length when it is used.
//
// A code is an int16 from 1 to 32767 (0 = none). A new entry of a code table
// gets the record count of its data file (header record included) plus 1,
// taken before the record is added. The code tables never free a record, so
// every entry is added at the end, no code is handed out twice, and an entry's
// code is its record number + 1: the first entry of a new table is record 1
// with code 2.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/platform/pstring.h"

namespace catalog {

// Key lengths of the indexes.
inline constexpr int kNameKeyMax = 25;
inline constexpr int kCodeKeyLength = 2;          // .CKX .CAX .ACX .KCX .JCX
inline constexpr int kAuthorNameKeyLength = 25;   // .ANX
inline constexpr int kKeyPhraseKeyLength = 18;    // .KNX
inline constexpr int kJournalNameKeyLength = 20;  // .JNX
inline constexpr int kSubjectNameKeyLength = 15;  // .SNX

// A key as it is handed to an index: at most the longest key length.
using IndexKey = platform::PString<kNameKeyMax>;

inline constexpr int16_t kNoCode = 0;
inline constexpr int16_t kMinCode = 1;
inline constexpr int16_t kMaxCode = 32767;

// The name key of a text: the text cut to 25 characters, the letters a..z
// turned into A..Z, then every character other than 0..9 and A..Z removed.
// "O'Brien, J.-P." gives "OBRIENJP"; a text without letters or digits gives
// the empty key. Characters above 127 are removed like punctuation.
IndexKey NameKey(std::string_view text);

// The code key of a code: two characters, the code's high byte then its low
// byte, so that the byte order of keys is the numeric order of codes.
IndexKey CodeKey(int16_t code);

// The code a code key holds; kNoCode for a key that is not two characters.
int16_t CodeOfKey(const IndexKey& key);

bool IsValidCode(int code);

// The code for a new entry of a code table whose data file has `record_count`
// records, header included. kNoCode when the table is full (the next code
// would pass 32767) or the count is not a count of an opened data file (< 1):
// the caller must then refuse the new entry.
int16_t NewCode(int32_t record_count);

// True when the whole text is a 16-bit integer as the forms convert typed
// numbers: blanks before it, an optional sign, digits and nothing after them
// (a number typed into a name field is taken as a code).
bool TextToInteger16(std::string_view text, int16_t* value);

}  // namespace catalog
