/*
 * Tests the loader that opens the media and SDL shared libraries by set and binds their exports
 * into the av and sdl pointer slots. FFLoader() is one shared instance whose bound slots outlive a
 * test, so every test starts and ends with all libraries unloaded and the search folder reset. The
 * cases cover library file names, falling back to the system libraries, loading one set on top of
 * another, unloading a whole set when one file or export fails, and the bind helpers' error
 * messages.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "media/base/ff_loader.h"
#include "media/base/ffapi.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps libraries bound by an earlier test, or left bound by a failure, out of this one.
    FFLoader().Unload(AllLibraries);
    FFLoader().SetLibraryPath("");
  }
  void TearDown() override {
    FFLoader().Unload(AllLibraries);
    FFLoader().SetLibraryPath("");
  }
};

TEST_F(LoaderTest, FileNamesFollowThePlatformNaming) {
  EXPECT_EQ(TFFLoader::LibraryFileName(TLibrary::libAVCodec), "libavcodec.so.59");
  EXPECT_EQ(TFFLoader::LibraryFileName(TLibrary::libAVFilter), "libavfilter.so.8");
  EXPECT_EQ(TFFLoader::LibraryFileName(TLibrary::libSwResample), "libswresample.so.4");
  EXPECT_EQ(TFFLoader::LibraryFileName(TLibrary::libCRT), "libc.so.6");
  EXPECT_EQ(TFFLoader::LibraryFileName(TLibrary::libSDL), "libSDL2-2.0.so.0");
}

TEST_F(LoaderTest, EncoderSetLoadsFromTheSystemAndBindsEverySlot) {
  // A folder without the files: the normal search order finds the system's libraries.
  FFLoader().SetLibraryPath(fs::temp_directory_path().string());
  ASSERT_TRUE(FFLoader().Load(EncoderLibraries)) << FFLoader().LastError();
  EXPECT_TRUE(FFLoader().Loaded(EncoderLibraries));
  // Loading the encoder set leaves the player set unloaded.
  EXPECT_FALSE(FFLoader().Loaded(PlayerLibraries));  // SDL not asked for
  ASSERT_NE(av::avcodec_find_encoder_by_name, nullptr);
  EXPECT_NE(av::avcodec_find_encoder_by_name("libx264"), nullptr);
  EXPECT_NE(av::swr_alloc, nullptr);
  // A slot whose library is not loaded stays null.
  EXPECT_EQ(sdl::SDL_Init, nullptr);
  EXPECT_NE(FFLoader().LoadedFrom(TLibrary::libAVCodec).find("libavcodec.so.59"),
            std::string::npos);

  // The player set on top binds SDL only; the rest stays as it was.
  auto* codecSlot = av::avcodec_open2;
  ASSERT_TRUE(FFLoader().Load(PlayerLibraries)) << FFLoader().LastError();
  EXPECT_EQ(av::avcodec_open2, codecSlot);
  EXPECT_NE(sdl::SDL_Init, nullptr);

  FFLoader().Unload(EncoderLibraries);
  // Unloading a set nulls its slots and leaves the other sets bound.
  EXPECT_EQ(av::avcodec_open2, nullptr);
  EXPECT_FALSE(FFLoader().Loaded(LibrarySet(TLibrary::libAVCodec)));
  EXPECT_TRUE(FFLoader().Loaded(LibrarySet(TLibrary::libSDL)));
}

TEST_F(LoaderTest, DeviceLibraryIsLoadedOnlyWhenAskedFor) {
  const TLibraries withDevice = EncoderLibraries | LibrarySet(TLibrary::libAVDevice);
  ASSERT_TRUE(FFLoader().Load(EncoderLibraries));
  // The encoder set alone does not include the device library.
  EXPECT_FALSE(FFLoader().Loaded(withDevice));
  ASSERT_TRUE(FFLoader().Load(LibrarySet(TLibrary::libAVDevice))) << FFLoader().LastError();
  EXPECT_TRUE(FFLoader().Loaded(withDevice));
}

TEST_F(LoaderTest, NotALibraryInTheFolderUnloadsTheWholeSet) {
  test::TempDir temp("corvell-libav-not-a-library");
  const fs::path& folder = temp.Root();
  temp.Touch("libavformat.so.59", "this is not a shared library\n");
  // Bound before this call, and still unloaded with the failing set.
  ASSERT_TRUE(FFLoader().Load(LibrarySet(TLibrary::libAVUtil)));

  FFLoader().SetLibraryPath(folder.string());
  // The folder holds a file that is not a shared library, so the load fails on it and every
  // library of the set is unloaded, libAVUtil included, though it was bound beforehand.
  EXPECT_FALSE(FFLoader().Load(EncoderLibraries));
  std::string expected = "Load library " + (folder / "libavformat.so.59").string() + " error: ";
  // rfind at position 0 checks that LastError starts with expected, whatever error text the system
  // adds after it.
  EXPECT_EQ(FFLoader().LastError().rfind(expected, 0), 0u) << FFLoader().LastError();
  for (int i = 0; i < kLibraryCount; ++i) {
    if (EncoderLibraries & LibrarySet(TLibrary(i))) {
      EXPECT_FALSE(FFLoader().Loaded(LibrarySet(TLibrary(i))))
          << TFFLoader::LibraryFileName(TLibrary(i));
    }
  }
  EXPECT_EQ(av::av_malloc, nullptr);
}

TEST_F(LoaderTest, LibraryWithoutTheExportGivesLoadFunctionError) {
  // This folder holds libraries that lack the exports the loader asks for.
  FFLoader().SetLibraryPath(CORVELL_FAKE_LIBAV_DIR);
  EXPECT_FALSE(FFLoader().Load(EncoderLibraries));
  std::string file = TFFLoader::LibraryFileName(TLibrary::libSwScale);
  std::string expected = "Load function swscale_version@" + file + " error: ";
  // The failure reported is swscale_version in libswscale, and that library stays unloaded with
  // its slots null.
  EXPECT_EQ(FFLoader().LastError().rfind(expected, 0), 0u) << FFLoader().LastError();
  EXPECT_FALSE(FFLoader().Loaded(LibrarySet(TLibrary::libSwScale)));
  EXPECT_EQ(av::sws_scale, nullptr);
}

TEST(BindHelpers, MissingVariableAndOptionalNames) {
  void* self = nullptr;
  void* slot = reinterpret_cast<void*>(1);
  // With the flag false a missing name throws BindError, whose message starts with the kind, then
  // name@library, then error.
  EXPECT_THROW(BindVariable("self", self, "corvell_no_such_variable", false, &slot), BindError);
  try {
    BindVariable("self", self, "corvell_no_such_variable", false, &slot);
  } catch (const BindError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Load variable corvell_no_such_variable@self error: ", 0),
              0u);
  }
  // With the flag true a missing function throws nothing, and the slot, set to 1 beforehand,
  // becomes null.
  EXPECT_NO_THROW(BindFunction("self", self, "corvell_no_such_function", true, &slot));
  EXPECT_EQ(slot, nullptr);
}

}  // namespace
}  // namespace corvell
