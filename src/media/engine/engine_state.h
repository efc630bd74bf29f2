// The records behind a task's opened inputs and outputs and its running conversion: one per
// input stream (made when the input is opened), one per output stream (made when the stream is
// added, with its encoder configured), and the state of the run itself.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "media/base/base_component.h"
#include "media/engine/audio_converter.h"
#include "media/engine/codec_stream.h"
#include "media/engine/ffmpeg.h"
#include "media/engine/vhook.h"
#include "media/engine/video_converter.h"
#include "media/engine/video_filter.h"
#include "media/previewer/previewer.h"

namespace corvell {

struct TInputStream {
  int fileIndex = 0;
  int streamIndex = 0;  // within its file
  AVStream* st = nullptr;
  const AVCodec* forcedDecoder = nullptr;

  // Run fields, reset at every run set-up.
  bool waiting = true;  // no output stream takes it yet
  bool decodingNeeded = false;
  int64_t nextDts = kNoTime;  // µs, where the next packet is expected
  int64_t pts = 0;            // µs, time of the last decoded frame
  int64_t nextPts = kNoTime;  // µs, where the next decoded frame is expected
  bool isStart = true;
  int64_t rateEmuStart = 0;
  int frameCounter = 0;  // decoded pictures, 1 for the first
  bool flushed = false;
  bool pastRecordingTime = false;
  TStreamDecoder decoder;
  TVideoFilterGraph deinterlacer;  // made for the first picture when `deinterlace` is set
  bool deinterlaceFailed = false;
  std::vector<int> outputs;  // indexes into TEngineState::runOutputs fed by this stream
};

struct TOutputStream {
  int fileIndex = 0;
  int index = 0;  // within its file
  int mediaType = AVMEDIA_TYPE_UNKNOWN;
  AVStream* st = nullptr;
  bool copy = false;
  std::vector<std::string> bitstreamFilters;
  TStreamEncoder encoder;         // configured when the stream is added, opened at run set-up
  TCropBands crop;                // video
  bool aspectFromSource = false;  // video: no aspect was asked for; the source's display aspect
  std::string filters;            // video filter text

  // Run fields.
  int sourceIndex = -1;  // into TEngineState::inputStreams
  int syncIndex = -1;
  // Joining: the stream of each input that feeds this one, by input file index; sourceIndex
  // follows the input being read.
  std::vector<int> joinSources;
  bool encodingNeeded = false;
  bool active = true;
  std::vector<BsfPtr> bsfs;
  int64_t syncOpts = 0;        // next tick (encoder time base) to be written
  int64_t frameNumber = 0;     // frames written
  bool started = false;        // audio: the sample counter has been placed
  float quality = 0;           // of the last coded picture, library units
  int qpHistogram[52] = {};    // coded pictures per rounded quantiser (`qphist`)
  uint64_t psnrError[3] = {};  // summed squared errors per plane (`psnr`)
  int64_t psnrFrames = 0;
  int64_t codedFrames = 0;  // packets the encoder gave
  double lastTime = 0;      // seconds, end of the last packet written (stream copy)
  TVideoConverter converter;
  TVideoFilterGraph graph;
  bool useGraph = false;
  TAudioConverter audio;
  FramePtr work;           // scratch picture or samples
  PacketPtr pendingClear;  // DVB subtitles: the clear of the last one shown, not yet written
  std::ofstream passLog;   // first pass of two: the encoder's statistics, picture by picture
};

struct TCustomFFmpeg::TEngineState {
  std::vector<std::unique_ptr<TInputStream>> inputStreams;  // every input's streams, file order
  int firstInputStream[kMaxFiles] = {};
  std::vector<std::unique_ptr<TOutputStream>> outputStreams[kMaxFiles];
  std::string outputFileNames[kMaxFiles];
  bool headerWritten[kMaxFiles] = {};

  // Run state.
  std::vector<TOutputStream*> runOutputs;  // every output stream, in output order
  bool fileEof[kMaxFiles] = {};
  bool noPacket[kMaxFiles] = {};
  int noPacketCount = 0;
  int currentInput = 0;  // joining: the input being read
  int64_t runStart = 0;  // µs, library clock
  int64_t lastReport = 0;
  bool countsChanged = false;
  bool videoInputHook = false, videoOutputHook = false, audioHook = false;
  TPictureHolder inputPicture, outputPicture;
  TPictureHolder previewPicture;
  std::unique_ptr<TPreviewer> previewer;  // made at the first picture shown in a window
  int64_t lastPreview = 0;                // µs, library clock
  std::vector<uint8_t> hookSamples;
  std::vector<uint8_t> hookSnapshot;  // the hook bitmap as handed to the handler
  PacketPtr packet;
  FramePtr filtered, deinterlaced;
  std::ofstream vstats;  // `vstats`: opened at the first line

  void ResetRun();
};

}  // namespace corvell

namespace corvell {

// The set-up at the start of a run; raises FFmpegException.
void RunSetup(TCustomFFmpeg& t);
// After the run, also after failures: closes the opened encoders, then the decoders.
void RunCloseEncoders(TCustomFFmpeg& t);
void RunCloseDecoders(TCustomFFmpeg& t);

// The encoder or decoder of that name and media type. No name: true with no codec. Otherwise
// false with the reason in `error` (unknown, wrong type, or experimental while `strictness`
// forbids it).
bool FindCodecByName(const std::string& name, AVMediaType type, bool encoder, int strictness,
                     const AVCodec*& codec, std::string& error);

// Microseconds of a time stamp in `tb`, or kNoTime.
inline int64_t ToMicroseconds(int64_t ts, AVRational tb) {
  return ts == AV_NOPTS_VALUE ? kNoTime : av::av_rescale_q(ts, tb, AVRational{1, AV_TIME_BASE});
}

}  // namespace corvell
