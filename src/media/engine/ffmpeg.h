// One conversion task of the engine: the option state that the next input or output consumes,
// the opened files, the stream maps, the run state and the callbacks to the owner.
//
// Options arrive one by one by name (SetOption), as free option text (ApplyOptionText) or through
// the typed setters of the records. Opening an input or adding an output reads the option state
// and resets the per-stream values; Start runs the conversion of all inputs into all outputs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media/base/bitmap.h"
#include "media/base/log_level.h"
#include "media/base/option_context.h"
#include "media/engine/ffmpeg_options.h"
#include "media/engine/task_thread.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

struct AVFormatContext;
struct AVCodecContext;

namespace corvell {

constexpr int kMaxFiles = 20;    // inputs per task, and outputs per task
constexpr int kMaxStreams = 20;  // entries of the per-stream tables of a file
constexpr int kBuiltinPresetCount = 36;

// Media type indexes of the per-type tables (the libraries' numbering).
constexpr int kVideo = 0, kAudio = 1, kData = 2, kSubtitle = 3, kAttachment = 4;

// Preview flag bits.
constexpr int kPreviewWindow = 1;  // show the frames in a preview window
constexpr int kPreviewBitmap = 2;  // deliver the frames as bitmaps

struct TStreamMap {
  int FileIndex = 0;
  int StreamIndex = 0;
  int SyncFileIndex = 0;
  int SyncStreamIndex = 0;
};

struct TMetaDataMap {
  int OutFile = 0;
  int InFile = 0;
};

// A codec or container option that only a particular encoder or muxer knows (its private
// options); kept by name until that context exists. See ApplyCodecOptions.
struct TPrivateOption {
  std::string Name;
  std::string Value;
};

// One option set by name in the generic option store: the name as the libraries know it and
// which scratch contexts took it (bits 0-4 codec contexts by media type, then container, scaler).
struct TGenericSetting {
  std::string Name;
  int Contexts = 0;
};
constexpr int kFormatContextBit = 1 << kMediaTypeCount;
constexpr int kScalerContextBit = 1 << (kMediaTypeCount + 1);
constexpr int kMuxerPrivate = kMediaTypeCount;  // index of the muxer's private options

class TFrameHookChain;
class TFFEncoder;
class TFFDecoder;

class TCustomFFmpeg {
 public:
  TCustomFFmpeg();
  virtual ~TCustomFFmpeg();
  TCustomFFmpeg(const TCustomFFmpeg&) = delete;
  TCustomFFmpeg& operator=(const TCustomFFmpeg&) = delete;

  // ---- lifecycle -------------------------------------------------------------------------
  // Closes everything, restores the defaults, clears the run flags and creates the generic
  // option store. Needs the media libraries.
  void Reset();
  // Every option value to its default; clears the maps, pending lists and hook modules.
  void InitDefaults();
  // Closes the files (CloseFiles) and frees the option strings, the store and the hook modules.
  void CloseAll();

  // Does nothing (nullptr) when running or terminated. Fails cleanly (error flag, termination
  // notification, nullptr) without an input or output. With `runInThread` false the run happens
  // at once on the caller's thread and nullptr is returned; otherwise the conversion thread is
  // returned suspended and the caller resumes it. The task owns the thread.
  TConvertThread* Start(bool runInThread, TThreadPriority priority = TThreadPriority::tpNormal);
  // Requests the stop; `wait` waits for the conversion thread to end. A task that never ran
  // sends its termination notification from a separate thread.
  void Stop(bool wait);

  // ---- options ---------------------------------------------------------------------------
  // Applies one option of the vocabulary; FFmpegException on bad values, EConvertError on
  // non-numbers, EAssertionFailed on bad tags.
  void SetOption(const std::string& name, const std::string& value);
  // Sets a codec, container or scaler option by name (translating the names the present
  // libraries renamed). False for empty names or values, unknown names and rejected values.
  bool SetGenericOption(const std::string& name, const std::string& value);
  // Free option text: lines of name=value (literal "<CRLF>" also breaks lines). The codec and
  // frame-size lines are applied only with `includeCodecOptions`.
  void ApplyOptionText(const std::string& text, bool includeCodecOptions);

