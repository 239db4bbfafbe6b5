// What is already in the folder the tracks go into.
//
// TrackThatIsMovie looks, before any track is created, for a file named as
// a track ("QMT Track 02.wav", in `directory` or the current folder) that is
// the movie itself: the same file, whether under that very name, another
// path to it or a link. Writing tracks would overwrite the movie, so the
// caller stops. Its answer is that track's path, or empty.
//
// NameLeftoverTracks, at the end of a run whose last track was number
// `last`, names on standard error the tracks numbered from last + 1 on that
// an earlier run left: a glob such as "QMT Track "*.wav would take them for
// part of this movie. They are the user's files and stay where they are.
#ifndef KESTRIX_DRIVER_TRACK_FOLDER_H_
#define KESTRIX_DRIVER_TRACK_FOLDER_H_

#include <string>

namespace driver {

std::string TrackThatIsMovie(const std::string& movie, const std::string& directory);

// The folder a run from Explorer writes the tracks of `movie` into: beside
// the movie, named after it without its extension ("Holiday.mp4" gives
// "Holiday tracks").
std::string TracksFolderBeside(const std::string& movie);

void NameLeftoverTracks(const std::string& directory, int last);

}  // namespace driver

#endif  // KESTRIX_DRIVER_TRACK_FOLDER_H_
