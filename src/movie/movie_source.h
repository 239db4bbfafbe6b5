// MovieSource: the program's only way into the input movie.
//
// OpenMovie opens the movie named on the command line through the
// video-file library, picks its first sound and first picture stream, and
// prints the report of their formats to standard output. Afterwards the
// source answers the frame count, the decoded picture of a frame, and the
// sound of a frame, until CloseMovie.
//
// Failures print nothing: OpenMovie and the fetches answer false (or no
// picture), and `problem` says why in words the caller may show the user.
// The library must be started (AVIFileInit) before OpenMovie and stopped
// after CloseMovie; the caller does both.
#ifndef KESTRIX_MOVIE_MOVIE_SOURCE_H_
#define KESTRIX_MOVIE_MOVIE_SOURCE_H_

#include <cstdint>
#include <string>

#include "movie/video_library.h"
#include "track/frame_record.h"
#include "track/frame_source.h"

namespace movie {

struct MovieSource {
  PAVIFILE file = nullptr;
  PAVISTREAM sound = nullptr;
  PAVISTREAM picture = nullptr;
  PGETFRAME getter = nullptr;  // absent when the pictures cannot be decoded
  BITMAPINFOHEADER picture_format{};
  // Why OpenMovie failed, or, after a successful open without a frame
  // getter, why no picture can be fetched. Empty otherwise.
  std::string problem;
};

// What a look at a movie, before anything is printed, says of it.
enum class MovieKind {
  kPrepared,      // a picture stream of exactly 9 frames a second and 8,820 Hz
                  // PCM sound of 2-byte samples: the player's own timing
  kToConvert,     // some other movie, or a file the library cannot read
  kNoSound,       // the library reads it, but it has no sound stream
  kUnreadable,    // the library reads it, but its streams are unusable, or
                  // the file cannot be opened at all: OpenMovie says why
};

struct MovieProbe {
  MovieKind kind = MovieKind::kUnreadable;
  // The first sound stream's layout, when the movie is prepared.
  unsigned sound_channels = 0;
  unsigned sound_bits = 0;
};

// What kind of movie `name` names (quotes cleaned as OpenMovie cleans them,
// on a copy). Prints nothing; opens and closes the file.
MovieProbe ProbeMovie(const char* name);

// `name` with one double quote removed from its start and one from its end.
std::string CleanMovieName(const char* name);

// Removes one double quote from the start and one from the end of `name`,
// in place, and opens the movie. True when the movie is ready.
bool OpenMovie(MovieSource& movie, char* name);

// The picture stream's length in frames.
std::int32_t FrameCount(const MovieSource& movie);

// The decoded picture of frame i, as the library hands it back (a packed
// bitmap it owns until the next fetch), or nullptr.
const void* FetchPicture(MovieSource& movie, std::int32_t i);

// Reads the 980 sound samples of frame i into `block`. Bytes a short read
// does not deliver keep what the block held before.
bool FetchSound(MovieSource& movie, std::int32_t i, track::SoundBlock& block);

// The source's pictures and sound as the track encoder asks for them
// (FetchPicture and FetchSound); `movie` must outlive its use.
track::FrameSource AsFrameSource(MovieSource& movie);

// Releases the getter, the streams and the file.
void CloseMovie(MovieSource& movie);

}  // namespace movie

#endif  // KESTRIX_MOVIE_MOVIE_SOURCE_H_
