// Stem names written into SQL: always quoted with their quotes doubled, in UTF-8 unaltered.
#include <gtest/gtest.h>

#include "render/StemSql.h"

// Passes names with quotes, backquotes, SQL fragments, non-ASCII text and no text at all through
// both quoting helpers, then checks the finished query and condition built from a name.
TEST(StemSql, NamesBecomeQuotedLiteralsAndIdentifiers) {
    struct Case {
        wxString name;
        // Only the enclosing quote character is doubled: b`q stays as it is between single quotes
        // but becomes `b``q` as a column.
        const char* literal;
        const char* column;
    } cases[] = {
        {"12", "'12'", "`12`"},
        {"it's", "'it''s'", "`it's`"},
        {"x'); DROP TABLE stem; --", "'x''); DROP TABLE stem; --'", "`x'); DROP TABLE stem; --`"},
        {"b`q", "'b`q'", "`b``q`"},
        {wxString::FromUTF8("F\xC3\xB6hre"), "'F\xC3\xB6hre'", "`F\xC3\xB6hre`"},
        {wxString::FromUTF8("\xE6\xA0\x91 \xF0\x9F\x8C\xB2"), "'\xE6\xA0\x91 \xF0\x9F\x8C\xB2'", "`\xE6\xA0\x91 \xF0\x9F\x8C\xB2`"},
        {"", "''", "``"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SqlStringLiteral(c.name), c.literal);
        EXPECT_EQ(SqlBackquotedName(c.name), c.column);
    }
}

TEST(StemSql, StemSourceTextNamesTheStoredIndex) {
    // Spacing matters too, since an index's registry name depends on this text's hash.
    EXPECT_EQ(StemSourceQuery("12"), "SELECT gridcell_id, x_coord, y_coord, `12` FROM grid WHERE `12` != 0");
    EXPECT_EQ(StemNameTerm("it's"), "Tree = 'it''s'");
}