  // Input record fields: ExtOptions (with codec options), FileFormat, StartTime, ProgramId.
  void ApplyInputOptions(const TInputOptions& options);
  // Output record fields in record order (not the codecs, presets, frame size, filters,
  // ExtOptions and hooks, which the component applies around them).
  void ApplyOutputOptions(const TOutputOptions& options);
  // The Target/TargetNorm/TargetFallbackNorm fields; nothing for Target 0.
  void ApplyTargetOptions(const TOutputOptions& options);

  // Typed setters of the record fields; "not set" values are ignored as the records say.
  void SetPacketSize(int value);
  void SetMuxRate(int value);
  void SetMuxDelay(float seconds);
  void SetMuxPreload(float seconds);
  void SetAudioVolume(int value);
  void SetAudioChannels(int value);
  void SetAudioSampleRate(int value);
  void SetAudioBitrate(int value);
  void SetAudioBitrateTolerance(int value);
  void SetGopSize(int value);
  void SetVideoBitrate(int value);
  void SetVideoMaxRate(int value);
  void SetVideoMinRate(int value);
  void SetVideoBitrateTolerance(int value);
  void SetVideoBufferSize(int value);
  void SetCrop(int top, int bottom, int left, int right);
  void SetStartTime(int64_t microseconds);
  void SetRecordingTime(int64_t microseconds);
  // Days since 1899-12-30 local time; 0 = now; negative = not set.
  void SetTimestamp(double dateTime);
  void AddMetadata(const std::string& key, const std::string& value);
  void SetHookBitsPixel(int bits);

  // Applies a preset by name (`apre`, `vpre`, `spre` or `fpre` as `kind`).
  void ApplyPreset(const std::string& kind, const std::string& value);
  // type "vcd", "svcd", "dvd", "dv", "dv50"; norm "auto", "pal", "ntsc" or "film";
  // fallback "pal", "ntsc" or "film" for an undetectable norm.
  void ApplyTarget(const std::string& type, const std::string& norm, const std::string& fallback);

  // Copies the options set by name onto a codec context of `mediaType` that is about to be
  // opened (`encoding` selects the encoder or decoder options), then the private options kept
  // for that media type. A private option that the context's codec lacks is skipped with a
  // warning in the log.
  void ApplyCodecOptions(AVCodecContext* ctx, int mediaType, bool encoding = true);
  // The same for an output container context (generic, then the muxer's private options).
  void ApplyFormatOptions(AVFormatContext* ctx);

  // ---- preview flags (shared by all tasks under one lock) -------------------------------
  int PreviewFlags() const;
  void SetPreviewFlags(int flags);
  void SetPreviewFlag(int bit, bool on);
  // True once after the flags changed (the run rebuilds its preview picture).
  bool TakePreviewFlagsChanged();
  // The run's own change: a preview that cannot go on (no window, closed, no conversion) is
  // switched off without counting as a change from outside.
  void DropPreviewFlags(int bits);

  // ---- callbacks (bound by the owner) ------------------------------------------------------
  std::function<void(TCustomFFmpeg* task, int fileIndex, int64_t totalDuration,
                     int64_t currentDuration, int64_t currentSize, float bitRate, float quality,
                     int fps, int frameNumber)>
      OnProgress;
  std::function<void(TCustomFFmpeg* task)> OnTerminate;
  std::function<void(TCustomFFmpeg* task, TBitmap& bitmap, int64_t pts, int frameNumber)>
      OnPreviewBitmap;
  std::function<void(TCustomFFmpeg* task, uint8_t* samples, AVSampleFormat format, int channels,
                     int sampleRate, int size, int64_t pts)>
      OnAudioHook;
  std::function<void(TCustomFFmpeg* task, TBitmap& bitmap, bool& stopHook, bool& update,
                     int64_t pts, int frameNumber)>
      OnVideoInputHook;
  std::function<void(TCustomFFmpeg* task, TBitmap& bitmap, bool& stopHook, bool& update,
                     int64_t pts, int frameNumber)>
      OnVideoOutputHook;

  // ---- files --------------------------------------------------------------------------------
  AVFormatContext* inputFiles[kMaxFiles] = {};
  int inputCount = 0;
  AVFormatContext* outputFiles[kMaxFiles] = {};
  int outputCount = 0;
  int maxFiles = kMaxFiles;
  int64_t inputTsOffset[kMaxFiles] = {};  // µs, per opened input
  // µs of each input's start time taken off its offset (0 with `copyts`)
  int64_t inputStartShift[kMaxFiles] = {};
  // µs into each input where reading was asked to begin (the start time it was opened with)
  int64_t inputStartRequest[kMaxFiles] = {};
  double inputTsScale[kMaxFiles][kMaxStreams] = {};  // 0 = none; row = input index

