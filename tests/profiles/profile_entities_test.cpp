/*
 * Tests the profile entities. A profile's default video or audio choice is found by exact,
 * case-sensitive name among its choices, and the first match wins. An unmatched name, an empty
 * name or an empty profile gives null. A general catalogue keeps its categories in insertion order
 * under keys that may repeat, and lookup returns the first category stored under a key.
 */
#include "profiles/profile_entities.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvell {
namespace {

// Sets only the name and the codec; the codec text serves as a tag that tells which of several
// same-named choices a lookup returned.
std::unique_ptr<TVideoCodc> VideoChoice(const char* name, const char* codec) {
  auto choice = std::make_unique<TVideoCodc>();
  choice->Name = name;
  choice->Codec = codec;
  return choice;
}

std::unique_ptr<TAudioCodc> AudioChoice(const char* name, const char* codec) {
  auto choice = std::make_unique<TAudioCodc>();
  choice->Name = name;
  choice->Codec = codec;
  return choice;
}

TEST(ProfileTest, DefaultChoiceIsTheFirstExactNameMatch) {
  TProfile profile;
  profile.VideoCodecs.push_back(VideoChoice("h264", "first-lowercase"));
  // Both "H264" choices match, but "h264" does not; expecting "first-exact" shows that matching is
  // case-sensitive and stops at the first match.
  profile.VideoCodecs.push_back(VideoChoice("H264", "first-exact"));
  profile.VideoCodecs.push_back(VideoChoice("H264", "second-exact"));
  profile.AudioCodecs.push_back(AudioChoice("AAC", "aac"));
  profile.DefaultVCodec = "H264";
  profile.DefaultACodec = "AAC";

  ASSERT_NE(profile.DefaultVideoCodec(), nullptr);
  EXPECT_EQ(profile.DefaultVideoCodec()->Codec, "first-exact");
  ASSERT_NE(profile.DefaultAudioCodec(), nullptr);
  EXPECT_EQ(profile.DefaultAudioCodec()->Codec, "aac");

  // "h265" matches no choice, and the empty name matches no choice either, so both lookups give
  // null instead of falling back to some choice.
  profile.DefaultVCodec = "h265";
  profile.DefaultACodec = "";
  EXPECT_EQ(profile.DefaultVideoCodec(), nullptr);
  EXPECT_EQ(profile.DefaultAudioCodec(), nullptr);
}

TEST(ProfileTest, WithoutChoicesThereIsNoDefault) {
  TProfile profile;
  EXPECT_EQ(profile.DefaultVideoCodec(), nullptr);
  EXPECT_EQ(profile.DefaultAudioCodec(), nullptr);
  // A fresh profile also carries no metadata object.
  EXPECT_EQ(profile.Metadata, nullptr);
}

TEST(GeneralTest, DuplicateKeysStayInOrderAndLookupFindsTheFirst) {
  TGeneral general;
  EXPECT_EQ(general.Name, "general");
  for (const char* view : {"first", "other", "second"}) {
    auto category = std::make_unique<TProfileAdp>();
    category->ViewName = view;
    // Keys come out as x, y, x, so the key "x" is held twice, at indexes 0 and 2.
    general.AddCategory(view == std::string("other") ? "y" : "x", std::move(category));
  }
  ASSERT_EQ(general.Categories().size(), 3u);
  EXPECT_EQ(general.Categories()[0].Key, "x");
  EXPECT_EQ(general.Categories()[2].Key, "x");
  EXPECT_EQ(general.Categories()[2].Category->ViewName, "second");
  ASSERT_NE(general.FindCategory("x"), nullptr);
  EXPECT_EQ(general.FindCategory("x")->ViewName, "first");
  EXPECT_EQ(general.FindCategory("y")->ViewName, "other");
  // Key lookup is case-sensitive: "X" finds nothing, although "x" is held twice.
  EXPECT_EQ(general.FindCategory("X"), nullptr);
}

}  // namespace
}  // namespace corvell
