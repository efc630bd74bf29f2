// The probe: opens a media file, describes its container, streams, programs and tags, and decodes
// the pictures of a video stream one after another into a bitmap.
//
// The conversion list reads the description text (GetFileInfoText) line by line: it takes the
// value after "Format Name:" and after "File Size:", and the frame size as the third comma- or
// blank-separated item after ": Video: ". Those lines are an interface; keep their shape.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "media/base/av_ptr.h"
#include "media/base/base_component.h"
#include "media/base/bitmap.h"
#include "media/probe/source_record.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace corvell {

// Raised when the probe is used without its libraries, or asked to read from a container that
// another component owns.
class TDecoderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TFileStreamInfo {
  int64_t StartTime = -1;  // microseconds, -1 unknown
  int64_t Duration = -1;   // microseconds, -1 unknown
  int32_t BitRate = -1;    // bit/s
  int64_t TimeStamp = -1;  // seconds since 1970 (the "creation_time" tag), 0 when absent
  int32_t Year = -1;
  int32_t Track = -1;
  std::string Title, Author, Copyright, Comment, Album, Genre;
};

class TCustomDecoder : public TFFBaseComponent {
 public:
  TCustomDecoder() = default;
  ~TCustomDecoder() override;
  TCustomDecoder(const TCustomDecoder&) = delete;
  TCustomDecoder& operator=(const TCustomDecoder&) = delete;

  // Opens `fileName` (UTF-8), with the container format `formatName` when it is not empty.
  bool OpenFile(const std::string& fileName, const std::string& formatName = "");
  virtual void CloseFile();
  // Closes the current file and describes `ctx`, which another component opened and keeps
  // owning. A null context only closes.
  void AttachContext(AVFormatContext* ctx);

  void GetFileInfo(TFileStreamInfo& info);
  // The description, lines ended by CR LF; empty when no file is open.
  std::string GetFileInfoText();
  std::string GetFileName() const;

  bool Opened() const { return ic_ != nullptr; }
  // The library's error code of the last OpenFile that could not open its file; 0 after one
  // that could (a file that opened but is no media keeps 0).
  int OpenErrorCode() const { return openErrorCode_; }
  const std::string& ForcedFormat() const { return forcedFormat_; }
  int64_t FileSize() const { return fileSize_; }
  int StreamCount() const { return streamCount_; }
  int ProgramCount() const { return programCount_; }
  int AudioStreamCount() const { return audioStreamCount_; }
  int VideoStreamCount() const { return videoStreamCount_; }
  int SubtitleStreamCount() const { return subtitleStreamCount_; }
  int FirstAudioStreamIndex() const { return firstAudioStreamIndex_; }
  int FirstVideoStreamIndex() const { return firstVideoStreamIndex_; }
  int FirstSubtitleStreamIndex() const { return firstSubtitleStreamIndex_; }
  // Degrees clockwise that players turn the first video stream's pictures (0 without one).
  int FirstVideoRotation() const { return firstVideoRotation_; }
  // The streams a conversion takes, with the bit rates the container does not state measured
  // when the probe opened the file itself; empty when no file is open.
  const TSourceRecord& SourceRecord() const { return sourceRecord_; }

 protected:
  // Throws TDecoderError naming the first of the codec, container, utility and scaler libraries
  // that is not bound.
  void CheckLibraries() const;
  // Fills the numbers above from the open container (all -1 without one).
  virtual void Describe();
  // The codec context the probe has open for stream `index`, if any (for the codec time base).
  virtual const AVCodecContext* OpenCodecFor(int index) const;
  // Forgets the container, closing it when it is ours.
  void ReleaseContainer();

  AVFormatContext* ic_ = nullptr;
  bool owned_ = false;

 private:
  std::string StreamLine(int index) const;
  std::string fileName_;
  std::string forcedFormat_;
  int openErrorCode_ = 0;
  int64_t fileSize_ = -1;
  int streamCount_ = -1, programCount_ = -1;
  int audioStreamCount_ = -1, videoStreamCount_ = -1, subtitleStreamCount_ = -1;
  int firstAudioStreamIndex_ = -1, firstVideoStreamIndex_ = -1, firstSubtitleStreamIndex_ = -1;
  int firstVideoRotation_ = 0;
  TSourceRecord sourceRecord_;
};

// Room after a picture buffer's last row: the scaler reads and writes whole vector registers and so
// touches a few bytes past a row's end.
inline size_t PicturePadding(int width) {
  return size_t(width > 0 ? width : 0) * 8 + 256;
}