  // ---- stream maps --------------------------------------------------------------------------
  std::vector<TStreamMap> streamMaps;
  std::vector<TMetaDataMap> metaDataMaps;
  int streamIds[kMaxStreams] = {};  // `streamid` of the next output's streams; 0 = none
  // Pending bitstream filters by name, handed to the next stream of each kind.
  std::vector<std::string> videoBitstreamFilters;
  std::vector<std::string> audioBitstreamFilters;
  std::vector<std::string> subtitleBitstreamFilters;

  // ---- option state: general, files and timing ---------------------------------------------
  int verbose = 1;
  std::string fileFormat;             // `f`: next input's forced format / next output's container
  bool forceInputPgmYuv = false;      // `f pgmyuv`: image2 with the PGM-YUV decoder
  int64_t recordingTime = INT64_MAX;  // `t`, µs
  int64_t limitFileSize = 0;          // `fs`, bytes, 0 = none
  int64_t startTime = 0;              // `ss`, µs
  int64_t inputTsOffsetOption = 0;    // `itsoffset` of the next input, µs
  int64_t recTimestamp = 0;           // `timestamp`, seconds since 1970
  std::vector<std::pair<std::string, std::string>> metadata;  // pending for the next output
  int maxFrames[3] = {INT32_MAX, INT32_MAX, INT32_MAX};       // vframes, aframes, dframes
  bool doPktDump = false;                                     // `dump`
  bool doHexDump = false;                                     // `hex`
  bool rateEmu = false;                                       // `re`
  bool loopInput = false;                                     // `loop_input`
  int loopOutput = -1;                                        // `loop_output`
  int videoSyncMethod = -1;                                   // `vsync`
  int audioSyncMethod = 0;                                    // `async`
  float audioDriftThreshold = 0.1f;                           // `adrift_threshold`, s
  int videoGlobalHeader = 0;                                  // `vglobal`
  bool copyTs = false;                                        // `copyts`
  bool optShortest = false;                                   // `shortest`
  float dtsDeltaThreshold = 10.0f;                            // `dts_delta_threshold`, s
  int optProgramId = 0;             // `programid` of the next input, 0 = none
  bool exitOnError = false;         // `xerror`
  int copyInitialNonKeyframes = 0;  // `copyinkf`
  float muxMaxDelay = 0.7f;         // `muxdelay`, s
  float muxPreload = 0.5f;          // `muxpreload`, s
  bool inputSync = false;           // `isync`

  // ---- option state: video (marked * are reset after each new video stream) ----------------
  int frameWidth = 0, frameHeight = 0;          // `s`
  AVRational frameRate = {0, 0};                // `r`, 0/0 = input's
  float frameAspectRatio = 0.0f;                // `aspect`, 0 = input's
  bool frameAspectFromInput = false;            // the aspect above is the input's, not asked for
  AVPixelFormat framePixFmt = AV_PIX_FMT_NONE;  // * `pix_fmt`
  int frameTopBand = 0, frameBottomBand = 0, frameLeftBand = 0, frameRightBand = 0;
  int framePadTop = 0, framePadBottom = 0, framePadLeft = 0, framePadRight = 0;
  bool intraOnly = false;             // `intra`
  bool videoDisable = false;          // * `vn`
  int videoDiscard = 0;               // `vdt`
  float videoQScale = 0.0f;           // `qscale`
  std::string videoRcOverride;        // `rc_override` text
  std::string videoCodecName;         // * `vcodec`, empty = none
  bool videoStreamCopy = false;       // * `vcodec copy`
  int meThreshold = 0;                // `me_threshold`
  bool sameQuality = false;           // `sameq` (not available on the present libraries)
  int doPass = 0;                     // `pass`
  std::string passLogFileName;        // `passlogfile`, empty = "ffmpeg2pass"
  bool doDeinterlace = false;         // `deinterlace`
  bool doPsnr = false;                // `psnr`
  std::string vstatsFileName;         // `vstats`, `vstats_file`
  std::string videoFilters;           // `vfilters`, `vf`
  std::vector<uint16_t> intraMatrix;  // 64 entries when set
  std::vector<uint16_t> interMatrix;  // 64 entries when set
  int topFieldFirst = -1;             // `top`
  int intraDcPrecision = 8;           // `dc`
  uint32_t videoCodecTag = 0;         // `vtag`
  std::string videoLanguage;          // * `vlang`
  bool qpHist = false;                // `qphist`
  bool forceFps = false;              // `force_fps`
  int videoChannel = 0;               // `vc`
  std::string videoStandard;          // `tvstd`

