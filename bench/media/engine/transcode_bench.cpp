// One engine task converting the 30 s 1280x720 25 fps H.264+AAC clip to 640x480 at 30 fps
// (H.264 with the zAzi settings at 1000 kbit/s, or MPEG-4) with AAC 128 kbit/s, against the
// same decode, scale and encode written as a minimal loop on the libraries: the floor the
// encoders set. Engine_H264_Hooks binds the video hooks as the application does;
// Engine_H264_Previews asks for preview bitmaps at the default interval. Counters:
// encoded frames per second, CPU seconds, peak memory of the process.
//
// Peak memory is the process's high-water mark, so run one benchmark per process to read a
// single task's figure: --benchmark_filter=Engine_H264/.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/process_figures.h"
#include "fixtures/fixtures.h"
#include "media/base/av_ptr.h"
#include "media/base/ffapi.h"
#include "media/base/ff_loader.h"
#include "media/engine/ffmpeg.h"

namespace corvell {
namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// The path is only joined here, never checked; a missing clip surfaces as a failed open in
// RunEngine or in Floor's "open" step, which Measure then reports as the skip reason.
std::string Clip() {
  return std::string(CORVELL_BENCH_FIXTURE_DIR) + "/" + test::kBench720p;
}

// mkdtemp replaces the six X's in place, so each benchmark gets a directory of its own; on failure
// path stays empty.
struct TempDir {
  TempDir() {
    char pattern[] = "/tmp/corvell_transcode_bench_XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
  }
  // Removal errors go into ec, so the destructor never throws, and the directory and the out.mp4
  // in it disappear when Measure returns.
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// The pairs are applied in order to the engine task; Floor reads the first pair's value as the
// video encoder's name, so vcodec must stay first in every list.
const Options kH264 = {{"vcodec", "libx264"},
                       {"vpre", "libx264-default"},
                       {"b", "1000000"},
                       {"r", "30"},
                       {"s", "640x480"},
                       {"acodec", "aac"},
                       {"ab", "128000"},
                       {"ar", "44100"},
                       {"ac", "2"}};
// Same audio, rate, size and bitrate as kH264 with the MPEG-4 encoder and no preset, so the two
// pairs of rows differ only in the video encoder.
const Options kMpeg4 = {{"vcodec", "mpeg4"}, {"b", "1000000"}, {"r", "30"},     {"s", "640x480"},
                        {"acodec", "aac"},   {"ab", "128000"}, {"ar", "44100"}, {"ac", "2"}};

// ---- the engine -------------------------------------------------------------------------------

// With `hooks`, the video hooks are bound as the application binds them: an input hook that
// only looks and an output hook that draws a small mark.
int64_t RunEngine(const Options& options, const std::string& out, std::string& error,
                  bool hooks = false, bool previews = false) {
  TFFmpeg task;
  task.Reset();
  task.verbose = -1;
  if (!task.OpenInput(Clip())) {
    error = task.errorText;
    return 0;
  }
  // Options are given after the input is open and before AddOutput, the order in which the output
  // picks them up.
  for (const auto& [n, v] : options) task.SetOption(n, v);
  if (task.AddOutput(out, false) < 0) {
    error = task.errorText;
    return 0;
  }
  // The count is whatever frame number the last progress report carried; if no report arrives it
  // stays 0 and Measure skips the run.
  int64_t frames = 0;
  task.OnProgress = [&](TCustomFFmpeg*, int, int64_t, int64_t, int64_t, float, float, int,
                        int frame) { frames = frame; };
  task.OnTerminate = [&](TCustomFFmpeg* t) {
    if (t->error) error = t->errorMessage;
  };
  if (hooks) {
    task.OnVideoInputHook = [](TCustomFFmpeg*, TBitmap&, bool&, bool&, int64_t, int) {};
    // With three bytes a pixel this whitens columns 40 to 199 of rows 40 to 59, which fits inside
    // the 640x480 output picture.
    task.OnVideoOutputHook = [](TCustomFFmpeg*, TBitmap& bmp, bool&, bool&, int64_t, int) {
      for (int y = 40; y < 60; ++y)
        for (int x = 40 * 3; x < 200 * 3; ++x) bmp.Row(y)[x] = 255;
    };
  }
  int64_t shown = 0;
  if (previews) {
    task.SetPreviewFlags(kPreviewBitmap);
    // One byte of the middle row is read per preview so the bitmap is really touched;
    // DoNotOptimize on the sum keeps those reads from being dropped.
    task.OnPreviewBitmap = [&](TCustomFFmpeg*, TBitmap& bmp, int64_t, int) {
      shown += bmp.Row(bmp.Height() / 2)[0];
    };
  }
  // Both frames and error are read straight after Start returns, so the run is taken as finished
  // by then.
  task.Start(false);
  benchmark::DoNotOptimize(shown);
  return frames;
}

// ---- the floor: the same work as a plain loop ---------------------------------------------------

struct Floor {
  std::string error;
  int64_t frames = 0;