// Bitmap formats the probe converts pictures to. 24 (blue, green, red bytes) is the default and
// what the application uses; any unsupported value is taken as 24. The 15- and 16-bit layouts
// keep red in the high bits like the 24- and 32-bit ones; 8 bits hold 2 blue, 3 green and 3 red
// bits from the high bit down.
struct TBitmapConverter {
  TBitmapConverter();
  ~TBitmapConverter();
  TBitmapConverter(const TBitmapConverter&) = delete;
  TBitmapConverter& operator=(const TBitmapConverter&) = delete;

  void SetBitDepth(int depth);
  void Release();

  int BitDepth = 24;      // 8, 15, 16, 24 or 32
  int TargetFormat = -1;  // library pixel format
  int BitmapFormat = 24;  // bits per pixel of the bitmap
  uint8_t* Buffer = nullptr;
  size_t BufferSize = 0;
  SwsContext* Scaler = nullptr;
};

class TFFDecoder : public TCustomDecoder {
 public:
  TFFDecoder();
  ~TFFDecoder() override;

  void CloseFile() override;

  // Decodes the next picture of video stream `index` (-1: the stream decoded so far, else the
  // first video stream). True when a picture is held afterwards.
  bool Decode(int index = -1);
  // Converts the held picture into `bitmap` (BitDepth bits per pixel, the picture's size), turned
  // upright as the stream's display matrix says (PictureRotation): a picture stored on its side
  // gives a bitmap of the picture's height by its width.
  bool CopyToBitmap(TBitmap& bitmap);
  // The same, scaled to `width` x `height`: a small picture of a large one never needs a
  // bitmap of the large one's size.
  bool CopyToBitmap(TBitmap& bitmap, int width, int height);

  int BitDepth() const { return converter_.BitDepth; }
  void SetBitDepth(int depth);

  int CurrentStreamIndex() const { return currentStreamIndex_; }
  int DefaultStreamIndex() const { return defaultStreamIndex_; }
  int64_t DefaultStreamStartTime() const { return defaultStartTime_; }
  bool EndOfStream() const { return endOfStream_; }
  bool PictureReady() const { return pictureReady_; }
  int PixelFormat() const { return pixFmt_; }
  int PictureWidth() const { return width_; }
  int PictureHeight() const { return height_; }
  // Degrees clockwise (0, 90, 180, 270) that the decoded stream's pictures are turned by.
  int PictureRotation() const { return rotation_; }
  bool KeyFrame() const { return keyFrame_; }
  int PictureType() const { return pictType_; }
  // Microseconds from the stream start; kNoTime when unknown.
  int64_t FramePTS() const { return framePTS_; }
  int64_t LastFramePTS() const { return lastFramePTS_; }
  // Decoding and presentation time and stream of the packet that completed the picture.
  int64_t PacketDTS() const { return pktDTS_; }
  int64_t PacketPTS() const { return pktPTS_; }
  int PacketStreamIndex() const { return pktStreamIndex_; }
  // Byte offset where reading for the picture began, -1 unknown.
  int64_t FramePosition() const { return framePos_; }
  int64_t LastFramePosition() const { return lastFramePos_; }

 protected:
  void Describe() override;
  const AVCodecContext* OpenCodecFor(int index) const override;

 private:
  bool SelectStream(int index, int& selected);
  bool OpenCodec(int index);
  void CloseCodec();
  void ResetPicture();
  bool StorePicture(const AVFrame* frame, int64_t packetPTS, int64_t readPos);
  // Reads and decodes until a picture comes out; false at the end of the stream.
  bool DecodeNext();
  bool Convert(TBitmap& bitmap, int width, int height);

  int currentStreamIndex_ = -1;
  int defaultStreamIndex_ = -1;
  int64_t defaultStartTime_ = 0;
  bool endOfStream_ = false;
  bool draining_ = false;

  LockedCodecContextPtr codec_;
  int codecStream_ = -1;
  FramePtr frame_;
  PacketPtr packet_;

  int pixFmt_ = -1, width_ = -1, height_ = -1;  // as stored, before turning
  int rotation_ = 0;
  bool keyFrame_ = false;
  int pictType_ = 0;
  int64_t framePTS_ = kNoTime, lastFramePTS_ = kNoTime;
  int64_t pktDTS_ = kNoTime, pktPTS_ = kNoTime;
  int pktStreamIndex_ = -1;
  int64_t framePos_ = -1, lastFramePos_ = -1;
  bool pictureReady_ = false;

  // The held picture, in a buffer that only grows.
  uint8_t* picture_ = nullptr;
  size_t pictureSize_ = 0;
  uint8_t* pictureData_[4] = {};
  int pictureLinesize_[4] = {};

  TBitmapConverter converter_;
};

}  // namespace corvell
