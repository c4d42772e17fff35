// Building dataset tables from delimited text files.
#include <sqlite3.h>

#include <string>
#include <vector>

#include <wx/string.h>

#include "data/CSVReader.h"
#include "data/Dataset.h"
#include "data/SqlText.h"
#include "data/SqlReport.h"
#include "support/Utf8.h"

Dataset::Dataset(const char* path, const char* rootFile, const char* stemFile) : Dataset(path) {
    TableFromCSV(rootFile, "root", "varchar(256)");
    TableFromCSV(stemFile, "stem", "varchar(256)");
}

Dataset::Dataset(wxString& path, wxString& rootFile, wxString& stemFile) : Dataset(path) {
    wxString root("root"), stem("stem");
    TableFromCSV(rootFile, root, "varchar(256)");
    TableFromCSV(stemFile, stem, "varchar(256)");
}

bool Dataset::TableFromCSV(wxString& file, wxString& table, const char* columnType) {
    // File names and texts stay UTF-8: an ASCII conversion would open another file or
    // store other text.
    return TableFromCSV(Utf8(file).c_str(), Utf8(table).c_str(), columnType);
}

bool Dataset::TableFromCSV(const char* file, const char* table, const char* columnType) {
    CSVReader reader(file, "", true);
    if (!reader.IsOk() || reader.NumColumns() == 0 || reader.GetHeaders().IsEmpty()) return false;

    const std::vector<wxString>& headers = reader.GetHeaderNames();
    const std::string tableText = TableIdentifier(table);
    Query create("CREATE TABLE %s(", tableText.c_str());
    for (size_t i = 0; i < headers.size(); ++i)
        create.AppendQuery("%s'%s' %s", i ? "," : "", QuoteDoubled(Utf8(headers[i]).c_str(), '\'').c_str(),
                           columnType ? columnType : "");
    create.AppendQuery(")");
    if (RunQuery(create).GetStatus() == ResultError) return false;

    // Every value goes in as bound text: the same stored value as a quoted literal, with
    // no way for a cell to change the statement, and one transaction for the whole file.
    Query insertText("INSERT INTO %s VALUES(", tableText.c_str());
    for (size_t i = 0; i < headers.size(); ++i) insertText.AppendQuery(i ? ",?" : "?");
    insertText.AppendQuery(")");
    Transaction transaction(*database);
    Statement insert(*database, insertText.GetQuery());
    if (!insert.Ok()) {
        insert.LogFailure();
        return true;
    }

    std::vector<std::string> cells;
    reader.NextCells(cells);  // the header line
    const int columns = static_cast<int>(headers.size());
    while (reader.NextCells(cells)) {
        if (reader.LastLineWasEmpty()) continue;  // empty lines carry no row
        for (int i = 0; i < columns; ++i) {
            if (i < static_cast<int>(cells.size()))
                insert.BindText(i + 1, cells[static_cast<size_t>(i)].c_str(), static_cast<int>(cells[static_cast<size_t>(i)].size()));
            else
                insert.BindText(i + 1, "", 0);
        }
        insert.Step();
        if (!insert.Done()) insert.LogFailure();
        insert.Reset();
    }
    if (!transaction.Commit())
        LogStepFailure(SQLITE_ERROR, "the import could not be committed");
    return true;
}
