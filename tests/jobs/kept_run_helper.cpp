// A conversion run that is killed in its middle: the list keeps itself in the saved list as the
// desktop program's does, converts SOURCE with PROFILE into OUTPUT_DIR (LISTED is only listed,
// with the same profile), and once the first progress arrives pauses the run and prints
// "converting PARTIAL_FILE". Then it waits to be killed.
//
//   kept_run_helper APP_DIR LIST_FILE OUTPUT_DIR PROFILE SOURCE LISTED
#include <chrono>
#include <cstdio>
#include <string>

#include "jobs/conversion_list.h"
#include "jobs/list_keeper.h"
#include "jobs/task_encoder.h"
#include "media/base/main_thread.h"
#include "profiles/pf_data_adapter.h"

int main(int argc, char** argv) {
  using namespace corvell;
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s APP_DIR LIST_FILE OUTPUT_DIR PROFILE SOURCE LISTED\n", argv[0]);
    return 2;
  }
  TPfDataAdapter adapter(argv[1]);
  adapter.SetOutputDir(argv[3]);
  const TProfile* profile = adapter.FindProfile(argv[4]);
  if (!profile) {
    std::fprintf(stderr, "no profile %s\n", argv[4]);
    return 2;
  }
  TConversionList list(adapter, MakeEngineEncoder());
  TListKeeper keeper(list, adapter, argv[2]);
  // Added one at a time, so that the rows keep this order.
  list.AddFiles({argv[5]});
  list.AddFiles({argv[6]});
  list.SelectAll();
  list.ApplyProfile(profile);
  list.ClearSelection();
  TListItem* converted = list.Rows().front().get();
  list.RowClicked(converted->Key(), 0, &converted->Info());

  bool told = false;
  list.OnRowProgress = [&](TListItem& row, const TTaskProgress&) {
    if (told) return;
    told = true;
    list.PauseResume(rsPaused);
    std::printf("converting %s\n", row.PartialOutput().c_str());
    std::fflush(stdout);
  };
  list.OnRunEnded = [] {
    std::fprintf(stderr, "the run ended before it was killed\n");
    std::fflush(stderr);
  };
  list.ConvertSelected();
  if (!list.Busy()) return 1;
  for (;;) WaitRound(std::chrono::milliseconds(100));
}
