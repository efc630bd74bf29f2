#include "media/engine/piece_join.h"

#include <map>
#include <mutex>

#include "media/base/av_ptr.h"
#include "media/base/base_component.h"
#include "media/base/ff_loader.h"
#include "media/base/ffapi.h"
#include "media/base/wide_name.h"

namespace corvell {

namespace {

constexpr AVRational kMicro = {1, 1000000};

bool OpenSource(const std::string& file, InputFilePtr& out, std::string& error) {
  AVFormatContext* raw = nullptr;
  int ret = OpenInputFile(&raw, file, nullptr, nullptr);
  if (ret < 0) {
    error = ErrorText(file, ret);
    return false;
  }
  out.reset(raw);
  {
    std::lock_guard<std::recursive_mutex> lock(CodecLock());
    ret = av::avformat_find_stream_info(raw, nullptr);
  }
  if (ret < 0) {
    error = ErrorText(file, ret);
    return false;
  }
  return true;
}

int VideoStreamOf(const AVFormatContext* ic) {
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return int(i);
  }
  return -1;
}

AVStream* CopyStream(AVFormatContext* oc, const AVStream* ist, std::string& error) {
  AVStream* ost = av::avformat_new_stream(oc, nullptr);
  if (!ost || av::avcodec_parameters_copy(ost->codecpar, ist->codecpar) < 0) {
    error = "cannot add a stream to the joined output";
    return nullptr;
  }
  // The container picks its own tag for the codec, as it did for the pieces.
  ost->codecpar->codec_tag = 0;
  ost->time_base = ist->time_base;
  ost->avg_frame_rate = ist->avg_frame_rate;
  ost->r_frame_rate = ist->r_frame_rate;
  ost->sample_aspect_ratio = ist->sample_aspect_ratio;
  ost->disposition = ist->disposition;
  av::av_dict_copy(&ost->metadata, ist->metadata, 0);
  return ost;
}

// The packets of one side of the join, read ahead by one so that the sides can be interleaved.
struct TSide {
  AVFormatContext* ic = nullptr;
  std::vector<AVStream*> outOf;  // output stream of each input stream; null: left out
  int64_t offset = 0;            // µs added to every time stamp
  PacketPtr next;
  bool ready = false;
  bool ended = false;
  std::map<int, int64_t> lastDts;  // each output stream's last packet's, in its time base
};

// The side's next packet, in the output's time base; ended at the end of its file.
bool ReadNext(TSide& side, std::string& error) {
  while (!side.ready && !side.ended) {
    av::av_packet_unref(side.next.get());
    const int ret = av::av_read_frame(side.ic, side.next.get());
    if (ret == AVERROR_EOF) {
      side.ended = true;
      break;
    }
    if (ret < 0) {
      error = ErrorText(side.ic->url ? side.ic->url : "piece", ret);
      return false;
    }
    AVPacket* pkt = side.next.get();
    if (pkt->stream_index < 0 || size_t(pkt->stream_index) >= side.outOf.size() ||
        !side.outOf[size_t(pkt->stream_index)]) {
      continue;
    }
    AVStream* ost = side.outOf[size_t(pkt->stream_index)];
    av::av_packet_rescale_ts(pkt, side.ic->streams[pkt->stream_index]->time_base, ost->time_base);
    const int64_t shift = av::av_rescale_q(side.offset, kMicro, ost->time_base);
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += shift;
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += shift;
    // A piece that a stop cut short after a few pictures may have been coded without the
    // reordering delay of the others, so that the next piece's first decoding times fall on its
    // last ones: they are moved on by a tick each, which keeps the order the pictures decode in.
    if (pkt->dts != AV_NOPTS_VALUE) {
      const auto last = side.lastDts.find(ost->index);
      if (last != side.lastDts.end() && pkt->dts <= last->second) {
        pkt->dts = last->second + 1;
        if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < pkt->dts) pkt->pts = pkt->dts;
      }
      side.lastDts[ost->index] = pkt->dts;
    }
    pkt->stream_index = ost->index;
    pkt->pos = -1;
    side.ready = true;
  }
  return true;
}

int64_t TimeOf(const TSide& side, const AVFormatContext* oc) {
  const AVPacket* pkt = side.next.get();
  const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
  if (ts == AV_NOPTS_VALUE) return INT64_MIN;
  return av::av_rescale_q(ts, oc->streams[pkt->stream_index]->time_base, kMicro);
}

class TJoin {
 public:
  TJoin(const std::vector<TVideoPiece>& pieces, const std::string& rest, std::string& error)
      : pieces_(pieces), restName_(rest), error_(error) {}
  ~TJoin() {
    if (oc_) {
      if (opened_) CloseOutputFile(oc_.get());
    }
  }

