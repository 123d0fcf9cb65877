#include "core/catalog/text_convert.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/platform/code_page.h"

namespace catalog {

namespace {

// Code points of the text, bytes outside valid sequences taken as Latin-1.
std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    size_t n = platform::Utf8SequenceAt(text, i, &cp);
    if (n == 0) {
      out.push_back(static_cast<unsigned char>(text[i]));
      ++i;
    } else {
      out.push_back(cp);
      i += n;
    }
  }
  return out;
}

// The code page byte that shows the character, 0 when there is none. Only
// printable positions are used (32 to 126 and 128 to 254): the glyphs of the
// control positions are not text. Greek beta and mu share the glyphs of sharp
// s and the micro sign, and the ohm sign that of omega.
uint8_t DirectByte(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return static_cast<uint8_t>(c);
  switch (c) {
    case 0x03B2:
      return 0xE1;  // beta
    case 0x03BC:
      return 0xE6;  // mu
    case 0x03C2:
      return 0xE5;  // final sigma
    case 0x03D5:
      return 0xED;  // phi symbol
    case 0x2126:
      return 0xEA;  // ohm sign
    default:
      break;
  }
  if (c < 0x80) return 0;
  for (int b = 0x80; b <= 0xFE; ++b)
    if (platform::Cp437ToUnicode(static_cast<uint8_t>(b)) == c) return static_cast<uint8_t>(b);
  return 0;
}

// The Greek letters the code page lacks, spelled out; the transliterator
// would give single letters, which read as a different word in a name such
// as "NF-kappaB".
const char* GreekName(char32_t c) {
  switch (c) {
    case 0x0391:
      return "Alpha";
    case 0x0392:
      return "Beta";
    case 0x0394:
      return "Delta";
    case 0x0395:
      return "Epsilon";
    case 0x0396:
      return "Zeta";
    case 0x0397:
      return "Eta";
    case 0x0399:
      return "Iota";
    case 0x039A:
      return "Kappa";
    case 0x039B:
      return "Lambda";
    case 0x039C:
      return "Mu";
    case 0x039D:
      return "Nu";
    case 0x039E:
      return "Xi";
    case 0x039F:
      return "Omicron";
    case 0x03A0:
      return "Pi";
    case 0x03A1:
      return "Rho";
    case 0x03A4:
      return "Tau";
    case 0x03A5:
      return "Upsilon";
    case 0x03A7:
      return "Chi";
    case 0x03A8:
      return "Psi";
    case 0x03B3:
      return "gamma";
    case 0x03B6:
      return "zeta";
    case 0x03B7:
      return "eta";
    case 0x03B8:
      return "theta";
    case 0x03B9:
      return "iota";
    case 0x03BA:
      return "kappa";
    case 0x03BB:
      return "lambda";
    case 0x03BD:
      return "nu";
    case 0x03BE:
      return "xi";
    case 0x03BF:
      return "omicron";
    case 0x03C1:
      return "rho";
    case 0x03C5:
      return "upsilon";
    case 0x03C7:
      return "chi";
    case 0x03C8:
      return "psi";
    case 0x03C9:
      return "omega";
    default:
      return nullptr;
  }
}

// The transliterators are made once per process (making one compiles its
// rules) and only read afterwards. The compound "Any-Latin; Latin-ASCII" is
// applied in its two steps, so that a letter the first step gives and the
// code page has (Greek omicron with tonos to o acute) keeps its accent.
struct Transliterators {
  std::unique_ptr<icu::Transliterator> to_latin;
  std::unique_ptr<icu::Transliterator> to_ascii;
};

const Transliterators& LatinSteps() {
  static const Transliterators instance = [] {
    Transliterators t;
    UErrorCode status = U_ZERO_ERROR;
    t.to_latin.reset(icu::Transliterator::createInstance("Any-Latin", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) t.to_latin.reset();
    status = U_ZERO_ERROR;
    t.to_ascii.reset(icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) t.to_ascii.reset();
    return t;
  }();
  return instance;
}

void AppendByteOf(char32_t c, std::string* out) {
  if (uint8_t b = DirectByte(c)) {
    *out += static_cast<char>(b);
  } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
    *out += ' ';
  } else if (u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK) {
    // a mark left over from a letter the code page shows without it
  } else if (const char* name = GreekName(c)) {
    *out += name;
  } else {
    *out += '?';
  }
}

// A run of characters the code page lacks: into Latin letters, and what the
// code page still lacks then into ASCII.
void AppendTransliterated(const std::vector<char32_t>& run, std::string* out) {
  const Transliterators& steps = LatinSteps();
  icu::UnicodeString text;
  for (char32_t c : run) text.append(static_cast<UChar32>(c));
  if (steps.to_latin) steps.to_latin->transliterate(text);
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    char32_t c = static_cast<char32_t>(text.char32At(i));
    if (DirectByte(c) || !steps.to_ascii) {
      AppendByteOf(c, out);
      continue;
    }
    icu::UnicodeString one(static_cast<UChar32>(c));
    steps.to_ascii->transliterate(one);
    for (int32_t j = 0; j < one.length(); j = one.moveIndex32(j, 1))
      AppendByteOf(static_cast<char32_t>(one.char32At(j)), out);
  }
}

bool NeedsTransliteration(char32_t c) {
  if (DirectByte(c) || GreekName(c) || c < 0xA0) return false;
  return u_charType(static_cast<UChar32>(c)) != U_NON_SPACING_MARK;
}

}  // namespace

std::string DecodeInputText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    size_t n = platform::Utf8SequenceAt(bytes, i, &cp);
    if (n == 0) {
      platform::AppendUtf8(static_cast<unsigned char>(bytes[i]), &out);
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::vector<char32_t> cps = CodePoints(utf8);
  bool ascii = true;
  for (char32_t c : cps) ascii = ascii && c >= 0x20 && c < 0x7F;
  if (ascii) return std::string(utf8);

  // Composed first, so that a letter written as base and mark finds its byte.
  icu::UnicodeString text;
  for (char32_t c : cps) text.append(static_cast<UChar32>(c));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_SUCCESS(status)) {
    icu::UnicodeString composed = nfc->normalize(text, status);
    if (U_SUCCESS(status)) text = composed;
  }

  std::string out;
  std::vector<char32_t> run;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    char32_t c = static_cast<char32_t>(text.char32At(i));
    if (NeedsTransliteration(c)) {
      run.push_back(c);
      continue;
    }
    if (!run.empty()) {
      AppendTransliterated(run, &out);
      run.clear();
    }
    AppendByteOf(c, &out);
  }
  if (!run.empty()) AppendTransliterated(run, &out);
  return out;
}

std::string Cp437ToUtf8Text(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    // Printable ASCII, the common case, is the same in both.
    uint8_t b = static_cast<uint8_t>(c);
    if (b >= 32 && b <= 126)
      out.push_back(c);
    else
      out += platform::Cp437ToUtf8(b);
  }
  return out;
}

bool SplitCapitalLetters(std::string_view utf8, size_t max_letters, std::vector<std::string>* letters) {
  std::vector<std::string> out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  int32_t at = 0;
  while (at < length) {
    int32_t start = at;
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c < 0 || !u_isupper(c) || out.size() == max_letters) return false;
    out.emplace_back(utf8.substr(static_cast<size_t>(start), static_cast<size_t>(at - start)));
  }
  if (out.empty()) return false;
  *letters = std::move(out);
  return true;
}

}  // namespace catalog
