// The preview player: plays one media file at a time, picture and sound, onto a video surface
// that the application's window implements (video_surface.h), and reports what it does through
// events.
//
// Use, from the application's main thread:
//   TVUVeruzi player;
//   player.LoadLibraries(libFolder);             // the player's set of the media libraries + SDL
//   player.OnPosition = [](const void*, int64_t pts) { ... };    // µs from the file start
//   player.OnState = [](const void*, TPlayState s) { ... };
//   if (!player.Open(fileName, &surface, /*startPaused=*/false)) show(player.LastError());
//   player.Seek(0, false, 5'000'000);            // to 5 s
//   player.TogglePause();
//   player.Stop(true);                           // psStop arrives, the file is closed
//
// Threads. Every call above belongs on the main thread. A playback runs on its own threads: the
// play thread (display and the player's event queue), a read thread, a video decoding thread, a
// refresh thread, a subtitle thread when the file has subtitles, SDL's audio thread, and the event
// thread that delivers OnPosition and OnState. With TriggerEventInMainThread (the default) those
// two handlers run on the main thread, through the main-thread queue (media/base/main_thread.h):
// the event thread waits until the main thread has run them, so the main thread must run that
// queue (the Qt application does it from its event loop). Every wait of the player on the main
// thread (Open, Stop with wait, Seek with wait) runs the queue and the message pump itself. A
// handler may call the player (Seek, TogglePause, even Stop) from inside the event.
// OnFileOpen runs inside Open, on the calling thread. OnVideoHook always runs on the video thread.
//
// Failures are reported by the boolean results with the reason in LastError and in the logger.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/base/base_component.h"
#include "media/base/bitmap.h"
#include "media/player/video_surface.h"

namespace corvell {

class TPlayerCore;

enum class TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };

// Sound output. adDefault leaves SDL_AUDIODRIVER as the user (or a test) set it; the other two
// choose the platform's two common outputs, "pulseaudio" and "alsa".
enum class TAudioDriver { adDefault, adDirectSound, adWaveOut };
// Kept for the settings' sake; the display is the window's surface, so the choice has no effect.
enum class TVideoDriver { vdDefault, vdDirectDraw, vdGDI };

// Seek flags (the container library's): backward, byte position, any frame.
constexpr int kSeekBackward = 1;
constexpr int kSeekByte = 2;
constexpr int kSeekAny = 4;

// (Sender, duration in µs (0 for a still picture), frame width and height (-1 without video),
// output width and height that the handler may change). When both output sizes are left 0 (or
// either is), they are taken from the surface.
using TFileOpenEvent = std::function<void(const void* sender, int64_t duration, int frameWidth,
                                          int frameHeight, int& screenWidth, int& screenHeight)>;
// (Sender, position in µs from the file start).
using TPositionEvent = std::function<void(const void* sender, int64_t pts)>;
using TPlayStateEvent = std::function<void(const void* sender, TPlayState state)>;
// (Sender, the picture as a 24-bit bitmap, its time in µs from the file start, update). The
// handler may draw on the bitmap (its Canvas() mutex is held during the call); with update left
// true the bitmap replaces the picture that is shown. Runs on the video thread.
using TVideoHookEvent =
    std::function<void(const void* sender, TBitmap& bitmap, int64_t pts, bool& update)>;

// Figures of the current (or last) playback, for benchmarks and diagnostics.
struct TPlaybackStats {
  int64_t shown = 0;           // pictures displayed
  int64_t dropped = 0;         // pictures dropped as too late (by the refresh or skipped)
  double driftMaxMs = 0;       // largest |video clock - audio clock| when a picture was shown
  double driftLastMs = 0;      // the same gap when the last picture was shown
  double firstPictureMs = -1;  // from the start of Open to the first picture shown; -1 none
};

class TCustomPlayer : public TFFBaseComponent {
 public:
  TCustomPlayer();
  // Clears the handlers, stops with wait and frees everything.
  ~TCustomPlayer() override;
  TCustomPlayer(const TCustomPlayer&) = delete;
  TCustomPlayer& operator=(const TCustomPlayer&) = delete;