  bool Run(const std::string& output) {
    if (pieces_.empty()) return Fail("no pieces to join");
    if (!OpenSource(pieces_[0].File, piece_, error_)) return false;
    if (!restName_.empty() && !OpenSource(restName_, rest_, error_)) return false;
    if (!MakeOutput(output)) return false;
    video_.next = NewPacket();
    restSide_.next = NewPacket();
    if (!StartPiece(0, true)) return false;
    if (rest_) {
      restSide_.ic = rest_.get();
      restSide_.ended = false;
    } else {
      restSide_.ended = true;
    }
    if (!WritePackets()) return false;
    const int ret = av::av_write_trailer(oc_.get());
    if (ret < 0) return Fail(ErrorText(output, ret));
    CloseOutputFile(oc_.get());
    opened_ = false;
    return true;
  }

 private:
  bool Fail(const std::string& text) {
    error_ = text;
    return false;
  }

  bool MakeOutput(const std::string& output) {
    AVFormatContext* raw = nullptr;
    if (av::avformat_alloc_output_context2(&raw, nullptr, nullptr, output.c_str()) < 0 || !raw)
      return Fail(output + ": no container for this name");
    oc_.reset(raw);
    const int v = VideoStreamOf(piece_.get());
    if (v < 0) return Fail(pieces_[0].File + ": no video stream");
    videoOut_ = CopyStream(oc_.get(), piece_->streams[v], error_);
    if (!videoOut_) return false;
    if (rest_) {
      restSide_.outOf.assign(rest_->nb_streams, nullptr);
      for (unsigned i = 0; i < rest_->nb_streams; ++i) {
        const AVMediaType type = rest_->streams[i]->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE) continue;
        restSide_.outOf[i] = CopyStream(oc_.get(), rest_->streams[i], error_);
        if (!restSide_.outOf[i]) return false;
      }
    }
    // The whole run's container tags (title and the like) are the rest's and the pieces' alike.
    av::av_dict_copy(&oc_->metadata, rest_ ? rest_->metadata : piece_->metadata, 0);
    int ret = OpenOutputFile(oc_.get(), output);
    if (ret < 0) return Fail(ErrorText(output, ret));
    opened_ = true;
    ret = av::avformat_write_header(oc_.get(), nullptr);
    if (ret < 0) return Fail(ErrorText(output, ret));
    return true;
  }

  // Reads from piece `index` on; the first piece is open already.
  bool StartPiece(size_t index, bool opened) {
    if (!opened) {
      piece_.reset();
      if (!OpenSource(pieces_[index].File, piece_, error_)) return false;
    }
    const int v = VideoStreamOf(piece_.get());
    if (v < 0) return Fail(pieces_[index].File + ": no video stream");
    video_.ic = piece_.get();
    video_.outOf.assign(piece_->nb_streams, nullptr);
    video_.outOf[size_t(v)] = videoOut_;
    video_.offset = pieces_[index].Start;
    video_.ended = false;
    video_.ready = false;
    current_ = index;
    return true;
  }

  // The video side's next packet, going on to the next piece at the end of one.
  bool NextVideo() {
    while (true) {
      if (!ReadNext(video_, error_)) return false;
      if (!video_.ended || current_ + 1 >= pieces_.size()) return true;
      if (!StartPiece(current_ + 1, false)) return false;
    }
  }

  bool WritePackets() {
    while (true) {
      if (!NextVideo() || !ReadNext(restSide_, error_)) return false;
      TSide* side = nullptr;
      if (video_.ready && restSide_.ready) {
        side = TimeOf(video_, oc_.get()) <= TimeOf(restSide_, oc_.get()) ? &video_ : &restSide_;
      } else if (video_.ready) {
        side = &video_;
      } else if (restSide_.ready) {
        side = &restSide_;
      } else {
        return true;
      }
      // The muxer takes the packet's data and leaves the packet blank.
      const int ret = av::av_interleaved_write_frame(oc_.get(), side->next.get());
      side->ready = false;
      if (ret < 0) return Fail(ErrorText(oc_->url ? oc_->url : "output", ret));
    }
  }

  const std::vector<TVideoPiece>& pieces_;
  std::string restName_;
  std::string& error_;
  InputFilePtr piece_;
  InputFilePtr rest_;
  FormatContextPtr oc_;
  bool opened_ = false;
  AVStream* videoOut_ = nullptr;
  TSide video_;
  TSide restSide_;
  size_t current_ = 0;
};

}  // namespace

bool JoinPieces(const std::vector<TVideoPiece>& pieces, const std::string& rest,
                const std::string& output, std::string& error) {
  TJoin join(pieces, rest, error);
  return join.Run(output);
}

int CountVideoFrames(const std::string& file) {
  InputFilePtr input;
  std::string error;
  if (!OpenSource(file, input, error)) return -1;
  const int video = VideoStreamOf(input.get());
  if (video < 0) return -1;
  PacketPtr pkt = NewPacket();
  int frames = 0;
  int ret = 0;
  while ((ret = av::av_read_frame(input.get(), pkt.get())) >= 0) {
    if (pkt->stream_index == video) ++frames;
    av::av_packet_unref(pkt.get());
  }
  return ret == AVERROR_EOF ? frames : -1;
}

}  // namespace corvell
