#ifndef QUILLFEN_DATA_CSVREADER_H
#define QUILLFEN_DATA_CSVREADER_H

#include <map>
#include <memory>
#include <vector>

#include <wx/string.h>

class wxFileInputStream;
class wxTextInputStream;

struct CSVRowRef;

// The cells of one line, by position or by header name (shared-body handle; an empty
// row has no body).
class CSVRow {
public:
    CSVRow();
    CSVRow(const CSVRow& other);
    CSVRow& operator=(const CSVRow& other);
    ~CSVRow();

    bool IsEmpty() const;
    int NumColumns() const;
    wxString GetString(int index) const;
    wxString GetString(const wxString& header) const;
    wxString GetString(const char* header) const;
    int GetInt(int index) const;
    int GetInt(const wxString& header) const;
    int GetInt(const char* header) const;
    double GetDouble(int index) const;
    double GetDouble(const wxString& header) const;
    double GetDouble(const char* header) const;

    // Splits one line at the separator; with headers, one cell per header.
    static CSVRow Split(const wxString& line, const wxString& separator,
                        const std::vector<wxString>* headers);

private:
    void Release();
    CSVRowRef* ref;
};

// Reads a delimited text file line by line; the first line holds the headers.
class CSVReader {
public:
    CSVReader(const char* path, const char* separator, bool useHeaders);
    CSVReader(const wxString& path, const wxString& separator, bool useHeaders);
    ~CSVReader();
    CSVReader(const CSVReader&) = delete;
    CSVReader& operator=(const CSVReader&) = delete;

    bool IsOk();
    int NumColumns();
    CSVRow GetHeaders();
    bool HasMoreRows();
    void Begin();
    CSVRow NextRow();

    const wxString& GetSeparator() const { return separator; }
    const std::vector<wxString>& GetHeaderNames() const { return headerNames; }

private:
    void Open(const wxString& path);
    std::unique_ptr<wxFileInputStream> fileStream;
    std::unique_ptr<wxTextInputStream> textStream;
    wxString separator;
    std::vector<wxString> headerNames;
    CSVRow headerRow;
    int columnCount = 0;
};

#endif
