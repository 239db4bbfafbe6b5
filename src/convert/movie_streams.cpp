// The streams a movie offers and the ones converted (see engine_internal.h
// and convert/stream_choice.h).
#include <vector>

#include "convert/engine_internal.h"
#include "convert/stream_choice.h"

namespace convert {
namespace {

// A stream counts as visually impaired when it is flagged either as such or as carrying
// descriptions; the language comes from the "language" metadata tag and is empty when unstated.
StreamMarks MarksOf(const AVStream* st) {
  StreamMarks m;
  m.is_default = (st->disposition & AV_DISPOSITION_DEFAULT) != 0;
  m.visually_impaired = (st->disposition & (AV_DISPOSITION_VISUAL_IMPAIRED | AV_DISPOSITION_DESCRIPTIONS)) != 0;
  m.commentary = (st->disposition & AV_DISPOSITION_COMMENT) != 0;
  m.forced = (st->disposition & AV_DISPOSITION_FORCED) != 0;
  m.language = MetadataTag(st->metadata, "language");
  // Matroska and MP4 write "und" for a language not stated.
  if (m.language == "und") m.language.clear();
  return m;
}

// `number` is the caller's 1-based position among streams of the same kind; channels are filled in
// only for sound streams and otherwise keep StreamFacts' default.
StreamFacts FactsOf(const AVStream* st, int number) {
  const StreamMarks m = MarksOf(st);
  StreamFacts s;
  s.number = number;
  s.language = m.language;
  s.title = MetadataTag(st->metadata, "title");
  s.codec = CodecName(st->codecpar->codec_id);
  if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) s.channels = st->codecpar->ch_layout.nb_channels;
  s.is_default = m.is_default;
  s.forced = m.forced;
  s.visually_impaired = m.visually_impaired;
  s.commentary = m.commentary;
  return s;
}

// The indexes of the streams of `type`, cover pictures left out.
std::vector<int> StreamsOf(const AVFormatContext& f, AVMediaType type) {
  std::vector<int> found;
  for (unsigned k = 0; k < f.nb_streams; ++k) {
    const AVStream* st = f.streams[k];
    // A video stream flagged as an attached picture is a cover, so it is never offered to
    // ChoosePicture.
    if (st->codecpar->codec_type == type && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
      found.push_back(static_cast<int>(k));
  }
  return found;
}

// The marks come out in the order of `streams`, so a position a chooser returns indexes `streams`
// too.
std::vector<StreamMarks> MarksOfAll(const AVFormatContext& f, const std::vector<int>& streams) {
  std::vector<StreamMarks> marks;
  for (int k : streams) marks.push_back(MarksOf(f.streams[k]));
  return marks;
}

}  // namespace

// Each chooser returns a position among the streams of its kind, or a negative number for none;
// that position is mapped back to an index into f.streams, or -1. Facts for every sound and
// subtitle stream are appended to `facts`, which is not cleared first.
ChosenStreams ChooseStreams(const AVFormatContext& f, const EngineOptions& options, MovieFacts& facts,
                            const std::string& quoted) {
  ChosenStreams chosen;
  const std::vector<int> pictures = StreamsOf(f, AVMEDIA_TYPE_VIDEO);
  const int p = ChoosePicture(MarksOfAll(f, pictures));
  chosen.picture = p < 0 ? -1 : pictures[static_cast<std::size_t>(p)];

  const std::vector<int> sounds = StreamsOf(f, AVMEDIA_TYPE_AUDIO);
  const std::vector<StreamMarks> marks = MarksOfAll(f, sounds);
  const int s = ChooseSound(marks, options.language, options.sound_stream);
  chosen.sound = s < 0 ? -1 : sounds[static_cast<std::size_t>(s)];
  for (std::size_t k = 0; k < sounds.size(); ++k) {
    facts.sound_streams.push_back(FactsOf(f.streams[sounds[k]], static_cast<int>(k) + 1));
    // Streams are numbered from 1 in the order found, and only the one at position s is marked
    // chosen.
    facts.sound_streams.back().chosen = static_cast<int>(k) == s;
  }
  const std::vector<int> subtitles = StreamsOf(f, AVMEDIA_TYPE_SUBTITLE);
  const std::vector<StreamMarks> subtitle_marks = MarksOfAll(f, subtitles);
  const SubtitleChoice asked = options.subtitles;
  // kOff and kFile choose no stream here. The language goes in only for kLanguage and the stream
  // number only for kStream (0 otherwise), together with the chosen sound's language, or an empty
  // one when no sound was chosen.
  const int t =
      asked == SubtitleChoice::kOff || asked == SubtitleChoice::kFile
          ? -1
          : ChooseSubtitles(subtitle_marks, asked == SubtitleChoice::kLanguage ? options.subtitle_language : "",
                            asked == SubtitleChoice::kStream ? options.subtitle_stream : 0,
                            s < 0 ? "" : marks[static_cast<std::size_t>(s)].language);
  chosen.subtitles = t < 0 ? -1 : subtitles[static_cast<std::size_t>(t)];
  for (std::size_t k = 0; k < subtitles.size(); ++k) {
    facts.subtitle_streams.push_back(FactsOf(f.streams[subtitles[k]], static_cast<int>(k) + 1));
    facts.subtitle_streams.back().chosen = static_cast<int>(k) == t;
  }

  // A refusal is set only for a stream explicitly asked for; a missing sound is reported ahead of
  // a missing subtitle, so at most one message is kept. E.g. asking for sound stream 3 of a movie
  // with two gives "<quoted> has no sound stream 3; its sound streams: ...".
  if (s < 0 && (options.sound_stream > 0 || !options.language.empty())) {
    const std::string asked = options.sound_stream > 0 ? "sound stream " + std::to_string(options.sound_stream)
                                                       : "sound in \"" + options.language + "\"";
    chosen.refused = quoted + " has no " + asked + "; " +
                     (sounds.empty() ? "it has no sound stream" : "its sound streams: " + StreamsOnOffer(marks));
  } else if (t < 0 && (asked == SubtitleChoice::kStream || asked == SubtitleChoice::kLanguage)) {
    const std::string what = asked == SubtitleChoice::kStream
                                 ? "subtitle stream " + std::to_string(options.subtitle_stream)
                                 : "subtitles in \"" + options.subtitle_language + "\"";
    chosen.refused = quoted + " has no " + what + "; " +
                     (subtitles.empty() ? "it has no subtitle stream"
                                        : "its subtitle streams: " + StreamsOnOffer(subtitle_marks));
  }
  return chosen;
}

}  // namespace convert
