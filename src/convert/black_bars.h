// Black bars: the rows and columns at each edge of a movie's pictures that
// are black in every picture sampled, found before converting so the fit can
// cut them off (a 2.39:1 film in a 16:9 frame, a 4:3 show in a 16:9 frame).
//
// Up to kBarSamples pictures spread over the movie are looked at: the
// reading seeks to the keyframe before each of kBarSamples times (on the
// movie's clock: over the span it states, or up to where a file that stops
// short ends; where its times jump, at as many places spread over its
// bytes) and decodes that one picture (nothing else of the movie is decoded; a keyframe two
// times land on is decoded once). The samples are shared out among a
// searcher a core, each with its own input and decoder. An edge is a bar only
// where every sampled picture is black there; a picture black all over (a
// fade from black, a dark scene) says nothing and is passed over, and
// without two pictures that are not, nothing is cut. What is left of the
// picture is at least a quarter of it each way. Bars are whole pairs of
// lines and columns, so subsampled colour stays aligned.
#ifndef KESTRIX_CONVERT_BLACK_BARS_H_
#define KESTRIX_CONVERT_BLACK_BARS_H_

#include <atomic>
#include <cstdint>
#include <string>

#include "convert/movie_clock.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace convert {

struct Bars {
  int top = 0, bottom = 0, left = 0, right = 0;
  int width = 0, height = 0;  // of the pictures they were found in
  bool any() const { return top || bottom || left || right; }
};

constexpr int kBarSamples = 10;

// The bars of the picture stream `stream` of `name`, from `probe`, the
// first look at the movie (its streams' parameters), and that stream's
// clock; none when the movie cannot be read for it. With `max_threads` 1
// the search starts no thread; `stop` ends it.
Bars FindBars(const std::string& name, const AVFormatContext& probe, int stream, const MovieClock& clock,
              int max_threads, const std::atomic<bool>& stop);

// The black rows and columns at the edges of one decoded picture; the
// four counts equal the picture's size when it is black all over. False
// for a pixel format it cannot read.
bool PictureBars(const AVFrame& f, Bars* bars);

}  // namespace convert

#endif  // KESTRIX_CONVERT_BLACK_BARS_H_
