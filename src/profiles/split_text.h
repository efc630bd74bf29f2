#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvell {

// Splits a comma-separated catalogue text into its items.
//
// Items are separated by commas. Blanks (and control characters) before an item are skipped.
// An item that starts with a double quote runs to the matching closing quote, a doubled quote
// standing for one quote character, and may hold commas and blanks; an unterminated quote runs
// to the end of the text. An unquoted item ends at the next comma or at the first blank or
// control character, so a label with blanks must be quoted. An empty text gives no items, two
// adjacent commas give an empty item, and a trailing comma gives a final empty item.
std::vector<std::string> SplitDelimitedText(std::string_view text);

}  // namespace corvell
