#include "profiles/split_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace corvell {
namespace {

struct SplitCase {
  std::string text;
  std::vector<std::string> items;
};

void PrintTo(const SplitCase& split_case, std::ostream* os) {
  *os << "[" << split_case.text << "]";
}

class SplitDelimitedTextTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitDelimitedTextTest, GivesTheItems) {
  EXPECT_THAT(SplitDelimitedText(GetParam().text), ::testing::ElementsAreArray(GetParam().items))
      << "text: [" << GetParam().text << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitDelimitedTextTest,
    ::testing::Values(
        // Empty and blank texts have no items.
        SplitCase{"", {}}, SplitCase{" \t\r\n", {}}, SplitCase{"mp4,m4v", {"mp4", "m4v"}},
        // Blanks around items are skipped.
        SplitCase{"  mp4 ,  m4v  ", {"mp4", "m4v"}},
        // A blank or control character ends an unquoted item: the rest becomes a new item.
        SplitCase{"16 x 9,4:3", {"16", "x", "9", "4:3"}}, SplitCase{"a\tb", {"a", "b"}},
        // Empty items between, before and after commas.
        SplitCase{"a,,b", {"a", "", "b"}}, SplitCase{",a", {"", "a"}}, SplitCase{"a,", {"a", ""}},
        SplitCase{"a, ", {"a", ""}}, SplitCase{",", {"", ""}},
        // Quoted items keep commas and blanks; a doubled quote is one quote.
        SplitCase{"\"Big screen, 16:9\",small", {"Big screen, 16:9", "small"}},
        SplitCase{"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}}, SplitCase{"\"\",x", {"", "x"}},
        SplitCase{" \"a b\" , \"c\"", {"a b", "c"}},
        // Text right after a closing quote starts the next item.
        SplitCase{"\"a\"b", {"a", "b"}},
        // An unterminated quote runs to the end of the text.
        SplitCase{"x,\"open, end", {"x", "open, end"}},
        // UTF-8 labels are ordinary characters, not blanks.
        SplitCase{"高清,标清", {"高清", "标清"}},
        SplitCase{"\"高清 1280x720\",标清", {"高清 1280x720", "标清"}}));

}  // namespace
}  // namespace corvell
