/*
 * Builds and runs a libavfilter graph for one video stream. Pictures go from a buffer source
 * through the upright rotation, crop, scale and pad steps, then through the user's filter text or
 * a direct link. They end in a buffersink restricted to the encoder's pixel format. Configure must
 * succeed before Push and Pull do anything. On any failure the graph is freed and both ends are
 * cleared, so Push and Pull return EINVAL.
 */
#include "media/engine/video_filter.h"

#include <cstdio>
#include <utility>

#include "media/base/base_component.h"
#include "media/base/display_rotation.h"

namespace corvell {

int TVideoFilterGraph::Configure(const TFilterGraphSetup& s, std::string& error) {
  graph_.reset(av::avfilter_graph_alloc());
  source_ = sink_ = nullptr;
  auto fail = [&](int ret) {
    // A non-negative ret means a step failed without a library error. It gets the generic message
    // and EINVAL.
    error = ret < 0 ? "Error opening filters: " + ErrorMessage(ret) : "Error opening filters!";
    graph_.reset();
    source_ = sink_ = nullptr;
    return ret < 0 ? ret : AVERROR(EINVAL);
  };
  if (!graph_) return fail(AVERROR(ENOMEM));

  char args[256];
  std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                s.inWidth, s.inHeight, int(s.inFormat), s.timeBase.num, s.timeBase.den,
                s.sampleAspect.num, s.sampleAspect.den > 0 ? s.sampleAspect.den : 1);
  int ret = av::avfilter_graph_create_filter(&source_, av::avfilter_get_by_name("buffer"), "src",
                                             args, nullptr, graph_.get());
  if (ret < 0) return fail(ret);

  sink_ =
      av::avfilter_graph_alloc_filter(graph_.get(), av::avfilter_get_by_name("buffersink"), "out");
  if (!sink_) return fail(AVERROR(ENOMEM));
  // The sink accepts exactly one pixel format: the encoder's.
  const AVPixelFormat formats[] = {s.outFormat};
  ret = av::av_opt_set_bin(sink_, "pix_fmts", reinterpret_cast<const uint8_t*>(formats),
                           sizeof formats, AV_OPT_SEARCH_CHILDREN);
  if (ret >= 0) ret = av::avfilter_init_str(sink_, nullptr);
  if (ret < 0) return fail(ret);

  AVFilterContext* last = source_;
  int width = s.inWidth, height = s.inHeight;
  ret = AppendUpright(graph_.get(), last, s.rotation);
  if (ret < 0) return fail(ret);
  // A quarter turn swaps the size the crop is measured on: 1920x1080 turned 90 degrees is 1080
  // wide.
  if (s.rotation == 90 || s.rotation == 270) std::swap(width, height);
  const int croppedW = width - s.crop.left - s.crop.right;
  const int croppedH = height - s.crop.top - s.crop.bottom;
  if (s.crop.Any()) {
    // Crop arguments are width:height:x:y.
    std::snprintf(args, sizeof args, "%d:%d:%d:%d", croppedW, croppedH, s.crop.left, s.crop.top);
    ret = AppendFilter(graph_.get(), last, "crop", "crop", args);
    if (ret < 0) return fail(ret);
  }
  // A scale step is added only when the cropped size differs from the output size.
  if (croppedW != s.outWidth || croppedH != s.outHeight) {
    std::snprintf(args, sizeof args, "%d:%d:flags=0x%X", s.outWidth, s.outHeight, s.swsFlags);
    ret = AppendFilter(graph_.get(), last, "scale", "scale", args);
    if (ret < 0) return fail(ret);
  }
  // Padding is added only when both pad sizes are set and differ from the scaled picture.
  if (s.padWidth > 0 && s.padHeight > 0 &&
      (s.padWidth != s.outWidth || s.padHeight != s.outHeight)) {
    std::snprintf(args, sizeof args, "%d:%d:%d:%d:black", s.padWidth, s.padHeight, s.padX, s.padY);
    ret = AppendFilter(graph_.get(), last, "pad", "pad", args);
    if (ret < 0) return fail(ret);
  }
  std::snprintf(args, sizeof args, "flags=0x%X", s.swsFlags);
  // These are the flags for the scalers the graph inserts on its own, such as a format conversion
  // before the sink.
  graph_->scale_sws_opts = av::av_strdup(args);

  if (s.filters.empty()) {
    ret = av::avfilter_link(last, 0, sink_, 0);
    if (ret < 0) return fail(ret);
  } else {
    // In the user's text, the open "in" label is fed from the last built step, and "out" leads
    // into the sink.
    FilterInOutPtr outputs(av::avfilter_inout_alloc()), inputs(av::avfilter_inout_alloc());
    if (!outputs || !inputs) return fail(AVERROR(ENOMEM));
    outputs->name = av::av_strdup("in");
    outputs->filter_ctx = last;
    outputs->pad_idx = 0;
    inputs->name = av::av_strdup("out");
    inputs->filter_ctx = sink_;
    inputs->pad_idx = 0;
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    ret = av::avfilter_graph_parse_ptr(graph_.get(), s.filters.c_str(), &in, &out, nullptr);
    // Parsing may leave or change entries in both lists, so whatever remains is freed here.
    av::avfilter_inout_free(&in);
    av::avfilter_inout_free(&out);
    if (ret < 0) return fail(ret);
  }
  ret = av::avfilter_graph_config(graph_.get(), nullptr);
  if (ret < 0) return fail(ret);
  return 0;
}

int TVideoFilterGraph::Push(AVFrame* frame) {
  if (!source_) return AVERROR(EINVAL);
  // KEEP_REF makes the source take its own reference, so the caller still owns frame.
  return av::av_buffersrc_add_frame_flags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
}

int TVideoFilterGraph::Pull(AVFrame* out) {
  if (!sink_) return AVERROR(EINVAL);
  return av::av_buffersink_get_frame(sink_, out);
}

AVRational TVideoFilterGraph::OutputTimeBase() const {
  // Before a successful Configure, these fixed defaults are returned.
  return sink_ ? av::av_buffersink_get_time_base(sink_) : AVRational{1, 1000000};
}

AVRational TVideoFilterGraph::OutputSampleAspect() const {
  return sink_ ? av::av_buffersink_get_sample_aspect_ratio(sink_) : AVRational{0, 1};
}

}  // namespace corvell
