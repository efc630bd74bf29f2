/*
 * Starts the program with fork and execv and collects its output; Describe and DecodeLuma then
 * open what it wrote through libavformat. In RunCli the child points its standard output and error
 * at two pipes, may lower its open-file limit, and becomes the program through ExecCli. The parent
 * reads standard output on the calling thread, where onOutput may ask for a signal, and reads
 * standard error on a second thread. It then waits for the child and turns the wait status into
 * one number. The two media readers share no state and each closes everything it opens.
 */
#pragma once
// Runs corvell-cli as a child process and reads what it printed; reads the media it wrote with
// the libraries linked directly.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace corvell::test {

struct CliResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// Reads until end of file; a read error also ends the loop, and the text read so far is returned.
inline std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  return text;
}

// In a child process: becomes corvell-cli with `args`, run from `dir`; exit status 127 when
// that fails.
[[noreturn]] inline void ExecCli(const std::vector<std::string>& args, const std::string& dir) {
  // The directory changes before exec, so relative paths in args resolve against dir.
  if (chdir(dir.c_str()) != 0) _exit(127);
  std::vector<char*> argv;
  std::string program = CORVELL_CLI;
  argv.push_back(program.data());
  // execv takes non-const char*, so the const args are copied first.
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  // Reached only if execv fails; _exit skips the parent's atexit handlers and stdio buffers that
  // fork duplicated.
  _exit(127);
}

// Runs the program in `dir` with `args`. `onOutput` sees standard output as it grows and may
// return true once to have `signal` sent to the child. `openFiles` > 0 limits the child's open
// files to that many (soft and hard limit, as `ulimit -n` does).
inline CliResult RunCli(const std::vector<std::string>& args, const std::string& dir,
                        const std::function<bool(const std::string&)>& onOutput = nullptr,
                        int signal = SIGINT, int openFiles = 0) {
  int out[2], err[2];
  CliResult result;
  // When a pipe cannot be made, the result keeps status -1 and empty output.
  if (pipe(out) != 0 || pipe(err) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    if (openFiles > 0) {
      const rlimit limit{rlim_t(openFiles), rlim_t(openFiles)};
      // A failed limit ends the child with 127, the same status as a failed exec.
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(127);
    }
    ExecCli(args, dir);
  }
  // The parent must close its write ends, or the reads below never see end of file.
  close(out[1]);
  close(err[1]);
  std::string errText;
  // Standard error drains on its own thread, so a child blocked on a full error pipe cannot stall
  // the standard output loop.
  std::thread errReader([&] { errText = ReadAll(err[0]); });
  bool signalled = false;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
    result.out.append(buffer, size_t(n));
    // onOutput sees all output so far after each chunk; once it has returned true it is not asked
    // again.
    if (onOutput && !signalled && onOutput(result.out)) {
      kill(pid, signal);
      signalled = true;
    }
  }
  errReader.join();
  result.err = errText;
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // For example, a child killed by SIGINT (2) gives 130.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Fields keep their defaults when the file does not open or lacks a stream of that kind.
struct MediaFacts {
  bool opened = false;
  std::string videoCodec, audioCodec;
  uint32_t videoTag = 0;
  int width = 0, height = 0;
  int videoProfile = -1, videoLevel = -1;  // as the stream's parameters give them
  double seconds = 0;                      // container duration
};

inline MediaFacts Describe(const std::string& path) {
  MediaFacts facts;
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return facts;
  // If stream info cannot be found, opened stays false but the input is still closed.
  if (avformat_find_stream_info(ic, nullptr) >= 0) {
    facts.opened = true;
    // Duration is in AV_TIME_BASE units (microseconds): 2,000,000 gives 2.0 seconds.
    if (ic->duration > 0) facts.seconds = double(ic->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
      const AVCodecParameters* p = ic->streams[i]->codecpar;
      // Only the first video stream and the first audio stream are described.
      if (p->codec_type == AVMEDIA_TYPE_VIDEO && facts.videoCodec.empty()) {
        facts.videoCodec = avcodec_get_name(p->codec_id);
        facts.videoTag = p->codec_tag;
        facts.width = p->width;
        facts.height = p->height;
        facts.videoProfile = p->profile;
        facts.videoLevel = p->level;
      } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && facts.audioCodec.empty()) {
        facts.audioCodec = avcodec_get_name(p->codec_id);
      }
    }
  }
  avformat_close_input(&ic);
  return facts;
}

// The luma planes of every decoded picture, as gray width x height bytes.
struct LumaFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> y;
  // Rows are packed width bytes apart: with width 320, (5, 2) reads byte 645.
  int at(int x, int yy) const { return y[size_t(yy) * size_t(width) + size_t(x)]; }
};

inline std::vector<LumaFrame> DecodeLuma(const std::string& path) {
  std::vector<LumaFrame> frames;
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return frames;
  avformat_find_stream_info(ic, nullptr);
  const int index = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) {
    avformat_close_input(&ic);
    return frames;
  }
  const AVCodec* codec = avcodec_find_decoder(ic->streams[index]->codecpar->codec_id);
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(dec, ic->streams[index]->codecpar);
  avcodec_open2(dec, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;
  // Takes every frame the decoder has ready and converts it to GRAY8 at the same size. The cached
  // scaler is reused while size and format stay the same.
  auto drain = [&] {
    while (avcodec_receive_frame(dec, frame) == 0) {
      LumaFrame f;
      f.width = frame->width;
      f.height = frame->height;
      f.y.resize(size_t(f.width) * size_t(f.height));
      sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format),
                                 frame->width, frame->height, AV_PIX_FMT_GRAY8, SWS_POINT, nullptr,
                                 nullptr, nullptr);
      uint8_t* dst[4] = {f.y.data(), nullptr, nullptr, nullptr};
      // A stride equal to width leaves no row padding, which matches at().
      int dstStride[4] = {f.width, 0, 0, 0};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
      frames.push_back(std::move(f));
    }
  };
  // Packets of other streams are dropped, and each sent packet is followed by a drain.
  while (av_read_frame(ic, pkt) >= 0) {
    if (pkt->stream_index == index) {
      avcodec_send_packet(dec, pkt);
      drain();
    }
    av_packet_unref(pkt);
  }
  // The null packet puts the decoder into draining, so the frames it still holds come out in the
  // last drain.
  avcodec_send_packet(dec, nullptr);
  drain();
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&ic);
  return frames;
}

}  // namespace corvell::test
