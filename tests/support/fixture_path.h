// Where the generated test media lie.
#pragma once

#include <string>
#include <string_view>

namespace corvell::test {

#ifdef CORVELL_FIXTURE_DIR
inline std::string FixturePath(std::string_view name) {
  return std::string(CORVELL_FIXTURE_DIR) + "/" + std::string(name);
}
#endif

}  // namespace corvell::test
