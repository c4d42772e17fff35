#ifndef QUILLFEN_TESTS_COMMON_NAMEDPLOT_H
#define QUILLFEN_TESTS_COMMON_NAMEDPLOT_H

#include <string>
#include <vector>

// Tree names that exercise the text path from the file to the screen and back into SQL:
// umlauts, a blank, CJK letters, an emoji (four UTF-8 bytes), a plain one, and two whose
// per-tree index tables get names with a minus sign. Held as UTF-8 bytes.
const std::vector<std::string>& NonAsciiTreeNames();

// A small plot written by hand: n x n cells of size 10 from 0, n the number of names but at
// least 5. Tree k of names
// (k from 0) takes up 5 in the cell at (10 k, 10 k) only and stands at (10 k + 2, 10 k + 2)
// with dbh 1 and Crown_d_m 2. Names are given as UTF-8 and written as they are.
void WriteNamedPlot(const std::string& path, const std::vector<std::string>& names);

#endif
