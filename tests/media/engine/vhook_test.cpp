/*
 * Tests the "vhook" option. Each value loads a shared hook module, passes it the words that follow
 * as arguments, and adds it to the chain in task.frameHooks. The chain is checked by running a
 * one-row gray picture through it, then by counting the releases CloseAll causes. A failing value
 * throws and logs a message naming the module.
 */
#include "media/engine/vhook.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "media/engine/option_fixture.h"

namespace corvell {
namespace {

using test::OptionTest;

std::string Hook(const char* variant) {
  return std::string(CORVELL_HOOK_DIR) + "/libcorvell_test_hook_" + variant + ".so";
}

int ReleaseCount() {
  // RTLD_NOLOAD returns a handle only if the "full" module is already loaded, so -1 means no hook
  // was ever opened. The dlclose drops just the reference this dlopen added.
  void* h = dlopen(Hook("full").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return -1;
  int count = *static_cast<int*>(dlsym(h, "hook_release_count"));
  dlclose(h);
  return count;
}

uint8_t RunHooks(const TCustomFFmpeg& task, uint8_t first) {
  uint8_t plane[4] = {first, 0, 0, 0};
  // A 4 x 1 gray picture with a single plane of stride 4; its first byte carries what the hooks
  // add.
  THookPicture picture{{plane, nullptr, nullptr, nullptr}, {4, 0, 0, 0}};
  task.frameHooks->Process(&picture, AV_PIX_FMT_GRAY8, 4, 1, 0);
  return plane[0];
}

TEST_F(OptionTest, VideoHookModulesAreConfiguredAndChained) {
  task.SetOption("vhook", Hook("full") + "|a b|c");  // "|" separates: 3 words
  task.SetOption("vhook", Hook("full") + " x");      // spaces separate: 2 words
  task.SetOption("vhook", Hook("noconfigure"));      // no arguments, no Configure needed
  ASSERT_NE(task.frameHooks, nullptr);
  EXPECT_EQ(task.frameHooks->Count(), 3u);
  EXPECT_EQ(RunHooks(task, 10), 10 + 2 + 2 + 1);  // both "full" contexts hold the last count
  int released = ReleaseCount();
  task.CloseAll();
  // Only the two "full" contexts feed this counter; the "noconfigure" module has its own.
  EXPECT_EQ(ReleaseCount(), released + 2);
  EXPECT_EQ(task.frameHooks, nullptr);
}

TEST_F(OptionTest, VideoHookFailuresNameTheModule) {
  struct Case {
    std::string args;
    std::string logged;
  } cases[] = {
      {Hook("noprocess"), "Failed to find Process entrypoint in " + Hook("noprocess")},
      {Hook("noconfigure") + " arg",
       "Failed to find Configure entrypoint in " + Hook("noconfigure")},
      {Hook("full") + "|fail", "Failed to Configure " + Hook("full")},
      {"/nonexistent/hook.so", "cannot open shared object file"},
      {"  ", ""},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so Contains sees only that case's messages. The blank case has
    // nothing specific logged to check.
    log.Clear();
    EXPECT_EQ(Failure<FFmpegException>("vhook", c.args),
              "Failed to add video hook function: " + c.args);
    if (!c.logged.empty()) {
      EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
    }
  }
}

}  // namespace
}  // namespace corvell
