// Stand-in for the set-up and run of a task until the transcode sources join the build: a run
// ends at once with a termination notification, and there are no files to close.
#include "media/engine/ffmpeg.h"

namespace corvell {

void TCustomFFmpeg::RunConversion() {
  finished = false;
  try {
    Transcode();
  } catch (const std::exception& e) {
    HandleFailure(e.what());
  }
  try {
    CloseAll();
  } catch (const std::exception& e) {
    HandleFailure(e.what());
  }
  DoTerminate();
}

void TCustomFFmpeg::Transcode() {
  finished = !stopRequested;
}

void TCustomFFmpeg::NewVideoStream(int) {
  throw FFmpegException("Output streams are not available in this build");
}

void TCustomFFmpeg::NewAudioStream(int) {
  throw FFmpegException("Output streams are not available in this build");
}

void TCustomFFmpeg::NewSubtitleStream(int) {
  throw FFmpegException("Output streams are not available in this build");
}

void TCustomFFmpeg::CloseFiles() {
  inputCount = 0;
  outputCount = 0;
}

}  // namespace corvell
