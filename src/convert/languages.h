// Language codes as movies and users write them: ISO 639-1 ("fr"), and
// ISO 639-2 in its bibliographic ("fre") and terminological ("fra") forms,
// all meaning the same language. A region after a hyphen or underscore
// ("en-US", "pt_BR") is not looked at. Plain text, no FFmpeg.
#ifndef KESTRIX_CONVERT_LANGUAGES_H_
#define KESTRIX_CONVERT_LANGUAGES_H_

#include <string>
#include <string_view>

namespace convert {

// The code in one form for every way of writing it: the three-letter
// terminological code, in lower case ("fr", "FRE", "fra-FR" -> "fra").
// A code that is not two or three letters is given back in lower case,
// region and all; an empty one stays empty.
std::string CanonicalLanguage(std::string_view code);

// Whether `a` and `b` name the same language (neither empty).
bool SameLanguage(std::string_view a, std::string_view b);

// Whether `code` looks like a language code: two or three letters,
// optionally followed by a region ("en", "eng", "en-US").
bool LooksLikeLanguage(std::string_view code);

}  // namespace convert

#endif  // KESTRIX_CONVERT_LANGUAGES_H_
