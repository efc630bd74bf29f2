/*
 * Opens a media file through the loaded libav libraries, describes its streams, and decodes one
 * picture at a time from a chosen video stream for the probe. TCustomDecoder holds the format
 * context, owned when opened and borrowed when attached, and fills in the stream counts, first
 * stream indexes, file size and first video rotation. TFFDecoder adds a codec for one stream, a
 * reusable packet and frame, and a copy of the last decoded picture with its timing in its own
 * buffer. Decode selects the stream and opens the codec lazily; DecodeNext then reads packets
 * until StorePicture accepts a frame, or until draining ends the stream. After that, endOfStream_
 * makes later calls fail until the file is closed.
 */
#include "media/probe/ff_decoder.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>

#include "media/base/display_rotation.h"
#include "media/base/ff_loader.h"
#include "media/base/ff_logger.h"
#include "media/base/ffapi.h"
#include "media/base/wide_name.h"

namespace corvell {
namespace {

constexpr char kNotLoaded[] = "file not loaded.";
constexpr char kReadOnly[] = "file cannot be seeked, handle is readonly.";
constexpr char kEndOfStream[] = "stream eof reached.";

// A demuxer that only ever says "try again" must not keep the caller waiting for ever.
constexpr int kMaxRetries = 1000;

// Fills a 256-byte buffer with up to two ints; snprintf cuts off anything longer.
std::string Format(const char* fmt, int a, int b = 0) {
  char text[256];
  std::snprintf(text, sizeof text, fmt, a, b);
  return text;
}

// Image files give one picture; once it is held it stays. Besides the image-file demuxer itself,
// the present libraries open single image files through the "<codec>_pipe" demuxers.
bool IsStillImageFormat(const char* name) {
  if (!name) return false;
  // Compared in lower case, so "PNG_PIPE" also matches. A name that is exactly "_pipe" does not
  // match, because it must be longer than the suffix.
  std::string n = name;
  for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (n == "image2") return true;
  constexpr std::string_view kPipe = "_pipe";
  return n.size() > kPipe.size() && n.compare(n.size() - kPipe.size(), kPipe.size(), kPipe) == 0;
}

}  // namespace

// --- TCustomDecoder -----------------------------------------------------------------------------

TCustomDecoder::~TCustomDecoder() {
  ReleaseContainer();
}

void TCustomDecoder::CheckLibraries() const {
  static const struct {
    TLibrary lib;
    const char* text;
  } kChecks[] = {
      {TLibrary::libAVCodec, "LibAVCodec not loaded."},
      {TLibrary::libAVFormat, "LibAVFormat not loaded."},
      {TLibrary::libAVUtil, "LibAVUtil not loaded."},
      {TLibrary::libSwScale, "LibSwScale not loaded."},
  };
  // Throws for the first library that is not loaded, in the order codec, format, util, scale.
  for (const auto& check : kChecks) {
    if (!FFLoader().Loaded(LibrarySet(check.lib))) throw TDecoderError(check.text);
  }
}

bool TCustomDecoder::OpenFile(const std::string& fileName, const std::string& formatName) {
  CheckLibraries();
  // The previous file is closed first, so a failed open leaves the decoder with no file at all.
  CloseFile();
  openErrorCode_ = 0;

  const AVInputFormat* fmt = nullptr;
  // An empty format name leaves fmt null, and the library then probes the file itself.
  if (!formatName.empty()) {
    fmt = av::av_find_input_format(formatName.c_str());
    if (!fmt) {
      ReportError(TLogLevel::llError, "Unknown input format: " + formatName);
      return false;
    }
  }

  AVFormatContext* ic = nullptr;
  int ret = OpenInputFile(&ic, fileName, fmt, nullptr);
  if (ret < 0) {
    // openErrorCode_ keeps the library's error code after a failed open; it is reset to 0 on every
    // call.
    openErrorCode_ = ret;
    ReportError(TLogLevel::llError, ErrorText(fileName, ret));
    return false;
  }
  ic_ = ic;
  // Owned contexts are closed by ReleaseContainer and are the only ones Decode will read from.
  owned_ = true;
  fileName_ = fileName;
  // Reads never wait on a slow source; a demuxer with nothing ready says so and is asked again.
  ic_->flags |= AVFMT_FLAG_NONBLOCK;

  {
    // Stream-info probing runs under the same lock that guards opening codecs.
    std::lock_guard lock(CodecLock());
    ret = av::avformat_find_stream_info(ic_, nullptr);
  }
  if (ret < 0) {
    ReportError(TLogLevel::llError, fileName + ": could not find codec parameters");
    // On failure the context that was just opened is closed again, and every description is reset.
    CloseFile();
    return false;
  }
  Describe();
  MeasureBitRates(sourceRecord_, ic_, fileName);
  // The forced format is recorded only on success, and CloseFile clears it.
  forcedFormat_ = formatName;
  return true;
}

void TCustomDecoder::ReleaseContainer() {
  // A borrowed context from AttachContext is only forgotten here, never closed.
  if (ic_ && owned_) CloseInputFile(&ic_);
  ic_ = nullptr;
  owned_ = false;
  fileName_.clear();
}

void TCustomDecoder::CloseFile() {
  forcedFormat_.clear();
  ReleaseContainer();
  // With no context, Describe resets every count, index and the size to -1.
  Describe();
}

void TCustomDecoder::AttachContext(AVFormatContext* ctx) {
  CheckLibraries();
  CloseFile();
  if (!ctx) return;
  ic_ = ctx;
  owned_ = false;
  // The name comes from the context's URL, and is empty when the context has none.
  fileName_ = FromLibraryFileName(ctx->url ? ctx->url : "");
  Describe();
}

std::string TCustomDecoder::GetFileName() const {
  return fileName_;
}

const AVCodecContext* TCustomDecoder::OpenCodecFor(int) const {
  return nullptr;
}

void TCustomDecoder::Describe() {
  // -1 means no file, which keeps that case apart from a file with zero streams.
  fileSize_ = -1;
  streamCount_ = programCount_ = -1;
  audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = -1;
  firstAudioStreamIndex_ = firstVideoStreamIndex_ = firstSubtitleStreamIndex_ = -1;
  firstVideoRotation_ = 0;
  sourceRecord_ = {};
  if (!ic_) return;
  sourceRecord_ = DescribeSource(ic_);

  // The container knows its size when it reads through a byte stream; image files and the like
  // are read by their demuxer directly, so the disk gives the size then.
  int64_t size = ic_->pb ? av::avio_size(ic_->pb) : -1;
  // avio_size gives 0 or a negative error code when the stream cannot tell its size; the file on
  // disk is tried then.
  if (size <= 0) {
    std::error_code ec;
    const std::filesystem::path path(FromLibraryFileName(fileName_));
    if (std::filesystem::is_regular_file(path, ec)) {
      const auto onDisk = std::filesystem::file_size(path, ec);
      if (!ec) size = int64_t(onDisk);
    }
  }
  fileSize_ = size;

  streamCount_ = int(ic_->nb_streams);
  programCount_ = int(ic_->nb_programs);
  audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = 0;
  for (int i = 0; i < streamCount_; ++i) {
    switch (ic_->streams[i]->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        // The post-increment means that only the first video stream records its index and
        // rotation.
        if (videoStreamCount_++ == 0) {
          firstVideoStreamIndex_ = i;
          firstVideoRotation_ = DisplayRotation(ic_->streams[i]);
        }
        break;
      case AVMEDIA_TYPE_AUDIO:
        if (audioStreamCount_++ == 0) firstAudioStreamIndex_ = i;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        if (subtitleStreamCount_++ == 0) firstSubtitleStreamIndex_ = i;
        break;
      default:
        break;
    }
  }
}

// --- TFFDecoder ---------------------------------------------------------------------------------

TFFDecoder::TFFDecoder() = default;

TFFDecoder::~TFFDecoder() {
  if (picture_) av::av_free(picture_);
  picture_ = nullptr;
  converter_.Release();
  CloseFile();
}

void TFFDecoder::SetBitDepth(int depth) {
  converter_.SetBitDepth(depth);
}

void TFFDecoder::ResetPicture() {
  // The picture being dropped becomes the "last" one before its own fields are cleared.
  lastFramePTS_ = framePTS_;
  lastFramePos_ = framePos_;
  framePTS_ = kNoTime;
  framePos_ = -1;
  pktDTS_ = pktPTS_ = kNoTime;
  pktStreamIndex_ = -1;
  pixFmt_ = width_ = height_ = -1;
  keyFrame_ = false;
  pictType_ = 0;
  pictureReady_ = false;
}

void TFFDecoder::CloseCodec() {
  codec_.reset();  // freed under the codec lock
  codecStream_ = -1;
  draining_ = false;
}

void TFFDecoder::CloseFile() {
  currentStreamIndex_ = -1;
  endOfStream_ = false;
  ResetPicture();
  // Closing clears the "last" values too, so a new file never reports the old file's picture.
  lastFramePTS_ = kNoTime;
  lastFramePos_ = -1;
  CloseCodec();
  frame_.reset();
  packet_.reset();
  converter_.Release();
  converter_.SetBitDepth(converter_.BitDepth);
  TCustomDecoder::CloseFile();
}

void TFFDecoder::Describe() {
  TCustomDecoder::Describe();
  // The default stream is the first video stream, else the first audio stream. When there is
  // neither, it is -1 and the container's start time is used.
  defaultStreamIndex_ =
      FirstVideoStreamIndex() >= 0 ? FirstVideoStreamIndex() : FirstAudioStreamIndex();
  defaultStartTime_ = 0;
  if (!ic_) return;
  int64_t start =
      defaultStreamIndex_ >= 0 ? ic_->streams[defaultStreamIndex_]->start_time : ic_->start_time;
  // A missing start time counts as 0.
  defaultStartTime_ = start == AV_NOPTS_VALUE ? 0 : start;
}

const AVCodecContext* TFFDecoder::OpenCodecFor(int index) const {
  return codec_ && codecStream_ == index ? codec_.get() : nullptr;
}

bool TFFDecoder::SelectStream(int index, int& selected) {
  // An explicit index of 0 or more wins; otherwise the stream already selected is used, and
  // otherwise the first video stream.
  selected = index >= 0                 ? index
             : currentStreamIndex_ >= 0 ? currentStreamIndex_
                                        : FirstVideoStreamIndex();
  if (selected < 0) {
    ReportError(TLogLevel::llError, "no video stream.");
    return false;
  }
  if (selected >= StreamCount()) {
    ReportError(TLogLevel::llError, Format("stream index #%d is invalid.", selected));
    return false;
  }
  if (ic_->streams[selected]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
    ReportError(TLogLevel::llError, Format("stream #%d is not video stream.", selected));
    return false;
  }
  // Switching streams discards the held picture, so a picture from another stream is never handed
  // over.
  if (selected != currentStreamIndex_) {
    ResetPicture();
    currentStreamIndex_ = selected;
  }
  // The rotation is read again on every call, even when the stream stays the same.
  rotation_ = DisplayRotation(ic_->streams[selected]);
  return true;
}

bool TFFDecoder::OpenCodec(int index) {
  // The codec stays open while the same stream is decoded, so decoding carries on where it
  // stopped.
  if (codec_ && codecStream_ == index) return true;
  const AVCodecParameters* par = ic_->streams[index]->codecpar;
  // The size check comes before CloseCodec, so a rejected stream keeps the codec that was already
  // open.
  if (par->width == 0 || par->height == 0) {
    ReportError(TLogLevel::llError, "frame size of codec is invalid.");
    return false;
  }
  CloseCodec();
  const AVCodec* decoder = av::avcodec_find_decoder(par->codec_id);
  if (!decoder) {
    ReportError(TLogLevel::llError, Format("Unsupported codec (id=%d) for input file stream #%d",
                                           par->codec_id, index));
    return false;
  }
  LockedCodecContextPtr ctx(av::avcodec_alloc_context3(decoder));
  bool ok = ctx && av::avcodec_parameters_to_context(ctx.get(), par) >= 0;
  if (ok) {
    // The decoder is told the stream's time base, so that packet timestamps are read in the right
    // units.
    ctx->pkt_timebase = ic_->streams[index]->time_base;
    // Decode on the caller's thread only: the probe wants one picture quickly, and frame
    // threads would hold back a picture per extra thread before the first one comes out.
    ctx->thread_count = 1;
    std::lock_guard lock(CodecLock());
    ok = av::avcodec_open2(ctx.get(), decoder, nullptr) >= 0;
  }
  if (!ok) {
    ReportError(TLogLevel::llError,
                Format("Error while opening codec for input file stream #%d", index));
    return false;
  }
  codec_ = std::move(ctx);
  codecStream_ = index;
  draining_ = false;
  return true;
}

bool TFFDecoder::Decode(int index) {
  if (!ic_) {
    ReportError(TLogLevel::llWarning, kNotLoaded);
    return false;
  }
  if (!owned_) {
    ReportError(TLogLevel::llWarning, kReadOnly);
    throw TDecoderError(kReadOnly);
  }
  int stream = -1;
  if (!SelectStream(index, stream)) return false;
  // For image files, once a picture is held every later call returns it without reading, so the
  // picture stays.
  if (pictureReady_ && IsStillImageFormat(ic_->iformat->name)) return true;
  // After the end of the stream every call fails until CloseFile clears the flag; switching
  // streams does not clear it.
  if (endOfStream_) {
    ReportError(TLogLevel::llInfo, kEndOfStream);
    return false;
  }
  if (!OpenCodec(stream)) return false;
  if (!frame_) frame_.reset(av::av_frame_alloc());
  if (!packet_) packet_.reset(av::av_packet_alloc());
  if (!frame_ || !packet_) {
    ReportError(TLogLevel::llError, ErrorText(GetFileName(), AVERROR(ENOMEM)));
    return false;
  }
  if (DecodeNext()) return true;
  ReportError(TLogLevel::llInfo, kEndOfStream);
  endOfStream_ = true;
  return false;
}

bool TFFDecoder::DecodeNext() {
  AVCodecContext* c = codec_.get();
  AVPacket* pkt = packet_.get();
  // Where the reader stood before this picture's packets were read, recorded as framePos_. It is
  // -1 without a byte stream.
  const int64_t readPos = ic_->pb ? av::avio_seek(ic_->pb, 0, SEEK_CUR) : -1;
  int64_t lastPTS = kNoTime;
  int retries = 0;
  for (;;) {
    // A picture the decoder already holds comes first.
    int ret = av::avcodec_receive_frame(c, frame_.get());
    if (ret >= 0) {
      bool stored = StorePicture(frame_.get(), lastPTS, readPos);
      av::av_frame_unref(frame_.get());
      // A frame that StorePicture rejects is dropped, and decoding goes on.
      if (!stored) continue;
      DefaultLogger().LogFmt(this, TLogLevel::llDebug,
                             "pkt.st_idx=%d, dts=%lld, pts=%lld, flags=%d, pict_type=%d",
                             pktStreamIndex_, (long long)pktDTS_, (long long)pktPTS_,
                             keyFrame_ ? AV_PKT_FLAG_KEY : 0, pictType_);
      return true;
    }
    // Draining: the decoder has had everything; whatever it says now ends the stream.
    if (draining_) return false;

    ret = av::av_read_frame(ic_, pkt);
    // EAGAIN is retried with 1 ms sleeps up to 999 times, about a second in all. After that it is
    // treated like any other error and starts draining.
    if (ret == AVERROR(EAGAIN) && ++retries < kMaxRetries) {
      av::av_usleep(1000);
      continue;
    }
    // Reset here, so each packet read gets its full allowance of retries.
    retries = 0;
    if (ret < 0) {
      // The end of the file (or a read error): let the decoder give up the pictures it holds.
      draining_ = true;
      // The null packet puts the decoder into draining mode; the frames it still holds come out
      // through the receive at the top of the loop, and draining_ then ends the loop.
      av::avcodec_send_packet(c, nullptr);
      continue;
    }
    // Packets from other streams are only freed and are never decoded.
    if (pkt->stream_index == currentStreamIndex_) {
      // lastPTS keeps the time of the last packet sent, used as a fallback when the frame carries
      // no time of its own.
      lastPTS = pkt->pts;
      // A damaged packet is skipped; the next one may decode.
      av::avcodec_send_packet(c, pkt);
    }
    // The decoder keeps its own reference, so the packet is emptied here for the next read.
    av::av_packet_unref(pkt);
  }
}

bool TFFDecoder::StorePicture(const AVFrame* frame, int64_t packetPTS, int64_t readPos) {
  const AVPixelFormat fmt = AVPixelFormat(frame->format);
  // Alignment 1 packs the rows tightly; Convert then compares the resulting linesize with the
  // bitmap's stride.
  int size = av::av_image_get_buffer_size(fmt, frame->width, frame->height, 1);
  if (size <= 0) return false;  // a picture the libraries cannot describe is skipped
  const size_t needed = size_t(size) + PicturePadding(frame->width);
  // The buffer only grows, and it includes room for PicturePadding beyond the image itself.
  if (needed > pictureSize_) {
    auto* grown = static_cast<uint8_t*>(av::av_mallocz(needed));
    if (!grown) return false;
    if (picture_) av::av_free(picture_);
    picture_ = grown;
    pictureSize_ = needed;
  }
  if (av::av_image_fill_arrays(pictureData_, pictureLinesize_, picture_, fmt, frame->width,
                               frame->height, 1) < 0)
    return false;
  // Copied into the decoder's own buffer, so the picture survives av_frame_unref and the decoding
  // that follows.
  av::av_image_copy(pictureData_, pictureLinesize_, const_cast<const uint8_t**>(frame->data),
                    frame->linesize, fmt, frame->width, frame->height);

  lastFramePTS_ = framePTS_;
  lastFramePos_ = framePos_;
  pixFmt_ = fmt;
  width_ = frame->width;
  height_ = frame->height;
  keyFrame_ = frame->key_frame != 0;
  // A picture type outside 0..7 is stored as 0.
  pictType_ = frame->pict_type >= 0 && frame->pict_type <= 7 ? int(frame->pict_type) : 0;

  // The time of the packet that completed the picture, else the time the picture carries.
  int64_t t = frame->pkt_dts != AV_NOPTS_VALUE ? frame->pkt_dts
              : frame->pts != AV_NOPTS_VALUE   ? frame->pts
                                               : packetPTS;
  if (t == AV_NOPTS_VALUE) {
    framePTS_ = kNoTime;
  } else {
    const AVStream* st = ic_->streams[currentStreamIndex_];
    // Times are made relative to the stream's start, so the first picture lies near 0.
    if (st->start_time != AV_NOPTS_VALUE) t -= st->start_time;
    framePTS_ = av::av_rescale_q(t, st->time_base, AVRational{1, AV_TIME_BASE});
    av::av_log(nullptr, AV_LOG_DEBUG, "decode PTS: %0.3f\n", double(framePTS_) / AV_TIME_BASE);
  }
  pktDTS_ = frame->pkt_dts;
  // When the frame has no pts, pktPTS_ falls back to the PTS of the last packet sent.
  pktPTS_ = frame->pts != AV_NOPTS_VALUE ? frame->pts : packetPTS;
  pktStreamIndex_ = currentStreamIndex_;
  // This is the read position from when DecodeNext began, not the position of the packet that
  // completed the picture.
  framePos_ = readPos;
  pictureReady_ = true;
  return true;
}

}  // namespace corvell
