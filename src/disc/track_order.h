// The order in which tracks are read: kestrix's own track names by their
// number, whatever order they are given in.
//
// A shell lists "QMT Track 100.wav" before "QMT Track 11.wav", so
// `"QMT Track "*.wav` gives a movie of more than 99 tracks out of order.
// OrderTracks returns the paths with each folder's "QMT Track N.wav" files
// in the order of N, together, the folders in the order their first track
// appears; every other name keeps its place (ripped "track01.cdda.wav"
// files, images and CUE sheets are taken in the order given). Paths name
// the same folder when their folder parts are the same after `.` and `..`
// are resolved in writing ("QMT Track 01.wav" and "./QMT Track 02.wav").
#ifndef KESTRIX_DISC_TRACK_ORDER_H_
#define KESTRIX_DISC_TRACK_ORDER_H_

#include <string>
#include <vector>

namespace disc {

std::vector<std::string> OrderTracks(const std::vector<std::string>& paths);

}  // namespace disc

#endif  // KESTRIX_DISC_TRACK_ORDER_H_
