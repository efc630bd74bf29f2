// The media libraries' entry points, bound at run time.
//
// Product code includes the FFmpeg and SDL headers for their types and constants, but never links
// the libraries: every function it calls is a slot in namespace `av` (FFmpeg), `sdl` (SDL) or `crt`
// (the C runtime) that the loader fills by name. A call reads like the library's own:
//   av::avcodec_open2(ctx, codec, &opts);
// A slot is null until its library is bound. To call another function, add one line to the
// library's list in bindings/*.names.
#pragma once

extern "C" {
#include <SDL2/SDL.h>
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/avstring.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Some listed names are marked deprecated in the headers; taking their type is harmless.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#define CORVELL_BIND(name) inline decltype(&::name) name = nullptr;
namespace av {
#include "media/base/bindings/avcodec.names"
#include "media/base/bindings/avdevice.names"
#include "media/base/bindings/avfilter.names"
#include "media/base/bindings/avformat.names"
#include "media/base/bindings/avutil.names"
#include "media/base/bindings/swresample.names"
#include "media/base/bindings/swscale.names"
}  // namespace av
namespace crt {
#include "media/base/bindings/crt.names"
}  // namespace crt
namespace sdl {
#include "media/base/bindings/sdl.names"
}  // namespace sdl
#undef CORVELL_BIND

#pragma GCC diagnostic pop
