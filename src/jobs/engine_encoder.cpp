// The media engine's encoder component behind the list's encoder interface.
#include "jobs/task_encoder.h"
#include "media/engine/ff_encoder.h"

namespace corvell {

namespace {

class TEngineEncoder : public TTaskEncoder {
 public:
  explicit TEngineEncoder(bool normalPriority) {
    encoder_.SetThreadPriority(normalPriority ? TThreadPriority::tpNormal
                                              : TThreadPriority::tpLowest);
    encoder_.OnProgress = [this](TCustomEncoder*, const TProgressInfo& info) {
      if (!OnProgress) return;
      TTaskProgress p;
      p.TaskIndex = info.TaskIndex;
      p.FrameNumber = info.FrameNumber;
      p.FPS = info.FPS;
      p.BitRate = info.BitRate;
      p.CurrentSize = info.CurrentSize;
      p.CurrentDuration = info.CurrentDuration;
      p.TotalDuration = info.TotalDuration;
      OnProgress(p);
    };
    encoder_.OnTerminate = [this](TCustomEncoder*, const TTerminateInfo& info) {
      if (OnTerminate) {
        OnTerminate({info.TaskIndex, info.Finished, info.Failed, info.ErrorMessage,
                     info.ConvertedDuration, info.SourceDuration});
      }
    };
    encoder_.OnVideoOutputHook = [this](TCustomEncoder*, THookInfo& info) {
      if (OnVideoOutputHook && info.Bitmap) {
        OnVideoOutputHook(info.TaskIndex, *info.Bitmap, info.FrameNumber);
      }
    };
    encoder_.OnMayStartTask = [this](int taskIndex) {
      return !OnMayStartTask || OnMayStartTask(taskIndex);
    };
  }
  ~TEngineEncoder() override {
    // The encoder stops and waits for its tasks first; its events must not outlive this object.
    encoder_.OnProgress = nullptr;
    encoder_.OnVideoOutputHook = nullptr;
  }

  bool LibrariesLoaded() override { return encoder_.LibrariesLoaded(); }
  bool LoadLibraries(const std::string& folder) override { return encoder_.LoadLibraries(folder); }
  int AddTask(const std::string& file, const TInputOptions& options) override {
    return encoder_.AddTask(file, options);
  }
  bool SetOutputFile(int index, const std::string& file, const TOutputOptions& options) override {
    return encoder_.SetOutputFile(index, file, options) >= 0;
  }
  void RemoveTask(int index) override { encoder_.RemoveTask(index); }
  void ClearTasks() override { encoder_.ClearTasks(); }
  bool Working() override { return encoder_.Working(); }
  void StartTask(int maxTasks) override { encoder_.StartTask(maxTasks); }
  void Pause() override { encoder_.Pause(); }
  void Resume() override { encoder_.Resume(); }
  void Stop(bool wait) override { encoder_.Stop(wait); }
  std::string LastError() override { return encoder_.LastError(); }

 private:
  TFFEncoder encoder_;
};

}  // namespace

std::unique_ptr<TTaskEncoder> MakeEngineEncoder(bool normalPriority) {
  return std::make_unique<TEngineEncoder>(normalPriority);
}

}  // namespace corvell
