#pragma once

#include <string>

struct AVFilterContext;
struct AVFilterGraph;
struct AVStream;

namespace corvell {

// Degrees clockwise (0, 90, 180, 270) that players turn the stream's pictures by its display
// matrix: a phone stores an upright recording landscape and says so here.
int DisplayRotation(const AVStream* st);

// Creates `filter` named `name` with `args` in `graph` and links `last`'s output to it; `last`
// becomes the new filter. 0, or the library's negative error.
int AppendFilter(AVFilterGraph* graph, AVFilterContext*& last, const char* filter, const char* name,
                 const std::string& args);

// Appends the filters that turn pictures clockwise by `rotation` (90, 180, 270; nothing for 0)
// after `last`, as AppendFilter does.
int AppendUpright(AVFilterGraph* graph, AVFilterContext*& last, int rotation);

}  // namespace corvell