  // ---- option state: audio -----------------------------------------------------------------
  float audioQScale = -99999.0f;                       // `aq`
  int audioSampleRate = 44100;                         // `ar`
  int audioChannels = 2;                               // `ac`
  uint64_t audioChannelLayout = 0;                     // mask, 0 = from the channel count
  bool audioDisable = false;                           // * `an`
  std::string audioCodecName;                          // * `acodec`
  bool audioStreamCopy = false;                        // * `acodec copy`
  uint32_t audioCodecTag = 0;                          // `atag`
  int audioVolume = 256;                               // `vol`
  std::string audioLanguage;                           // * `alang`
  AVSampleFormat audioSampleFmt = AV_SAMPLE_FMT_NONE;  // `sample_fmt`

  // ---- option state: subtitle --------------------------------------------------------------
  bool subtitleDisable = false;     // * `sn`
  std::string subtitleCodecName;    // * `scodec`
  bool subtitleStreamCopy = false;  // * `scodec copy`
  std::string subtitleLanguage;     // * `slang`
  uint32_t subtitleCodecTag = 0;    // `stag`

  // ---- other defaults ---------------------------------------------------------------------
  int swsFlags = 4;            // bicubic
  int bitBufferSize = 262144;  // output bit buffer, raised per video stream

  // ---- generic option store ---------------------------------------------------------------
  TOptionContext options;
  std::vector<TGenericSetting> genericSettings;  // in the order set
  // Options that only a particular encoder (per media type) or the muxer (index kMediaTypeCount)
  // knows, in the order set.
  std::vector<TPrivateOption> privateOptions[kMediaTypeCount + 1];

  // ---- run state ----------------------------------------------------------------------------
  std::atomic<bool> running{false};
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> finished{false};
  std::atomic<bool> terminated{false};
  std::atomic<bool> error{false};
  bool join = false;
  std::string errorText;     // last error of open/add operations
  std::string errorMessage;  // error of the run
  TManualEvent convertThreadDone{true};
  TManualEvent terminateNotifyDone{true};
  TConvertThread* Thread() const { return threadActive_ ? thread_.get() : nullptr; }

  // ---- progress -----------------------------------------------------------------------------
  int64_t progressInterval = 500000;  // µs
  int64_t previewInterval = 100000;   // µs
  int64_t totalDuration = -1;         // µs, -1 = unknown
  // How far the last run got, for its termination report (µs, -1 = unknown): the longest audio
  // or video stream it wrote, and the part of its sources it was to convert (their known length
  // from the start asked for, cut to the recording time).
  int64_t convertedDuration = -1;
  int64_t sourceDuration = -1;
  int64_t dupFrames = 0, dropFrames = 0;
  int64_t videoSize = 0, audioSize = 0, extraSize = 0;  // bytes written

  // ---- hooks and preview ---------------------------------------------------------------------
  int hookBitsPixel = 24;
  std::unique_ptr<TFrameHookChain> frameHooks;  // loaded `vhook` modules, null = none

  // Used by the run: blocks while the conversion thread is suspended.
  void CheckSuspended();
  // The failure handler of the run: logs at llQuiet, sets the error flag and keeps the message.
  void HandleFailure(const std::string& message);
  // The termination notification: running off, terminated on, then OnTerminate.
  void DoTerminate();
  // Writes to the logger with this task as sender.
  void Log(TLogLevel level, const std::string& msg) const;

  // --- input/output set-up and run state (engine set-up) ---
  // Implemented by the set-up and transcode-loop sources.
  bool OpenInput(const std::string& fileName);
  int AddOutput(const std::string& fileName, bool joinOutputs);
  void NewVideoStream(int outputIndex);
  void NewAudioStream(int outputIndex);
  void NewSubtitleStream(int outputIndex);
  // The whole run (thread body): transcode, close the codecs, CloseAll, DoTerminate.
  void RunConversion();
  // The run itself (set-up, loop, flush); raises on failure.
  void Transcode();
  // Opens the output files that AddOutput made and closed again; raises FFmpegException naming
  // the file when one cannot be opened.
  void OpenOutputsForRun();
  // The file-closing part of CloseAll.
  void CloseFiles();
  // The records of the opened files' streams and of the run (engine_state.h), made on first use.
  struct TEngineState;
  struct TEngineStateFree {
    void operator()(TEngineState* state) const;
  };
  TEngineState& Engine();
  std::unique_ptr<TEngineState, TEngineStateFree> engine_;
  // --- end of input/output set-up and run state ---