  // Only the first failing step is recorded, so a later failure cannot hide the cause; the result
  // lets callers stop at that step.
  bool Check(int ret, const char* what) {
    if (ret < 0 && error.empty()) error = std::string(what) + ": " + std::to_string(ret);
    return ret >= 0;
  }

  void Run(const Options& options, const std::string& out) {
    // The encoder settings come from a task given the same options, so both sides encode with
    // identical parameters; everything else is done here directly.
    TFFmpeg settings;
    settings.Reset();
    for (const auto& [n, v] : options) settings.SetOption(n, v);

    AVFormatContext* ic = nullptr;
    if (!Check(av::avformat_open_input(&ic, Clip().c_str(), nullptr, nullptr), "open")) return;
    // Holding a reference to ic, the guard closes the input on every return from Run, early ones
    // included.
    struct CloseIn {
      AVFormatContext*& c;
      ~CloseIn() { av::avformat_close_input(&c); }
    } closeIn{ic};
    // Stream info fills in the codec parameters, such as picture size and pixel format, that the
    // decoders and the scaler are built from.
    av::avformat_find_stream_info(ic, nullptr);
    const int vi = av::av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int ai = av::av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVStream* vin = ic->streams[vi];
    AVStream* ain = ic->streams[ai];

    auto openDecoder = [&](AVStream* st) {
      const AVCodec* c = av::avcodec_find_decoder(st->codecpar->codec_id);
      CodecContextPtr ctx(av::avcodec_alloc_context3(c));
      av::avcodec_parameters_to_context(ctx.get(), st->codecpar);
      // Keeping the stream's time base on the decoder lets encodeVideo turn best_effort_timestamp
      // into seconds with vin->time_base; thread_count 0 leaves the thread count to the library.
      ctx->pkt_timebase = st->time_base;
      ctx->thread_count = 0;
      Check(av::avcodec_open2(ctx.get(), c, nullptr), "open decoder");
      return ctx;
    };
    CodecContextPtr vdec = openDecoder(vin), adec = openDecoder(ain);

    AVFormatContext* oc = nullptr;
    av::avformat_alloc_output_context2(&oc, nullptr, nullptr, out.c_str());
    struct CloseOut {
      AVFormatContext*& c;
      // The output file is closed before the context is freed; the null check covers an allocation
      // that left oc empty.
      ~CloseOut() {
        if (c) {
          av::avio_closep(&c->pb);
          av::avformat_free_context(c);
        }
      }
    } closeOut{oc};

    const std::string vcodec = options[0].second;
    CodecContextPtr venc(
        av::avcodec_alloc_context3(av::avcodec_find_encoder_by_name(vcodec.c_str())));
    // The task's parsed settings go onto the encoder first, and the fields set after it override
    // them, so size, rate and format are fixed whatever the options say.
    settings.ApplyCodecOptions(venc.get(), kVideo, true);
    venc->width = 640;
    venc->height = 480;
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    venc->time_base = {1, 30};
    venc->framerate = {30, 1};
    // MP4 keeps codec headers in the stream's extradata, which this flag makes the encoder
    // produce.
    venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    venc->thread_count = 0;
    if (!Check(av::avcodec_open2(venc.get(), venc->codec, nullptr), "open video encoder")) return;
    CodecContextPtr aenc(av::avcodec_alloc_context3(av::avcodec_find_encoder_by_name("aac")));
    settings.ApplyCodecOptions(aenc.get(), kAudio, true);
    aenc->sample_rate = 44100;
    aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av::av_channel_layout_default(&aenc->ch_layout, 2);
    aenc->time_base = {1, 44100};
    aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!Check(av::avcodec_open2(aenc.get(), aenc->codec, nullptr), "open audio encoder")) return;

