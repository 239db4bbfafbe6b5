// Which stream is converted (see stream_choice.h).
#include "convert/stream_choice.h"

#include "convert/languages.h"

namespace convert {
namespace {

// Audio description and commentary streams are the ones the main-stream passes of Best skip.
bool PassedOver(const StreamMarks& s) { return s.visually_impaired || s.commentary; }

// The best of the streams `wanted` lets through: a default-marked main
// stream, a main stream, a default-marked one, any; -1 when none is let
// through.
template <typename Wanted>
int Best(std::span<const StreamMarks> streams, Wanted wanted) {
  // Four passes in order: main and default-marked, main, default-marked, any. The first stream in
  // file order that a pass lets through wins. For {commentary marked default, plain marked
  // default} the first pass gives index 1.
  for (bool main_only : {true, false}) {
    for (bool default_only : {true, false}) {
      for (std::size_t k = 0; k < streams.size(); ++k) {
        const StreamMarks& s = streams[k];
        if (!wanted(s) || (main_only && PassedOver(s)) || (default_only && !s.is_default)) continue;
        return static_cast<int>(k);
      }
    }
  }
  return -1;
}

}  // namespace

int ChooseSound(std::span<const StreamMarks> streams, std::string_view language, int number) {
  // The number counts from 1 and overrides the language: 2 among two streams gives index 1, and 3
  // gives -1.
  if (number > 0) return number <= static_cast<int>(streams.size()) ? number - 1 : -1;
  if (!language.empty())
    return Best(streams, [language](const StreamMarks& s) { return SameLanguage(s.language, language); });
  return Best(streams, [](const StreamMarks&) { return true; });
}

int ChooseSubtitles(std::span<const StreamMarks> streams, std::string_view language, int number,
                    std::string_view sound_language) {
  if (number > 0) return number <= static_cast<int>(streams.size()) ? number - 1 : -1;
  if (!language.empty()) {
    // Full subtitles in the language are searched first; forced ones in it are taken only when
    // there are none.
    const int full =
        Best(streams, [language](const StreamMarks& s) { return !s.forced && SameLanguage(s.language, language); });
    if (full >= 0) return full;
    return Best(streams, [language](const StreamMarks& s) { return SameLanguage(s.language, language); });
  }
  // No language asked: only forced streams can be chosen, so full subtitles are never picked here.
  return Best(streams, [sound_language](const StreamMarks& s) {
    return s.forced && (sound_language.empty() || SameLanguage(s.language, sound_language));
  });
}

// No main-stream pass here, since pictures carry no such marks to pass over.
int ChoosePicture(std::span<const StreamMarks> streams) {
  for (std::size_t k = 0; k < streams.size(); ++k)
    if (streams[k].is_default) return static_cast<int>(k);
  return streams.empty() ? -1 : 0;
}

// Numbers count from 1, and the marks are joined inside one pair of parentheses, e.g. "3 no
// language (audio description)".
std::string StreamsOnOffer(std::span<const StreamMarks> streams) {
  std::string text;
  for (std::size_t k = 0; k < streams.size(); ++k) {
    const StreamMarks& s = streams[k];
    if (k > 0) text += ", ";
    text += std::to_string(k + 1) + " " + (s.language.empty() ? "no language" : s.language);
    std::string marks;
    auto mark = [&marks](bool on, const char* word) {
      if (!on) return;
      marks += marks.empty() ? " (" : ", ";
      marks += word;
    };
    mark(s.is_default, "default");
    mark(s.visually_impaired, "audio description");
    mark(s.commentary, "commentary");
    mark(s.forced, "forced");
    text += marks.empty() ? "" : marks + ")";
  }
  return text;
}

}  // namespace convert
