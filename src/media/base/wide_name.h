// File names handed to the container library.
//
// A name that the process locale's character set cannot represent is handed over as
// "unicode:utf8:" + its UTF-8 form and opened through our own I/O context on a file descriptor,
// so every place that opens a media file goes through OpenInputFile / OpenOutputFile.
#pragma once

#include <string>

struct AVFormatContext;
struct AVInputFormat;
struct AVDictionary;
struct AVIOInterruptCB;

namespace corvell {

constexpr char kWideNamePrefix[] = "unicode:utf8:";
constexpr size_t kMaxLibraryFileName = 2047;

// The present libraries take no registered protocols; the wide-name path is chosen per open.
void RegisterWideNameProtocol();

bool NeedsWideNameProtocol(const std::string& name);
// The name to give the library; "" when the result would exceed kMaxLibraryFileName bytes.
std::string ToLibraryFileName(const std::string& name);
std::string FromLibraryFileName(const std::string& text);

// avformat_open_input through the wide-name path. Returns 0 or a library error code
// (AVERROR(ENAMETOOLONG) for a name that is too long, kNotRegularFileError for a name that
// exists but is no regular file, unless `fmt` is a device format that opens its own files). On
// failure *ctx is null. With `interrupt` the context asks it while blocking in I/O, from the
// open on.
int OpenInputFile(AVFormatContext** ctx, const std::string& fileName, const AVInputFormat* fmt,
                  AVDictionary** options, const AVIOInterruptCB* interrupt = nullptr);
// avformat_close_input, also releasing our own I/O context.
void CloseInputFile(AVFormatContext** ctx);

// Whether `fileName` (a file name, or the library's form of one) names something that exists
// and is no regular file once links are followed. Asks the file system only: never opens it.
bool IsNonRegularFile(const std::string& fileName);

// Opens oc->pb for writing (created or truncated). Returns 0 or a library error code.
int OpenOutputFile(AVFormatContext* oc, const std::string& fileName);
// Flushes and closes oc->pb (ours or the library's).
void CloseOutputFile(AVFormatContext* oc);

}  // namespace corvell
