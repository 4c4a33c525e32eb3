// The byte-level text helpers: trimming and ASCII lowering leave UTF-8 alone.
#include "slices/text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextHelpers, TrimAndLower) {
  EXPECT_EQ(trimSpaces(" \t\r\n name \n"), "name");
  EXPECT_EQ(trimSpaces("name\xC2\xA0"), "name\xC2\xA0");  // a UTF-8 no-break space stays
  EXPECT_EQ(trimSpaces(" \x01 "), "");
  EXPECT_EQ(toLowerAscii("AbC.XML \xC3\x84"), "abc.xml \xC3\x84");
}

}  // namespace
