/*
 * Turns a stream's display-matrix side data into a clockwise quarter turn and builds the filter
 * chain that makes decoded pictures upright. Each appended filter is linked after the caller's
 * `last` filter, which then moves on, so calls chain one after another.
 */
#include "media/base/display_rotation.h"

#include <cmath>

#include "media/base/ff_loader.h"
#include "media/base/ffapi.h"

namespace corvell {

int DisplayRotation(const AVStream* st) {
  if (!st) return 0;
  for (int i = 0; i < st->nb_side_data; ++i) {
    const AVPacketSideData& side = st->side_data[i];
    // A display matrix is 3x3 int32 entries; shorter or other side data is skipped and the next
    // entry is tried.
    if (side.type != AV_PKT_DATA_DISPLAYMATRIX || side.size < 9 * sizeof(int32_t)) continue;
    // The library reads the matrix as a counter-clockwise angle; players turn by its opposite.
    const double angle = -av::av_display_rotation_get(reinterpret_cast<const int32_t*>(side.data));
    if (!std::isfinite(angle)) return 0;
    // Rounds to the nearest quarter and folds negatives: -270 gives lround(-3) % 4 = -3, then
    // (-3+4)%4 = 1, so 90; 89.6 also gives 90.
    const long quarter = std::lround(angle / 90.0) % 4;
    return int((quarter + 4) % 4) * 90;
  }
  return 0;
}

int AppendFilter(AVFilterGraph* graph, AVFilterContext*& last, const char* filter, const char* name,
                 const std::string& args) {
  AVFilterContext* ctx = nullptr;
  int ret = av::avfilter_graph_create_filter(&ctx, av::avfilter_get_by_name(filter), name,
                                             args.c_str(), nullptr, graph);
  if (ret < 0) return ret;
  // `last` moves only after the link succeeds, so on failure it still names the previous filter.
  ret = av::avfilter_link(last, 0, ctx, 0);
  if (ret < 0) return ret;
  last = ctx;
  return 0;
}

int AppendUpright(AVFilterGraph* graph, AVFilterContext*& last, int rotation) {
  if (rotation == 90 || rotation == 270)
    return AppendFilter(graph, last, "transpose", "rotate",
                        rotation == 90 ? "dir=clock" : "dir=cclock");
  // Any rotation other than 90, 180 or 270 appends nothing and returns 0.
  if (rotation != 180) return 0;
  const int ret = AppendFilter(graph, last, "hflip", "hflip", "");
  // Half a turn is a horizontal then a vertical flip; if the hflip fails, the vflip is not tried.
  return ret < 0 ? ret : AppendFilter(graph, last, "vflip", "vflip", "");
}

}  // namespace corvell
