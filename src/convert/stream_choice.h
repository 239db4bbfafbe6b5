// Which of a movie's streams is converted, from what the file marks on each
// stream and what the user asks for. Plain data, no FFmpeg: the engine
// describes the streams of one kind in file order.
//
//  - Sound: the Nth stream when a number is asked for (from 1); else, with a
//    language asked for, a stream in that language; else any stream. Among
//    those, the first marked as the default, else the first; streams made
//    for the visually impaired (audio description) or holding a commentary
//    come only after every other, so they are taken only when asked for by
//    number, or when nothing else is there.
//  - Subtitles: by number, as for sound; in a language, the first full
//    (not forced) stream in it, default-marked ones first, else a forced
//    one; left to the movie, the forced stream in the chosen sound's
//    language (any forced stream when the sound states no language), and
//    none when there is no such stream: a movie's full subtitles are shown
//    only when asked for.
//  - Pictures: the first stream marked as the default, else the first;
//    cover pictures are left out before this (the engine does not list them).
//
// A number or a language the movie does not have chooses nothing (-1), and
// StreamsOnOffer says what there is, for the message.
#ifndef KESTRIX_CONVERT_STREAM_CHOICE_H_
#define KESTRIX_CONVERT_STREAM_CHOICE_H_

#include <span>
#include <string>
#include <string_view>

namespace convert {

struct StreamMarks {
  bool is_default = false;
  bool visually_impaired = false;
  bool commentary = false;
  bool forced = false;   // subtitles: only the parts in another language
  std::string language;  // as the file states it; empty when it states none
};

// The index into `streams` of the sound stream to convert, or -1: none
// there, or none with `number` (> 0) or in `language` (not empty).
int ChooseSound(std::span<const StreamMarks> streams, std::string_view language, int number);

// The index into `streams` of the subtitle stream to burn in, or -1: the
// Nth (`number` > 0), else one in `language` (not empty), else the forced
// one in `sound_language` (the chosen sound's, empty when it states none).
int ChooseSubtitles(std::span<const StreamMarks> streams, std::string_view language, int number,
                    std::string_view sound_language);

// The index of the picture stream to convert, or -1 when there is none.
int ChoosePicture(std::span<const StreamMarks> streams);

// "1 fre (commentary), 2 eng (default)": the streams by number, with their
// language ("no language" when the file states none) and marks.
std::string StreamsOnOffer(std::span<const StreamMarks> streams);

}  // namespace convert

#endif  // KESTRIX_CONVERT_STREAM_CHOICE_H_
