/*
 * Exercises TPfDataAdapter, the object through which callers reach a loaded catalogue and the
 * current selection. It turns categories into "name,icon,viewname" lines and finds profiles by
 * category name. It stores the current profile and current item and notifies handlers held in
 * numbered slots. It forwards log text to a replaceable sink and reports its folders and the
 * program-wide instance. Handlers are bound through TAdapterRegistration objects that free their
 * slot when reset or destroyed. The tests pin down the ordering of stores and calls, nested
 * updates, and registrations that outlive the adapter.
 */
#include "profiles/pf_data_adapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "profiles/temp_catalogue.h"

namespace corvell {

// The job entry type is only ever handled by pointer here; a tag object stands in for it.
class TMediaInfo {
 public:
  explicit TMediaInfo(std::string name) : Name(std::move(name)) {}
  std::string Name;
};

namespace {

using test::TempCatalogue;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Prefixes each call with "append:" or "set:" so a test can check both the order and the kind of
// sink calls.
class RecordingSink : public TLogSink {
 public:
  void AppendLine(const std::string& text) override { calls.push_back("append:" + text); }
  void SetText(const std::string& text) override { calls.push_back("set:" + text); }
  std::vector<std::string> calls;
};

// Writes a catalogue with two categories named "x", where only the first references p.xml. The
// viewname "B b" keeps its space so the line format can be checked verbatim.
void WriteTwoCategories(const TempCatalogue& files) {
  files.Write("general.xml", R"(<general><name>n</name><catalog>
    <category name="x" icon="0" viewname="A"><p href="p.xml"/></category>
    <category name="y" icon="1" viewname="B b"/>
    <category name="x" icon="2" viewname="C"/>
  </catalog></general>)");
  files.Write("p.xml",
              "<profile unique_id=\"u\"><name>P</name><full_name>F</full_name><desc>D</desc>"
              "<icon>I</icon><catalog>x</catalog><ext_name items=\"mp4\">mp4</ext_name>"
              "</profile>");
}

TEST(PfDataAdapterTest, CategoryLinesAreBuiltOnceInCatalogueOrder) {
  TempCatalogue files;
  WriteTwoCategories(files);
  TPfDataAdapter adapter(files.AppDir());
  ASSERT_TRUE(adapter.Loaded());

  const std::vector<std::string>& lines = adapter.GetCategoryLines();
  // Each line is name, icon and viewname joined by commas, in the order of the catalogue file,
  // duplicates included.
  EXPECT_THAT(lines, ElementsAre("x,0,A", "y,1,B b", "x,2,C"));
  // The same reference comes back on a second call, so the lines are built once and kept by the
  // adapter.
  EXPECT_EQ(&adapter.GetCategoryLines(), &lines);

  // GetProfiles finds the first category of a name, and none for unknown names.
  const auto* profiles = adapter.GetProfiles("x");
  ASSERT_NE(profiles, nullptr);
  ASSERT_EQ(profiles->size(), 1u);
  EXPECT_EQ((*profiles)[0]->Name, "P");
  ASSERT_NE(adapter.GetProfiles("y"), nullptr);
  EXPECT_THAT(*adapter.GetProfiles("y"), IsEmpty());
  // The lookup is case-sensitive, and an empty name matches no category.
  EXPECT_EQ(adapter.GetProfiles("X"), nullptr);
  EXPECT_EQ(adapter.GetProfiles(""), nullptr);
}

TEST(PfDataAdapterTest, ProfileHandlersRunInSlotOrderAfterTheValueIsStored) {
  TempCatalogue files;
  WriteTwoCategories(files);
  TPfDataAdapter adapter(files.AppDir());
  const TProfile* profile = adapter.GetProfiles("x")->at(0).get();

  std::vector<std::string> calls;
  std::vector<TAdapterRegistration> registrations;
  // Slots are registered out of order on purpose, so the calls can only come out sorted if the
  // adapter orders them by slot.
  for (int slot : {5, 0, 3, 1, 4}) {
    registrations.push_back(
        adapter.RegisterProfileHandler(TProfileSlot(slot), [&, slot](const TProfile* p) {
          calls.push_back(std::to_string(slot) + ":" + (p ? p->Name : "none") +
                          (adapter.CurrentProfile() == p ? "" : " (not stored)"));
        }));
    ASSERT_TRUE(registrations.back());
  }
  // Index 3 holds slot 1, because the registrations were pushed in the order 5, 0, 3, 1, 4.
  registrations[3].Reset();  // slot 1 is free again
  registrations.pop_back();  // slot 4 too, when its registration goes
  // Slot 5 was accepted while 6 and -1 are refused, and a refused registration tests false.
  EXPECT_FALSE(adapter.RegisterProfileHandler(TProfileSlot(6), [](const TProfile*) {}));
  EXPECT_FALSE(adapter.RegisterProfileHandler(TProfileSlot(-1), [](const TProfile*) {}));

  adapter.SetCurrentProfile(profile);
  EXPECT_EQ(adapter.CurrentProfile(), profile);
  // Only slots 0, 3 and 5 remain, and they run in ascending order whatever the order of
  // registration.
  EXPECT_THAT(calls, ElementsAre("0:P", "3:P", "5:P"));
}

TEST(PfDataAdapterTest, ARegistrationFreesOnlyItsOwnSlotAndMayOutliveTheAdapter) {
  TempCatalogue files;
  std::vector<std::string> calls;
  TAdapterRegistration outlives;
  {
    TPfDataAdapter adapter(files.AppDir());
    // Both handlers use the same ControlPanel slot, so the second registration replaces the first
    // handler.
    TAdapterRegistration first = adapter.RegisterItemHandler(
        TItemSlot::ControlPanel, [&](TMediaInfo*) { calls.push_back("first"); });
    // Another handler takes the slot: the first registration going leaves it registered.
    TAdapterRegistration second = adapter.RegisterItemHandler(
        TItemSlot::ControlPanel, [&](TMediaInfo*) { calls.push_back("second"); });
    // The first registration no longer owns the slot, so resetting it must leave the second
    // handler in place.
    first.Reset();
    adapter.SetCurrentItem(nullptr);
    EXPECT_THAT(calls, ElementsAre("second"));

    // A registration moved on is one registration: the moved-from one frees nothing.
    outlives = std::move(second);
    // The moved-from registration holds nothing, so resetting it must leave the handler that
    // `outlives` now owns.
    second.Reset();
    adapter.SetCurrentItem(nullptr);
    EXPECT_THAT(calls, ElementsAre("second", "second"));
  }
  // The adapter went first: the registration is left with nothing to free.
  outlives.Reset();
  EXPECT_FALSE(outlives);
}

TEST(PfDataAdapterTest, ItemHandlersNestAndReachEveryoneWithNone) {
  TempCatalogue files;
  TPfDataAdapter adapter(files.AppDir());
  TMediaInfo first("first");
  TMediaInfo second("second");

  std::vector<std::string> calls;
  auto record = [&](int slot, TMediaInfo* item) {
    calls.push_back(std::to_string(slot) + ":" + (item ? item->Name : "none"));
  };
  // Slot 0 switches to the second entry while the first is being announced, and replaces
  // itself while it runs.
  TAdapterRegistration replacement;
  // The MainWindow handler registers a replacement in its own slot and then sets a new item, all
  // from inside an announcement. That makes a nested SetCurrentItem run while the outer one is
  // still walking the slots.
  const TAdapterRegistration zero =
      adapter.RegisterItemHandler(TItemSlot::MainWindow, [&](TMediaInfo* item) {
        record(0, item);
        if (item == &first) {
          replacement = adapter.RegisterItemHandler(TItemSlot::MainWindow,
                                                    [&](TMediaInfo* i) { record(10, i); });
          adapter.SetCurrentItem(&second);
        }
      });
  const TAdapterRegistration two = adapter.RegisterItemHandler(
      TItemSlot::ControlPanel, [&](TMediaInfo* item) { record(2, item); });

  adapter.SetCurrentItem(&first);
  // Trace: the outer call runs slot 0 with first, and that handler starts the nested call. The
  // nested call finds the replacement in slot 0 ("10:second") and then slot 2 ("2:second"). The
  // outer call then resumes at slot 2, still passing first ("2:first").
  EXPECT_THAT(calls, ElementsAre("0:first", "10:second", "2:second", "2:first"));
  // The nested call stored its item last, so it is the one that stays current.
  EXPECT_EQ(adapter.CurrentItem(), &second);

  calls.clear();
  adapter.SetCurrentItem(nullptr);
  // A null item still reaches every registered handler; it is announced as "none" rather than
  // skipped.
  EXPECT_THAT(calls, ElementsAre("10:none", "2:none"));
  EXPECT_EQ(adapter.CurrentItem(), nullptr);
}

TEST(PfDataAdapterTest, LogGoesToTheInstalledSinkOrNowhere) {
  TempCatalogue files;
  // The category lacks a viewname, which produces exactly one load problem.
  files.Write("general.xml",
              "<general><name>n</name><catalog>"
              "<category name=\"c\" icon=\"0\"/></catalog></general>");
  RecordingSink construction_sink;
  TPfDataAdapter adapter(files.AppDir(), &construction_sink);

  // Problems of the load reach the sink given at construction and stay available.
  ASSERT_EQ(adapter.LoadMessages().size(), 1u);
  EXPECT_THAT(adapter.LoadMessages()[0], HasSubstr("\"viewname\""));
  // The load problem is both sent to the construction sink as an append and kept in LoadMessages.
  EXPECT_THAT(construction_sink.calls, ElementsAre("append:" + adapter.LoadMessages()[0]));

  adapter.SetLogSink(nullptr);
  adapter.Log("discarded");
  // With no sink installed, log calls are simply dropped.
  adapter.SetLogText("discarded too");

  RecordingSink sink;
  adapter.SetLogSink(&sink);
  adapter.Log("");
  adapter.Log("***失败");
  adapter.SetLogText("whole text");
  // Empty lines and non-ASCII text are passed through unchanged, and SetLogText maps to SetText
  // rather than an append.
  EXPECT_THAT(sink.calls, ElementsAre("append:", "append:***失败", "set:whole text"));
  // Installing a new sink detaches the one given at construction.
  EXPECT_EQ(construction_sink.calls.size(), 1u);
}

TEST(PfDataAdapterTest, FoldersAndInstance) {
  TempCatalogue files;
  {
    TPfDataAdapter adapter(files.AppDir());
    EXPECT_FALSE(adapter.Loaded());  // no catalogue in this folder
    // OutputDir starts empty and only changes through SetOutputDir.
    EXPECT_EQ(adapter.OutputDir(), "") << "the front end chooses the output folder";
    EXPECT_EQ(adapter.AppDir(), files.AppDir());
    EXPECT_EQ(adapter.LibFolder(), "LibAV");
    adapter.SetOutputDir("/tmp/out");
    EXPECT_EQ(adapter.OutputDir(), "/tmp/out");

    // The first adapter alive is the program's instance.
    EXPECT_EQ(TPfDataAdapter::Instance(), &adapter);
    // A second adapter alive at the same time does not take over Instance.
    TPfDataAdapter second(files.AppDir());
    EXPECT_EQ(TPfDataAdapter::Instance(), &adapter);
  }
  // Once both adapters are destroyed, Instance reports none.
  EXPECT_EQ(TPfDataAdapter::Instance(), nullptr);
}

}  // namespace
}  // namespace corvell
