/*
 * Tests how file names reach the media libraries. A name the current locale cannot represent gets
 * the "unicode:utf8:" prefix, unless it starts with a lower-case library protocol word, and
 * FromLibraryFileName reverses this. The open and close helpers read and write real files through
 * that path. Overlong names and anything that is not a regular file are refused before anything is
 * opened. The fixture switches to the C locale for each test and restores the previous locale
 * afterwards.
 */
#include "media/base/wide_name.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <tuple>

#include "fixtures/fixtures.h"
#include "media/base/base_component.h"
#include "media/base/ff_loader.h"
#include "media/base/ffapi.h"
#include "support/pipes_and_sockets.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// Under the C locale only ASCII is representable, so non-ASCII names take the wide-name path.
class WideNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null argument only queries the locale, and the result is copied because the next setlocale
    // call may overwrite the returned string.
    previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    ASSERT_TRUE(FFLoader().Load(EncoderLibraries)) << FFLoader().LastError();
  }
  void TearDown() override { std::setlocale(LC_ALL, previous.c_str()); }
  std::string previous;
};

TEST_F(WideNameTest, NameConversionRules) {
  const std::vector<std::tuple<std::string, std::string>> cases = {
      {"/tmp/plain.avi", "/tmp/plain.avi"},
      {"c:/video/a.avi", "c:/video/a.avi"},              // "c" is no library protocol word
      {"http://host/视频.mp4", "http://host/视频.mp4"},  // a library protocol: untouched
      {"HTTP:视频", "unicode:utf8:HTTP:视频"},           // upper case is no protocol word
      {"/tmp/视频 ü.mp4", "unicode:utf8:/tmp/视频 ü.mp4"},
      {"pipe:1", "pipe:1"},
  };
  // Each case also checks that the conversion round-trips to the original name.
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(ToLibraryFileName(name), expected) << name;
    EXPECT_EQ(FromLibraryFileName(ToLibraryFileName(name)), name) << name;
  }
  // A plain ASCII name is representable in the C locale, so it needs no prefix even though "HTTP"
  // is no protocol word.
  EXPECT_FALSE(NeedsWideNameProtocol("HTTP:plain"));
  // The bare prefix is an ordinary name, not an empty wide name.
  EXPECT_EQ(FromLibraryFileName("unicode:utf8:"), "unicode:utf8:");
  // The prefix is stripped only when something follows it.
  EXPECT_EQ(FromLibraryFileName("unicode:utf8:x"), "x");
}

TEST_F(WideNameTest, OverlongNamesAreRefused) {
  // At 2105 characters, the name is refused: the conversion yields an empty string, and the open
  // fails with ENAMETOOLONG before setting ctx.
  std::string name = "/tmp/" + std::string(2100, 'a');
  EXPECT_EQ(ToLibraryFileName(name), "");
  AVFormatContext* ctx = nullptr;
  EXPECT_EQ(OpenInputFile(&ctx, name, nullptr, nullptr), AVERROR(ENAMETOOLONG));
  EXPECT_EQ(ctx, nullptr);
}

