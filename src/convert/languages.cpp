// Language codes (see languages.h).
#include "convert/languages.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <utility>

namespace convert {
namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// ISO 639-1 codes and the ISO 639-2/T code of the same language.
constexpr std::array<Pair, 183> kTwoLetter = {{
    {"aa", "aar"}, {"ab", "abk"}, {"ae", "ave"}, {"af", "afr"}, {"ak", "aka"}, {"am", "amh"}, {"an", "arg"},
    {"ar", "ara"}, {"as", "asm"}, {"av", "ava"}, {"ay", "aym"}, {"az", "aze"}, {"ba", "bak"}, {"be", "bel"},
    {"bg", "bul"}, {"bi", "bis"}, {"bm", "bam"}, {"bn", "ben"}, {"bo", "bod"}, {"br", "bre"}, {"bs", "bos"},
    {"ca", "cat"}, {"ce", "che"}, {"ch", "cha"}, {"co", "cos"}, {"cr", "cre"}, {"cs", "ces"}, {"cu", "chu"},
    {"cv", "chv"}, {"cy", "cym"}, {"da", "dan"}, {"de", "deu"}, {"dv", "div"}, {"dz", "dzo"}, {"ee", "ewe"},
    {"el", "ell"}, {"en", "eng"}, {"eo", "epo"}, {"es", "spa"}, {"et", "est"}, {"eu", "eus"}, {"fa", "fas"},
    {"ff", "ful"}, {"fi", "fin"}, {"fj", "fij"}, {"fo", "fao"}, {"fr", "fra"}, {"fy", "fry"}, {"ga", "gle"},
    {"gd", "gla"}, {"gl", "glg"}, {"gn", "grn"}, {"gu", "guj"}, {"gv", "glv"}, {"ha", "hau"}, {"he", "heb"},
    {"hi", "hin"}, {"ho", "hmo"}, {"hr", "hrv"}, {"ht", "hat"}, {"hu", "hun"}, {"hy", "hye"}, {"hz", "her"},
    {"ia", "ina"}, {"id", "ind"}, {"ie", "ile"}, {"ig", "ibo"}, {"ii", "iii"}, {"ik", "ipk"}, {"io", "ido"},
    {"is", "isl"}, {"it", "ita"}, {"iu", "iku"}, {"ja", "jpn"}, {"jv", "jav"}, {"ka", "kat"}, {"kg", "kon"},
    {"ki", "kik"}, {"kj", "kua"}, {"kk", "kaz"}, {"kl", "kal"}, {"km", "khm"}, {"kn", "kan"}, {"ko", "kor"},
    {"kr", "kau"}, {"ks", "kas"}, {"ku", "kur"}, {"kv", "kom"}, {"kw", "cor"}, {"ky", "kir"}, {"la", "lat"},
    {"lb", "ltz"}, {"lg", "lug"}, {"li", "lim"}, {"ln", "lin"}, {"lo", "lao"}, {"lt", "lit"}, {"lu", "lub"},
    {"lv", "lav"}, {"mg", "mlg"}, {"mh", "mah"}, {"mi", "mri"}, {"mk", "mkd"}, {"ml", "mal"}, {"mn", "mon"},
    {"mr", "mar"}, {"ms", "msa"}, {"mt", "mlt"}, {"my", "mya"}, {"na", "nau"}, {"nb", "nob"}, {"nd", "nde"},
    {"ne", "nep"}, {"ng", "ndo"}, {"nl", "nld"}, {"nn", "nno"}, {"no", "nor"}, {"nr", "nbl"}, {"nv", "nav"},
    {"ny", "nya"}, {"oc", "oci"}, {"oj", "oji"}, {"om", "orm"}, {"or", "ori"}, {"os", "oss"}, {"pa", "pan"},
    {"pi", "pli"}, {"pl", "pol"}, {"ps", "pus"}, {"pt", "por"}, {"qu", "que"}, {"rm", "roh"}, {"rn", "run"},
    {"ro", "ron"}, {"ru", "rus"}, {"rw", "kin"}, {"sa", "san"}, {"sc", "srd"}, {"sd", "snd"}, {"se", "sme"},
    {"sg", "sag"}, {"si", "sin"}, {"sk", "slk"}, {"sl", "slv"}, {"sm", "smo"}, {"sn", "sna"}, {"so", "som"},
    {"sq", "sqi"}, {"sr", "srp"}, {"ss", "ssw"}, {"st", "sot"}, {"su", "sun"}, {"sv", "swe"}, {"sw", "swa"},
    {"ta", "tam"}, {"te", "tel"}, {"tg", "tgk"}, {"th", "tha"}, {"ti", "tir"}, {"tk", "tuk"}, {"tl", "tgl"},
    {"tn", "tsn"}, {"to", "ton"}, {"tr", "tur"}, {"ts", "tso"}, {"tt", "tat"}, {"tw", "twi"}, {"ty", "tah"},
    {"ug", "uig"}, {"uk", "ukr"}, {"ur", "urd"}, {"uz", "uzb"}, {"ve", "ven"}, {"vi", "vie"}, {"vo", "vol"},
    {"wa", "wln"}, {"wo", "wol"}, {"xh", "xho"}, {"yi", "yid"}, {"yo", "yor"}, {"za", "zha"}, {"zh", "zho"},
    {"zu", "zul"},
}};

// The ISO 639-2 languages whose bibliographic code differs from their
// terminological one.
constexpr std::array<Pair, 20> kBibliographic = {{
    {"alb", "sqi"}, {"arm", "hye"}, {"baq", "eus"}, {"bur", "mya"}, {"chi", "zho"},
    {"cze", "ces"}, {"dut", "nld"}, {"fre", "fra"}, {"geo", "kat"}, {"ger", "deu"},
    {"gre", "ell"}, {"ice", "isl"}, {"mac", "mkd"}, {"mao", "mri"}, {"may", "msa"},
    {"per", "fas"}, {"rum", "ron"}, {"slo", "slk"}, {"tib", "bod"}, {"wel", "cym"},
}};

// Linear search; an empty view means the key is absent, and callers then keep the code as written.
std::string_view Lookup(std::span<const Pair> table, std::string_view key) {
  for (const Pair& p : table)
    if (p.first == key) return p.second;
  return {};
}

// The cast to unsigned char keeps isalpha defined for bytes above 127; an empty string counts as
// all letters, so callers check the length first.
bool AllLetters(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

// Traced: "Fre-FR" is lowered to "fre-fr", looks like a language, its bare part "fre" is found
// among the bibliographic codes and "fra" comes back; "EN" becomes "en", then "eng"; "french"
// fails the shape test and comes back as "french"; "" also fails it and comes back empty.
std::string CanonicalLanguage(std::string_view code) {
  std::string lower(code);
  // Lowered before anything else because every table key is lower case.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!LooksLikeLanguage(lower)) return lower;
  // With no separator, find_first_of returns npos and substr keeps the whole code.
  const std::string_view bare = std::string_view(lower).substr(0, lower.find_first_of("-_"));
  // A two-letter code missing from the table, or a three-letter code that is not bibliographic
  // (already terminological, or such as "und"), is returned bare as written.
  std::string_view found = bare.size() == 2 ? Lookup(kTwoLetter, bare) : Lookup(kBibliographic, bare);
  return std::string(found.empty() ? bare : found);
}

bool SameLanguage(std::string_view a, std::string_view b) {
  // Empty codes never match, not even each other, although both would map to the same empty
  // string; codes that are not language-shaped match only when equal ignoring case.
  return !a.empty() && !b.empty() && CanonicalLanguage(a) == CanonicalLanguage(b);
}

bool LooksLikeLanguage(std::string_view code) {
  const std::string_view bare = code.substr(0, code.find_first_of("-_"));
  // The bare part must be two or three letters: "f", "fren" and "-en" (empty bare part) all fail
  // here.
  if (bare.size() < 2 || bare.size() > 3 || !AllLetters(bare)) return false;
  if (bare.size() == code.size()) return true;
  // The region is what follows the first separator; a trailing separator leaves it empty, so "en-"
  // fails, while further separators inside are allowed, e.g. "zh-hant-tw" passes.
  const std::string_view region = code.substr(bare.size() + 1);
  return !region.empty() && std::all_of(region.begin(), region.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
  });
}

}  // namespace convert
