// FilterGraph: one libavfilter graph with one input and one output, built
// from a filter chain in FFmpeg's own words ("alimiter=limit=0.9", "zscale=
// ...,format=gbrp"), between a buffer source and a buffer sink.
//
// The graph runs on the calling thread alone (its filters get one thread
// each), so its output depends on nothing but its input. Push() hands it a
// frame (the graph takes its own reference; the caller keeps the frame),
// Pull() answers the next frame out (false when none is ready yet or the
// graph has ended), Finish() says no more input comes. One graph is used from
// one thread at a time; it owns everything it allocates.
#ifndef KESTRIX_CONVERT_FILTER_GRAPH_H_
#define KESTRIX_CONVERT_FILTER_GRAPH_H_

#include <memory>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/frame.h>
}

namespace convert {

class FilterGraph {
 public:
  // An audio graph: its input is interleaved float samples at `rate` with
  // `channels` (1 or 2) channels; its output the chain's.
  bool OpenAudio(int rate, int channels, const std::string& chain, std::string* why);
  // A video graph: its input pictures like `like` (size, pixel format,
  // colour fields, sample aspect ratio); its output the chain's.
  bool OpenVideo(const AVFrame& like, AVRational time_base, const std::string& chain, std::string* why);

  bool Push(const AVFrame& frame);
  bool Finish();
  // Moves the next frame out into `out` (unreferenced first).
  bool Pull(AVFrame* out);

  bool open() const { return graph_ != nullptr; }

 private:
  bool Connect(const std::string& chain, std::string* why);

  struct GraphFree {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
  };
  std::unique_ptr<AVFilterGraph, GraphFree> graph_;
  AVFilterContext* source_ = nullptr;  // owned by the graph
  AVFilterContext* sink_ = nullptr;
};

}  // namespace convert

#endif  // KESTRIX_CONVERT_FILTER_GRAPH_H_