TEST_F(WideNameTest, MediaFileOpensAndWritesThroughTheWidePath) {
  test::TempDir folder("corvell-wide-name");
  const fs::path& dir = folder.Root();
  std::string name = (dir / "视频 ü.mp4").string();
  fs::copy_file(test::FixturePath(test::kH264Aac), name, fs::copy_options::overwrite_existing);
  // The non-ASCII characters of this name send it through the prefixed path.
  ASSERT_TRUE(NeedsWideNameProtocol(name));

  AVFormatContext* ctx = nullptr;
  ASSERT_EQ(OpenInputFile(&ctx, name, nullptr, nullptr), 0);
  ASSERT_GE(av::avformat_find_stream_info(ctx, nullptr), 0);
  // The fixture clip has two streams, and both are found through the prefixed name.
  EXPECT_EQ(ctx->nb_streams, 2u);
  AVPacket* pkt = av::av_packet_alloc();
  int packets = 0;
  // Every packet is read to the end to show the whole file is readable this way.
  while (av::av_read_frame(ctx, pkt) >= 0) {
    ++packets;
    av::av_packet_unref(pkt);
  }
  av::av_packet_free(&pkt);
  EXPECT_GT(packets, 10);
  // CloseInputFile sets the caller's pointer back to null.
  CloseInputFile(&ctx);
  EXPECT_EQ(ctx, nullptr);

  AVFormatContext* missing = nullptr;
  // A missing file reports ENOENT through the prefixed path as well.
  EXPECT_EQ(OpenInputFile(&missing, (dir / "缺少.mp4").string(), nullptr, nullptr),
            AVERROR(ENOENT));

  // Output side: bytes written through our I/O land in the named file.
  AVFormatContext* oc = nullptr;
  std::string outName = (dir / "输出.bin").string();
  ASSERT_GE(av::avformat_alloc_output_context2(&oc, nullptr, "mp4", nullptr), 0);
  // The context is made without a file, and OpenOutputFile supplies its I/O to the named path.
  ASSERT_EQ(OpenOutputFile(oc, outName), 0);
  const char text[] = "written through the wide path";
  // Raw bytes rather than a valid stream are written, because only their arrival in the file is
  // checked.
  av::avio_write(oc->pb, reinterpret_cast<const unsigned char*>(text), sizeof text - 1);
  CloseOutputFile(oc);
  av::avformat_free_context(oc);
  // The size is read after CloseOutputFile, and the minus one leaves out the array's terminating
  // zero.
  EXPECT_EQ(fs::file_size(outName), sizeof text - 1);
}

TEST_F(WideNameTest, WhatIsNoRegularFileIsRefusedWithoutBeingOpened) {
  test::TempDir dir("corvell-wide-name");
  // Plain names and names that take the wide path (not representable in the C locale).
  for (const std::string& stem : {std::string("plain"), std::string("管道")}) {
    SCOPED_TRACE(stem);
    const std::string fifo = dir.File(stem + ".mp4");
    ASSERT_TRUE(test::MakeFifo(fifo));
    // A bound Unix socket gives a socket file to test.
    const test::BoundSocket socket(dir.File(stem + "-socket.mp4"));
    ASSERT_TRUE(socket.Bound());
    const std::string folder = dir.File(stem + "-folder.mp4");
    fs::create_directory(folder);
    const std::string link = dir.File(stem + "-link.mp4");
    // A link to the pipe must be refused like the pipe itself.
    fs::create_symlink(fifo, link);
    for (const std::string& name : {fifo, "file:" + fifo, link, dir.File(stem + "-socket.mp4"),
                                    folder, std::string("/dev/null")}) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(IsNonRegularFile(name));
      AVFormatContext* ctx = nullptr;
      // Released must stay false, which shows the refusal came before the pipe was opened.
      const test::PipeWatch watch(fifo);
      EXPECT_EQ(OpenInputFile(&ctx, name, nullptr, nullptr), kNotRegularFileError);
      EXPECT_FALSE(watch.Released());
      EXPECT_EQ(ctx, nullptr);
      // Closing a context that was never set is accepted.
      CloseInputFile(&ctx);
    }
  }
  // The refusal has its own code, and ErrorText gives that code a readable message.
  EXPECT_EQ(ErrorText("/x/fifo.mp4", kNotRegularFileError),
            "/x/fifo.mp4: Not a regular file (a named pipe, socket, device or folder)");

  // A regular file behind a link opens as ever; a missing one is no concern of the check.
  const std::string clip = dir.File("clip.mp4");
  fs::copy_file(test::FixturePath(test::kH264Aac), clip);
  fs::create_symlink(clip, dir.File("clip-link.mp4"));
  // The check follows the link, and a link to a regular file passes.
  EXPECT_FALSE(IsNonRegularFile(dir.File("clip-link.mp4")));
  // A missing name is not reported as non-regular, so the open that follows can report ENOENT.
  EXPECT_FALSE(IsNonRegularFile(dir.File("missing.mp4")));
  AVFormatContext* ctx = nullptr;
  EXPECT_EQ(OpenInputFile(&ctx, dir.File("clip-link.mp4"), nullptr, nullptr), 0);
  CloseInputFile(&ctx);
}

}  // namespace
}  // namespace corvell