  // Loads the player's set of libraries (PlayerLibraries: the encoder's set and SDL) from
  // `folder` (else from the system). False with LastError on failure.
  bool LoadLibraries(const std::string& folder);
  bool LibrariesLoaded() const;

  // Stops any running playback and opens `fileName` (UTF-8; at most 1023 characters). Pictures
  // go to `surface`, which must outlive the playback; null plays onto an off-screen surface of
  // the player's own (Surface()). With `startPaused` the first picture is shown, then psPause is
  // raised. False with LastError on failure.
  bool Open(const std::string& fileName, TVideoSurface* surface, bool startPaused = false);
  // Ends the playback (psStop follows). With `wait` returns once it has ended.
  void Stop(bool wait);
  // Pauses or resumes; raises psPause or psResume.
  void TogglePause();
  // Seeks to `target` µs from the file start (limited to the duration), or to the byte position
  // `target` with kSeekByte in `flags`. With `wait` returns when the seek has been done and, with
  // video, the first picture after it has been decoded. Nothing without a playback.
  void Seek(int flags, bool wait, int64_t target);
  // The next picture to be shown (while paused: the one on screen) as a 24-bit bitmap of the
  // frame size, with its time in `pts` (µs from the file start). Before any picture: black.
  // Without video: 0 x 0 and pts -1. The bitmap stays the player's and is overwritten by the next
  // call.
  const TBitmap& CurrentFrame(int64_t& pts);

  // The window tells the player that its drawing area changed size, or needs repainting. While
  // paused the current picture is drawn again without advancing.
  void Resize(int width, int height);
  void Expose();

  // State of the component.
  bool Playing() const;  // a playback is open (playing, paused or ended)
  bool Paused() const;
  TPlayState PlayState() const;
  // Last position reported (µs from the file start).
  int64_t Position() const;
  const std::string& FileName() const { return fileName_; }
  // The description of the playing file by the player's probe, to which each playback's container
  // is attached ("" when idle).
  std::string GetFileInfoText();
  // The player's own off-screen surface (used when Open gets no surface).
  TOffscreenSurface& Surface();
  TPlaybackStats Stats() const;

  // Display aspect: above 0 this ratio; 0 the stream's; below 0 the surface's (fill it). Setting
  // it during a playback redraws the picture.
  float AspectRatio() const { return aspectRatio_.load(); }
  void SetAspectRatio(float ratio);
  TAudioDriver AudioDriver = TAudioDriver::adDefault;
  TVideoDriver VideoDriver = TVideoDriver::vdDefault;
  // Mixing volume 0..128 (values outside are clamped).
  int AudioVolume() const { return audioVolume_.load(); }
  void SetAudioVolume(int volume);
  bool Mute() const { return mute_.load(); }
  void SetMute(bool mute) { mute_ = mute; }
  // Read at Open: leave audio / video streams unselected; no display at all.
  bool DisableAudio = false;
  bool DisableVideo = false;
  bool DisableDisplay = false;
  // Frame size hint for the container when opening (raw inputs).
  int FrameWidth = 0;
  int FrameHeight = 0;
  // Output size; 0 takes it from the surface (set by Open through OnFileOpen).
  int ScreenWidth = 0;
  int ScreenHeight = 0;
  bool TriggerEventInMainThread = true;
  // Call OnVideoHook for every picture.
  bool VideoHook = false;

  TFileOpenEvent OnFileOpen;
  TPositionEvent OnPosition;
  TPlayStateEvent OnState;
  TVideoHookEvent OnVideoHook;

 private:
  friend class TPlayerCore;
  std::string fileName_;
  std::atomic<float> aspectRatio_{0};
  std::atomic<int> audioVolume_{128};
  std::atomic<bool> mute_{false};
  std::unique_ptr<TPlayerCore> core_;
};

// The component the application places: publishes TCustomPlayer as it is.
class TVUVeruzi : public TCustomPlayer {
 public:
  TVUVeruzi() = default;
};

}  // namespace corvell
