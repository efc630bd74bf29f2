#include "profiles/profile_picker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profiles/pf_data_adapter.h"
#include "temp_catalogue.h"

namespace corvell {
namespace {

using test::TempCatalogue;
using ::testing::ElementsAre;

// Categories of 8 and 9 profiles (the scroll rule's edge), one without profiles, and a view name
// with blanks and a comma.
class ProfilePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string general = "<general><name>n</name><catalog>";
    general += R"(<category name="eight" icon="3" viewname="Eight profiles">)";
    for (int i = 0; i < 8; ++i) general += Profile("e", i);
    general += R"(</category><category name="nine" icon="x" viewname="Nine, with blanks">)";
    for (int i = 0; i < 9; ++i) general += Profile("n", i);
    general += R"(</category><category name="none" icon="1" viewname="Empty"/>)";
    general += "</catalog></general>";
    files_.Write("general.xml", general);
    adapter_ = std::make_unique<TPfDataAdapter>(files_.AppDir());
    ASSERT_TRUE(adapter_->Loaded());
    listener_ = adapter_->RegisterProfileHandler(
        TProfileSlot::QuickPane, [this](const TProfile* p) { applied_.push_back(p); });
  }

  std::string Profile(const std::string& prefix, int i) {
    const std::string name = prefix + std::to_string(i);
    files_.Write(name + ".xml", "<profile unique_id=\"" + name + "\"><name>" + name +
                                    "</name><full_name>" + name +
                                    "</full_name><desc>d</desc><icon>i</icon><catalog>c</catalog>"
                                    "<ext_name items=\"mp4\">mp4</ext_name></profile>");
    return "<profile href=\"" + name + ".xml\"/>";
  }

  TempCatalogue files_;
  std::unique_ptr<TPfDataAdapter> adapter_;
  std::vector<const TProfile*> applied_;
  TAdapterRegistration listener_;
};

TEST_F(ProfilePickerTest, CategoriesAreSplitAtTheirCommas) {
  TProfilePicker picker(*adapter_);
  picker.LoadCategories();
  ASSERT_EQ(picker.Categories().size(), 3u);
  const TPickerCategory& nine = picker.Categories()[1];
  EXPECT_EQ(nine.Key, "nine");
  EXPECT_EQ(nine.Icon, -1);  // "x" is no number
  EXPECT_EQ(nine.ViewName, "Nine, with blanks");
  EXPECT_EQ(picker.Categories()[0].Icon, 3);
  EXPECT_EQ(picker.Categories()[0].ViewName, "Eight profiles");

  const TPickerCategory bare = SplitCategoryLine("lonely");
  EXPECT_EQ(bare.Key, "lonely");
  EXPECT_EQ(bare.Icon, -1);
  EXPECT_EQ(bare.ViewName, "");
}

TEST_F(ProfilePickerTest, ScrollButtonsWorkFromNineProfilesOn) {
  TProfilePicker picker(*adapter_);
  picker.LoadCategories();

  ASSERT_TRUE(picker.PointCategory(0));
  EXPECT_EQ(picker.Profiles().size(), 8u);
  EXPECT_FALSE(picker.ScrollEnabled());

  ASSERT_TRUE(picker.PointCategory(1));
  EXPECT_EQ(picker.Profiles().size(), 9u);
  EXPECT_TRUE(picker.ScrollEnabled());
  EXPECT_EQ(picker.Profiles()[4]->Name, "n4");

  ASSERT_TRUE(picker.PointCategory(2));
  EXPECT_TRUE(picker.Profiles().empty());
  EXPECT_FALSE(picker.ScrollEnabled());
}

TEST_F(ProfilePickerTest, PointingAgainAtTheSameCategoryKeepsItsList) {
  TProfilePicker picker(*adapter_);
  picker.LoadCategories();
  ASSERT_TRUE(picker.PointCategory(1));
  picker.PointProfile(5);
  EXPECT_FALSE(picker.PointCategory(1));
  EXPECT_EQ(picker.ProfileIndex(), 5);

  // Shown again: the remembered category outlives the showing.
  picker.LoadCategories();
  EXPECT_FALSE(picker.PointCategory(1));
  EXPECT_EQ(picker.CategoryIndex(), 1);
  EXPECT_FALSE(picker.PointCategory(-1));
  EXPECT_FALSE(picker.PointCategory(7));
}

TEST_F(ProfilePickerTest, PointerMovesSelectWithoutApplying) {
  TProfilePicker picker(*adapter_);
  picker.LoadCategories();
  picker.PointCategory(1);
  EXPECT_EQ(picker.ProfileIndex(), -1);
  EXPECT_TRUE(picker.PointProfile(3));
  EXPECT_FALSE(picker.PointProfile(3));  // the same item again
  EXPECT_EQ(picker.ProfileIndex(), 3);
  EXPECT_FALSE(picker.PointProfile(-1));  // between items: the selection stays
  EXPECT_EQ(picker.ProfileIndex(), 3);

  // Another category: its item 3 is selectable by pointing although its text is the same.
  picker.PointCategory(0);
  EXPECT_EQ(picker.ProfileIndex(), -1);
  EXPECT_TRUE(picker.PointProfile(3));

  EXPECT_TRUE(applied_.empty());
  EXPECT_EQ(adapter_->CurrentProfile(), nullptr);
}