    AVStream* vout = av::avformat_new_stream(oc, nullptr);
    AVStream* aout = av::avformat_new_stream(oc, nullptr);
    av::avcodec_parameters_from_context(vout->codecpar, venc.get());
    av::avcodec_parameters_from_context(aout->codecpar, aenc.get());
    // Stream time bases are only a request before write_header; write rescales each packet into
    // whatever the muxer settles on.
    vout->time_base = venc->time_base;
    aout->time_base = aenc->time_base;
    if (!Check(av::avio_open(&oc->pb, out.c_str(), AVIO_FLAG_WRITE), "open output")) return;
    if (!Check(av::avformat_write_header(oc, nullptr), "header")) return;

    // The scaler is built from the opened decoder's size and format, so the decoders must be open
    // first.
    SwsPtr sws(av::sws_getContext(vdec->width, vdec->height, vdec->pix_fmt, 640, 480,
                                  AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    // The fifo holds decoded audio until a whole encoder frame is there; av_audio_fifo_write grows
    // it beyond 4096 samples as needed.
    AudioFifoPtr fifo(av::av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, 4096));
    PacketPtr pkt = NewPacket(), opkt = NewPacket();
    FramePtr frame = NewFrame(), scaled = NewFrame(), aframe = NewFrame();
    int64_t vnext = 0, anext = 0;

    auto write = [&](AVCodecContext* enc, AVStream* st) {
      while (av::avcodec_receive_packet(enc, opkt.get()) >= 0) {
        // A video packet without a duration is given one tick, 1/30 s, before rescaling.
        if (opkt->duration == 0 && enc == venc.get()) opkt->duration = 1;
        av::av_packet_rescale_ts(opkt.get(), enc->time_base, st->time_base);
        opkt->stream_index = st->index;
        av::av_interleaved_write_frame(oc, opkt.get());
      }
    };
    auto encodeVideo = [&](AVFrame* f) {
      // Constant 30 fps out of 25 fps in: a picture is repeated when the output falls behind.
      const double ticks = double(f->best_effort_timestamp) * av_q2d(vin->time_base) * 30;
      // Input frame n sits at 1.2n ticks. Frame 8 is at 9.6 while vnext is 8, a gap of 1.6 above
      // 1.1, so lround gives two copies, ticks 8 and 9; frame 9 at 10.8 then has a gap of 0.8 and
      // goes once.
      int copies = ticks - double(vnext) > 1.1 ? int(std::lround(ticks - double(vnext))) : 1;
      // A picture more than 1.1 ticks behind the output is dropped before any scaling is spent on
      // it.
      if (ticks - double(vnext) < -1.1) return;
      av::av_frame_unref(scaled.get());
      scaled->format = AV_PIX_FMT_YUV420P;
      scaled->width = 640;
      scaled->height = 480;
      // Each picture gets a fresh buffer because the encoder may still hold a reference to the one
      // sent before.
      av::av_frame_get_buffer(scaled.get(), 0);
      av::sws_scale(sws.get(), f->data, f->linesize, 0, f->height, scaled->data, scaled->linesize);
      for (int i = 0; i < copies; ++i) {
        scaled->pts = vnext++;
        av::avcodec_send_frame(venc.get(), scaled.get());
        write(venc.get(), vout);
        ++frames;
      }
    };
    // Example with a frame size of 1024 and 2500 samples left at the end: two full frames go out,
    // then 452 samples padded with 572 of silence; anext counts samples in the 1/44100 time base.
    auto encodeAudio = [&](bool last) {
      while (av::av_audio_fifo_size(fifo.get()) >= aenc->frame_size ||
             (last && av::av_audio_fifo_size(fifo.get()) > 0)) {
        av::av_frame_unref(aframe.get());
        aframe->format = AV_SAMPLE_FMT_FLTP;
        aframe->sample_rate = 44100;
        av::av_channel_layout_default(&aframe->ch_layout, 2);
        aframe->nb_samples = aenc->frame_size;
        av::av_frame_get_buffer(aframe.get(), 0);
        const int n = av::av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(aframe->data),
                                             aenc->frame_size);
        if (n < aenc->frame_size)
          av::av_samples_set_silence(aframe->data, n, aenc->frame_size - n, 2, AV_SAMPLE_FMT_FLTP);
        aframe->pts = anext;
        anext += aenc->frame_size;
        av::avcodec_send_frame(aenc.get(), aframe.get());
        write(aenc.get(), aout);
      }
    };
    auto decode = [&](AVCodecContext* dec, const AVPacket* p) {
      av::avcodec_send_packet(dec, p);
      // Frames are unreffed after use so the one frame can be reused for the next receive; a null
      // packet drains the decoder.
      while (av::avcodec_receive_frame(dec, frame.get()) >= 0) {
        if (dec == vdec.get()) {
          encodeVideo(frame.get());
        } else {
          // The samples go in unconverted, so this relies on the audio decoding to planar float,
          // two channels, 44100 Hz, like the fifo and the encoder.
          av::av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(frame->extended_data),
                                  frame->nb_samples);
          encodeAudio(false);
        }
        av::av_frame_unref(frame.get());
      }
    };
    while (av::av_read_frame(ic, pkt.get()) >= 0) {
      if (pkt->stream_index == vi) decode(vdec.get(), pkt.get());
      if (pkt->stream_index == ai) decode(adec.get(), pkt.get());
      av::av_packet_unref(pkt.get());
    }
    // Decoders are drained first so their last frames reach the encoders, then the audio
    // remainder, then each encoder is flushed with a null frame.
    decode(vdec.get(), nullptr);
    decode(adec.get(), nullptr);
    encodeAudio(true);
    av::avcodec_send_frame(venc.get(), nullptr);
    write(venc.get(), vout);
    av::avcodec_send_frame(aenc.get(), nullptr);
    write(aenc.get(), aout);
    // The trailer finishes the MP4 file; its failure is recorded like any other step's.
    Check(av::av_write_trailer(oc), "trailer");
  }
};

