// SQL text: formatting, appending, shared text.
#include <gtest/gtest.h>

#include <string>

#include "data/Query.h"

TEST(Query, FormatsAppendsAndSharesItsText) {
    Query empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_STREQ(empty.GetQuery(), "");

    // %f prints six decimals, so 1.5 appears as 1.500000.
    Query query("SELECT * FROM %s WHERE x > %f", "grid", 1.5);
    EXPECT_STREQ(query.GetQuery(), "SELECT * FROM grid WHERE x > 1.500000");
    Query copy(query);
    copy.AppendQuery(" AND y < %d", 3);
    EXPECT_STREQ(query.GetQuery(), "SELECT * FROM grid WHERE x > 1.500000 AND y < 3");

    std::string longText(300, 'a');
    // Setting replaces the text for both objects. The 300 letters and the 100 single digits
    // appended below through the other object make 400, so growth must also reach every sharer.
    copy.SetQuery("%s", longText.c_str());  // beyond the first 128 bytes
    EXPECT_EQ(std::string(query.GetQuery()), longText);
    for (int i = 0; i < 100; ++i) query.AppendQuery("%d", i % 10);
    EXPECT_EQ(std::string(copy.GetQuery()).size(), 400u);
    EXPECT_FALSE(copy.IsEmpty());
}
