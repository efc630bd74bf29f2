#include "media/base/wide_name.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "media/base/base_component.h"
#include "media/base/concat.h"
#include "media/base/ffapi.h"

namespace corvell {
namespace {

constexpr size_t kPrefixLength = sizeof(kWideNamePrefix) - 1;
constexpr int kIOBufferSize = 32768;

// Names whose part before the first colon addresses one of the library's own protocols.
constexpr char kLibraryProtocols[] = ":unicode:stream:gopher:http:pipe:rtp:tcp:udp:";

// Converts between character sets; false when some character has no equivalent.
bool Convert(const char* to, const char* from, const std::string& in, std::string& out) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == iconv_t(-1)) return false;
  std::string buffer(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = buffer.data();
  size_t dstLeft = buffer.size();
  size_t r = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  ::iconv_close(cd);
  if (r == size_t(-1) || r > 0) return false;  // r > 0: characters replaced, not represented
  out.assign(buffer.data(), buffer.size() - dstLeft);
  return true;
}

bool StartsWithPrefix(const std::string& text) {
  return text.size() > kPrefixLength && text.compare(0, kPrefixLength, kWideNamePrefix) == 0;
}

struct WideFile {
  int fd = -1;
};

int WideRead(void* opaque, uint8_t* buf, int size) {
  ssize_t n = ::read(static_cast<WideFile*>(opaque)->fd, buf, size_t(size));
  if (n < 0) return -1;
  return n == 0 ? AVERROR_EOF : int(n);
}

// The 5.1 headers declare the write callback with a non-const buffer.
int WideWrite(void* opaque, uint8_t* buf, int size) {
  ssize_t n = ::write(static_cast<WideFile*>(opaque)->fd, buf, size_t(size));
  return n < 0 ? -1 : int(n);
}

int64_t WideSeek(void* opaque, int64_t pos, int whence) {
  int fd = static_cast<WideFile*>(opaque)->fd;
  if (whence & AVSEEK_SIZE) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
  }
  off_t r = ::lseek(fd, off_t(pos), whence & ~AVSEEK_FORCE);
  return r < 0 ? -1 : int64_t(r);
}

// Opens `libName` (with its prefix) as flags 0 read, 1 write, 2 read and write.
AVIOContext* OpenWideIO(const std::string& libName, int flags, int& error) {
  std::string path = FromLibraryFileName(libName);
  int oflags = flags == 0   ? O_RDONLY
               : flags == 1 ? (O_WRONLY | O_CREAT | O_TRUNC)
                            : (O_RDWR | O_CREAT | O_TRUNC);
  int fd = ::open(path.c_str(), oflags | O_CLOEXEC, 0644);
  if (fd < 0) {
    // The reason as the system gives it: a missing file is not the same as no descriptor left.
    error = AVERROR(errno);
    return nullptr;
  }
  auto file = std::make_unique<WideFile>();
  file->fd = fd;
  auto* buffer = static_cast<unsigned char*>(av::av_malloc(kIOBufferSize));
  AVIOContext* pb = buffer ? av::avio_alloc_context(buffer, kIOBufferSize, flags != 0 ? 1 : 0,
                                                    file.get(), WideRead, WideWrite, WideSeek)
                           : nullptr;
  if (!pb) {
    av::av_free(buffer);
    ::close(fd);
    error = AVERROR(ENOMEM);
    return nullptr;
  }
  file.release();  // owned by the I/O context from here on, freed in CloseWideIO
  return pb;
}

bool IsWideIO(const AVIOContext* pb) {
  return pb && pb->read_packet == WideRead;
}

void CloseWideIO(AVIOContext** pb) {
  if (!*pb) return;
  av::avio_flush(*pb);
  std::unique_ptr<WideFile> file(static_cast<WideFile*>((*pb)->opaque));
  av::av_freep(&(*pb)->buffer);
  av::avio_context_free(pb);
  if (file->fd >= 0) ::close(file->fd);
}

}  // namespace

void RegisterWideNameProtocol() {
  // Nothing to do: the present libraries no longer take protocols from programs, so the
  // wide-name path is set up per file by OpenInputFile and OpenOutputFile.
}