// ---- benchmarks ---------------------------------------------------------------------------------

void Measure(benchmark::State& state,
             const std::function<int64_t(const std::string&, std::string&)>& run) {
  // Libraries are loaded before the loop, so their loading is never timed.
  if (!FFLoader().Load(EncoderLibraries)) {
    state.SkipWithError(FFLoader().LastError().c_str());
    return;
  }
  TempDir dir;
  int64_t frames = 0;
  double cpu = 0;
  for (auto _ : state) {
    std::string error;
    // Only the last iteration's CPU time and frame count survive the loop into the counters.
    const double before = bench::CpuSeconds();
    frames = run(dir.path + "/out.mp4", error);
    cpu = bench::CpuSeconds() - before;
    if (!error.empty() || frames == 0) {
      state.SkipWithError(error.empty() ? "no frames encoded" : error.c_str());
      return;
    }
  }
  state.counters["frames"] = double(frames);
  // The frames of all iterations are divided by the elapsed time: two runs of 900 frames taking 60
  // s in all give 30 fps.
  state.counters["fps"] =
      benchmark::Counter(double(frames) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["cpu_s"] = cpu;
  state.counters["peak_MB"] = bench::PeakMegabytes();
}

void Engine_H264(benchmark::State& state) {
  Measure(state,
          [](const std::string& out, std::string& error) { return RunEngine(kH264, out, error); });
}
void Engine_H264_Hooks(benchmark::State& state) {
  Measure(state, [](const std::string& out, std::string& error) {
    return RunEngine(kH264, out, error, true);
  });
}
void Engine_H264_Previews(benchmark::State& state) {
  Measure(state, [](const std::string& out, std::string& error) {
    return RunEngine(kH264, out, error, false, true);
  });
}
void Floor_H264(benchmark::State& state) {
  Measure(state, [](const std::string& out, std::string& error) {
    Floor f;
    f.Run(kH264, out);
    error = f.error;
    return f.frames;
  });
}
void Engine_Mpeg4(benchmark::State& state) {
  Measure(state,
          [](const std::string& out, std::string& error) { return RunEngine(kMpeg4, out, error); });
}
void Floor_Mpeg4(benchmark::State& state) {
  Measure(state, [](const std::string& out, std::string& error) {
    Floor f;
    f.Run(kMpeg4, out);
    error = f.error;
    return f.frames;
  });
}

// Each benchmark runs exactly two iterations, with real time reported in seconds.
BENCHMARK(Engine_H264)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(Engine_H264_Hooks)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(Engine_H264_Previews)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(Floor_H264)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(Engine_Mpeg4)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(Floor_Mpeg4)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace corvell
