#pragma once

// One text made of pieces.
//
// GCC 12 at -O3 warns of an overlap that cannot happen (-Wrestrict, an error in our builds) in
// a literal + std::string&& concatenation such as "#" + std::to_string(n). Texts that begin with
// a literal are built here instead, so the workaround lives in one place.

#include <initializer_list>
#include <string>
#include <string_view>

namespace corvell {

std::string Concat(std::initializer_list<std::string_view> pieces);

}  // namespace corvell
