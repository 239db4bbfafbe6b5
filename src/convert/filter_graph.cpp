/*
 * Builds a libavfilter graph with one input and one output. OpenAudio or OpenVideo allocates the
 * graph and creates a buffer source, set from the input's description, and a buffer sink. Connect
 * then parses the chain between them and configures the graph. Any failure frees the whole graph,
 * so open() turns false and Push, Finish and Pull return false until a later Open succeeds. After
 * that, frames go in through Push, Finish marks the end, and Pull drains what comes out.
 */
#include "convert/filter_graph.h"

#include <cstdio>

#include "convert/engine_internal.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace convert {
namespace {

// Deleter for the unique_ptrs in Connect: avfilter_inout_free takes a pointer to the pointer, so
// it gets a copy of the one being destroyed.
struct InOutFree {
  void operator()(AVFilterInOut* p) const { avfilter_inout_free(&p); }
};

}  // namespace

bool FilterGraph::OpenAudio(int rate, int channels, const std::string& chain, std::string* why) {
  graph_.reset(avfilter_graph_alloc());
  if (!graph_) {
    *why = "out of memory";
    return false;
  }
  graph_->nb_threads = 1;
  char args[160];
  // The time base is one over the sample rate, so timestamps count samples; any channel count
  // other than 1 is described as stereo, e.g. rate 8820, channels 1 gives
  // "time_base=1/8820:sample_rate=8820:sample_fmt=flt:channel_layout=mono".
  std::snprintf(args, sizeof args, "time_base=1/%d:sample_rate=%d:sample_fmt=flt:channel_layout=%s", rate, rate,
                channels == 1 ? "mono" : "stereo");
  int err = avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "in", args, nullptr,
                                         graph_.get());
  if (err >= 0)
    err = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                       graph_.get());
  if (err < 0) {
    *why = "cannot set up the sound filters: " + AvErrorText(err);
    // Freeing the graph also frees every filter already created in it and leaves open() false.
    graph_.reset();
    return false;
  }
  return Connect(chain, why);
}

bool FilterGraph::OpenVideo(const AVFrame& like, AVRational time_base, const std::string& chain,
                            std::string* why) {
  graph_.reset(avfilter_graph_alloc());
  if (!graph_) {
    *why = "out of memory";
    return false;
  }
  graph_->nb_threads = 1;
  // The source is allocated uninitialised so its parameters can be set before avfilter_init_str
  // initialises it.
  source_ = avfilter_graph_alloc_filter(graph_.get(), avfilter_get_by_name("buffer"), "in");
  AVBufferSrcParameters* par = av_buffersrc_parameters_alloc();
  int err = source_ && par ? 0 : AVERROR(ENOMEM);
  if (err >= 0) {
    par->format = like.format;
    par->width = like.width;
    par->height = like.height;
    par->time_base = time_base;
    // A picture that states no aspect ratio (numerator 0 or less) is given square pixels.
    par->sample_aspect_ratio = like.sample_aspect_ratio.num > 0 ? like.sample_aspect_ratio : AVRational{1, 1};
    err = av_buffersrc_parameters_set(source_, par);
  }
  // Freed on every path, including when the allocation above failed, since av_free accepts null.
  av_free(par);
  if (err >= 0) err = avfilter_init_str(source_, nullptr);
  if (err >= 0)
    err = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                       graph_.get());
  if (err < 0) {
    *why = "cannot set up the picture filters: " + AvErrorText(err);
    graph_.reset();
    return false;
  }
  return Connect(chain, why);
}

bool FilterGraph::Connect(const std::string& chain, std::string* why) {
  // Seen from the chain, the source is an open output named "in" and the sink an open input named
  // "out"; a chain without labels is joined from the source to the sink.
  std::unique_ptr<AVFilterInOut, InOutFree> outputs(avfilter_inout_alloc());
  std::unique_ptr<AVFilterInOut, InOutFree> inputs(avfilter_inout_alloc());
  if (!outputs || !inputs) {
    *why = "out of memory";
    graph_.reset();
    return false;
  }
  outputs->name = av_strdup("in");
  outputs->filter_ctx = source_;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = sink_;
  // Ownership passes to the raw pointers because avfilter_graph_parse_ptr may consume or replace
  // the lists; whatever it leaves behind is freed just after.
  AVFilterInOut* out_raw = outputs.release();
  AVFilterInOut* in_raw = inputs.release();
  int err = avfilter_graph_parse_ptr(graph_.get(), chain.c_str(), &in_raw, &out_raw, nullptr);
  avfilter_inout_free(&in_raw);
  avfilter_inout_free(&out_raw);
  // Configuring checks every link and negotiates the formats between filters; a chain that parses
  // can still fail here.
  if (err >= 0) err = avfilter_graph_config(graph_.get(), nullptr);
  if (err < 0) {
    *why = "cannot set up the filters \"" + chain + "\": " + AvErrorText(err);
    graph_.reset();
    return false;
  }
  return true;
}

bool FilterGraph::Push(const AVFrame& frame) {
  // KEEP_REF makes the source take its own reference instead of taking over the frame, so the
  // const_cast frame is left as it was.
  return graph_ && av_buffersrc_add_frame_flags(source_, const_cast<AVFrame*>(&frame), AV_BUFFERSRC_FLAG_KEEP_REF) >= 0;
}

// A null frame marks the end of input; Pull then gives the frames still inside and fails once the
// graph is empty.
bool FilterGraph::Finish() { return graph_ && av_buffersrc_add_frame_flags(source_, nullptr, 0) >= 0; }

bool FilterGraph::Pull(AVFrame* out) {
  // Unreferenced first so a frame left from an earlier call is released; both "none ready yet" and
  // "ended" return false with `out` empty.
  av_frame_unref(out);
  return graph_ && av_buffersink_get_frame(sink_, out) >= 0;
}

}  // namespace convert