bool NeedsWideNameProtocol(const std::string& name) {
  size_t colon = name.find(':');
  if (colon != std::string::npos) {
    const std::string framed = Concat({":", std::string_view(name).substr(0, colon), ":"});
    if (std::strstr(kLibraryProtocols, framed.c_str())) return false;
  }
  const char* codeset = ::nl_langinfo(CODESET);
  std::string local, back;
  if (!Convert(codeset, "UTF-8", name, local) || !Convert("UTF-8", codeset, local, back))
    return true;
  return back != name;
}

std::string ToLibraryFileName(const std::string& name) {
  // File names are bytes on this system and ours are UTF-8 already, so a name the locale can
  // represent is handed over as it is.
  std::string result = NeedsWideNameProtocol(name) ? kWideNamePrefix + name : name;
  if (result.size() > kMaxLibraryFileName) return {};
  return result;
}

std::string FromLibraryFileName(const std::string& text) {
  if (StartsWithPrefix(text)) return text.substr(kPrefixLength);
  return text;
}

bool IsNonRegularFile(const std::string& fileName) {
  std::string path = FromLibraryFileName(fileName);
  // The library's own name for a plain file.
  if (path.compare(0, 5, "file:") == 0) path.erase(0, 5);
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

int OpenInputFile(AVFormatContext** ctx, const std::string& fileName, const AVInputFormat* fmt,
                  AVDictionary** options, const AVIOInterruptCB* interrupt) {
  *ctx = nullptr;
  std::string libName = ToLibraryFileName(fileName);
  if (libName.empty()) return fileName.empty() ? AVERROR(ENOENT) : AVERROR(ENAMETOOLONG);
  // Opening a named pipe waits until something writes into it, which may be never, and no
  // interrupt reaches a thread waiting in open; a socket or device with a media name is no media
  // file either. A device format (a camera, a screen grab) opens its device itself.
  const bool deviceFormat = fmt && (fmt->flags & AVFMT_NOFILE);
  if (!deviceFormat && IsNonRegularFile(fileName)) return kNotRegularFileError;
  const bool wide = StartsWithPrefix(libName);
  if (!wide && !interrupt) return av::avformat_open_input(ctx, libName.c_str(), fmt, options);

  int error = 0;
  AVIOContext* pb = nullptr;
  if (wide) {
    pb = OpenWideIO(libName, 0, error);
    if (!pb) return error;
  }
  AVFormatContext* ic = av::avformat_alloc_context();
  if (!ic) {
    CloseWideIO(&pb);
    return AVERROR(ENOMEM);
  }
  if (interrupt) ic->interrupt_callback = *interrupt;
  if (pb) {
    ic->pb = pb;
    ic->flags |= AVFMT_FLAG_CUSTOM_IO;
  }
  int ret = av::avformat_open_input(&ic, libName.c_str(), fmt, options);
  if (ret < 0) {
    CloseWideIO(&pb);  // the library freed the format context but not our I/O
    return ret;
  }
  *ctx = ic;
  return 0;
}

void CloseInputFile(AVFormatContext** ctx) {
  if (!*ctx) return;
  AVIOContext* pb = IsWideIO((*ctx)->pb) ? (*ctx)->pb : nullptr;
  av::avformat_close_input(ctx);
  CloseWideIO(&pb);
}

int OpenOutputFile(AVFormatContext* oc, const std::string& fileName) {
  std::string libName = ToLibraryFileName(fileName);
  if (libName.empty()) return fileName.empty() ? AVERROR(ENOENT) : AVERROR(ENAMETOOLONG);
  if (!StartsWithPrefix(libName)) return av::avio_open(&oc->pb, libName.c_str(), AVIO_FLAG_WRITE);
  int error = 0;
  oc->pb = OpenWideIO(libName, 1, error);
  if (!oc->pb) return error;
  oc->flags |= AVFMT_FLAG_CUSTOM_IO;
  return 0;
}

void CloseOutputFile(AVFormatContext* oc) {
  if (!oc || !oc->pb) return;
  if (IsWideIO(oc->pb))
    CloseWideIO(&oc->pb);
  else
    av::avio_closep(&oc->pb);
}

}  // namespace corvell