TEST_F(ProfilePickerTest, ScrollTicksStopAtBothEnds) {
  TProfilePicker picker(*adapter_);
  picker.LoadCategories();
  picker.PointCategory(1);
  EXPECT_FALSE(picker.StepUp());  // nothing selected
  EXPECT_TRUE(picker.StepDown());
  EXPECT_EQ(picker.ProfileIndex(), 0);
  EXPECT_FALSE(picker.StepUp());

  picker.PointProfile(8);
  EXPECT_FALSE(picker.StepDown());  // the last profile keeps the selection
  EXPECT_EQ(picker.ProfileIndex(), 8);
  EXPECT_TRUE(picker.StepUp());
  EXPECT_EQ(picker.ProfileIndex(), 7);

  picker.PointCategory(2);  // no profiles
  EXPECT_FALSE(picker.StepDown());
  EXPECT_FALSE(picker.StepUp());
}

TEST_F(ProfilePickerTest, ChoosingMakesTheProfileCurrent) {
  TProfilePicker picker(*adapter_);
  picker.LoadCategories();
  picker.PointCategory(0);
  EXPECT_EQ(picker.Choose(8), nullptr);  // no such item
  EXPECT_TRUE(applied_.empty());

  const TProfile* chosen = picker.Choose(2);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->Name, "e2");
  EXPECT_EQ(adapter_->CurrentProfile(), chosen);
  EXPECT_THAT(applied_, ElementsAre(chosen));
}

TEST_F(ProfilePickerTest, TheKeyboardOpensOnTheCurrentProfileAndWalksBothColumns) {
  TProfilePicker picker(*adapter_);
  picker.LoadCategories();
  // Opened for rows whose profile is the ninth one's fourth: there, highlighted.
  const TProfile* n3 = (*adapter_->GetProfiles("nine"))[3].get();
  picker.OpenOn(n3);
  EXPECT_EQ(picker.CategoryIndex(), 1);
  ASSERT_EQ(picker.Profiles().size(), 9u);
  EXPECT_EQ(picker.ProfileIndex(), 3);

  // Without a profile (or with one the catalogue does not hold): the first of the first.
  const TProfile stray;
  for (const TProfile* current : {static_cast<const TProfile*>(nullptr), &stray}) {
    TProfilePicker fresh(*adapter_);
    fresh.LoadCategories();
    fresh.OpenOn(current);
    EXPECT_EQ(fresh.CategoryIndex(), 0);
    EXPECT_EQ(fresh.ProfileIndex(), 0);
    EXPECT_EQ(fresh.Profiles().size(), 8u);
  }

  // Down and Up in the categories: the profile list follows with its first profile highlighted;
  // a category without profiles highlights none, and the ends stop the walk.
  EXPECT_TRUE(picker.StepCategory(+1));
  EXPECT_EQ(picker.CategoryIndex(), 2);
  EXPECT_TRUE(picker.Profiles().empty());
  EXPECT_EQ(picker.ProfileIndex(), -1);
  EXPECT_EQ(picker.Choose(picker.ProfileIndex()), nullptr);
  EXPECT_FALSE(picker.StepCategory(+1));
  EXPECT_TRUE(picker.StepCategory(-1));
  EXPECT_TRUE(picker.StepCategory(-1));
  EXPECT_EQ(picker.CategoryIndex(), 0);
  EXPECT_EQ(picker.ProfileIndex(), 0);
  EXPECT_FALSE(picker.StepCategory(-1));
  // Down in the profiles, then Enter: that profile is applied, and only then.
  EXPECT_TRUE(picker.StepDown());
  EXPECT_TRUE(applied_.empty());
  const TProfile* chosen = picker.Choose(picker.ProfileIndex());
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->UniqueId, "e1");
  EXPECT_THAT(applied_, ElementsAre(chosen));
}

TEST(ShownDescriptionTest, WideTextsAreCutAfter48Characters) {
  // 50 CJK characters, three bytes each.
  std::string cjk;
  for (int i = 0; i < 50; ++i) cjk += "\xE8\xA7\x86";
  bool cut = true;
  EXPECT_EQ(ShownDescription(cjk, 450, &cut), cjk);
  EXPECT_FALSE(cut);
  const std::string shown = ShownDescription(cjk, 451, &cut);
  EXPECT_TRUE(cut);
  EXPECT_EQ(shown, cjk.substr(0, 48 * 3) + "..");
  // A wide text of fewer characters keeps them all.
  EXPECT_EQ(ShownDescription("short", 600), "short..");
}

}  // namespace
}  // namespace corvell