 protected:
  void ThreadBody();
  // Called by CloseAll before the inputs close: whatever looks at them lets go.
  virtual void ReleaseInputViews() {}
  // Stops a run that is still going and waits for its thread and the notification thread.
  void JoinRun();

 private:
  void SetVocabularyOption(const std::string& name, const std::string& value);
  bool SetGenericOptionDirect(const std::string& name, const std::string& value, int typeHint);
  bool SetStoreOption(const std::string& name, const std::string& value, bool videoOnly,
                      int typeHint);
  // 1 kept, 0 unknown to the encoder or muxer in effect (else `home`), -1 value rejected.
  int SetPrivateOption(int target, const std::string& name, const std::string& value,
                       const std::string& home);
  std::string EncoderNameFor(int type) const;
  void SetBitstreamFilter(std::vector<std::string>& chain, const std::string& value);
  void SetCrop(const std::string& name, int value);
  void SetMatrix(std::vector<uint16_t>& matrix, const std::string& text);
  void SetCodecName(int type, const std::string& value);
  void SetCodecTag(uint32_t& tag, const std::string& value, const char* what);
  void SetStreamMap(const std::string& value);
  void SetMetaDataMap(const std::string& value);
  void SetTsScale(const std::string& value);
  void SetStreamId(const std::string& name, const std::string& value);
  void SetAspect(const std::string& value);
  void SetVideoHook(const std::string& value);
  void CheckBitrate(int type);
  std::string PresetCodecName(const std::string& kind) const;
  void ApplyPresetText(const std::string& presetName, const std::string& text, int typeHint);
  std::string DetectNorm(const std::string& fallback);

  std::unique_ptr<TConvertThread> thread_;
  std::atomic<bool> threadActive_{false};
  int previewFlags_ = 0;  // guarded by the process-wide preview lock
  bool previewFlagsChanged_ = false;
  std::thread terminateThread_;
};

class TFFmpeg : public TCustomFFmpeg {
 public:
  TFFmpeg();
  ~TFFmpeg() override;

  TFFEncoder* Owner = nullptr;

  // Copies a record into the slot of that file index (allocated on first use).
  void StoreInputOptions(int index, const TInputOptions& options);
  void StoreOutputOptions(int index, const TOutputOptions& options);
  // Resets the output slot to the record's defaults.
  void ClearOutputOptions(int index);
  const TInputOptions* InputOptions(int index) const;
  const TOutputOptions* OutputOptions(int index) const;

  // The probe of that input, created on first use. It may describe the opened input
  // (AttachContext); it lets go of it when the task closes its files.
  TFFDecoder* ProbeFor(int index);

 protected:
  void ReleaseInputViews() override;

 private:
  std::unique_ptr<TFFDecoder> probes_[kMaxFiles];
  std::unique_ptr<TInputOptions> inputOptions_[kMaxFiles];
  std::unique_ptr<TOutputOptions> outputOptions_[kMaxFiles];
};

// The tasks of an encoder, owned in insertion order.
class TFFmpegList {
 public:
  TFFmpegList() = default;
  ~TFFmpegList() { Clear(); }
  TFFmpegList(const TFFmpegList&) = delete;
  TFFmpegList& operator=(const TFFmpegList&) = delete;

  int Add(std::unique_ptr<TFFmpeg> task);
  void Clear();
  void Delete(int index);
  TFFmpeg* Items(int index) const;
  int IndexOf(const TFFmpeg* task) const;
  int Count() const { return int(items_.size()); }
  void SuspendAll();
  void ResumeAll();
  void StopAll(bool wait);
  void SetPreviewAll(bool on);
  void SetPreviewBitmapAll(bool on);

 private:
  std::vector<std::unique_ptr<TFFmpeg>> items_;
};

// The built-in presets, in table order.
const TOptionsPreset* BuiltinPresets();
// The built-in preset of that name (any case), or nullptr.
const TOptionsPreset* FindBuiltinPreset(const std::string& name);

}  // namespace corvell
