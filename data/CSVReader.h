#ifndef QUILLFEN_DATA_CSVREADER_H
#define QUILLFEN_DATA_CSVREADER_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "support/SharedBody.h"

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

    // The same cutting rules on raw UTF-8 text (no toolkit strings), for bulk readers.
    static void SplitCells(const std::string& line, const std::string& separator, std::vector<std::string>& cells);

private:
    friend class CSVReader;
    // Split with a header index built once per file rather than once per line.
    static CSVRow SplitIndexed(const wxString& line, const wxString& separator, const std::vector<wxString>& headers,
                               const std::shared_ptr<const std::map<wxString, int>>& index);
    SharedBody<CSVRowRef> ref;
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

    // Bulk reading without toolkit strings: the next line's cells as UTF-8, cut exactly
    // as NextRow() cuts a line read without headers. False at the end of the file; an
    // empty line gives no cells. Shares the position with NextRow().
    bool NextCells(std::vector<std::string>& cells);
    // Whether the line NextCells() read last was empty (a line of delimiters is not).
    bool LastLineWasEmpty() const { return lastLineEmpty; }
    // Bytes read so far and the file's size, for progress reports.
    long long BytesRead() const;
    long long FileSize() const;

private:
    void Open(const wxString& path);
    void Rewind();
    bool AtEnd();
    bool ReadLineBytes(std::string& line);
    bool ReadLineText(wxString& line);
    wxString Decode(const std::string& bytes) const;

    std::unique_ptr<wxFileInputStream> fileStream;
    std::unique_ptr<wxTextInputStream> textStream;
    wxString separator;
    std::vector<wxString> headerNames;
    std::shared_ptr<const std::map<wxString, int>> headerIndex;
    CSVRow headerRow;
    int columnCount = 0;

    // Lines are read from our own buffer over the file stream: the toolkit's text stream
    // decodes one character at a time, far too slow for files of hundreds of megabytes.
    // Files that start with a UTF-16 or UTF-32 mark still go through the text stream.
    std::vector<char> buffer;
    size_t bufferStart = 0;
    size_t bufferEnd = 0;
    long long consumed = 0;
    bool wideText = false;
    bool lastLineEmpty = false;
    std::string lineBytes;
    std::string separatorBytes;
};

#endif
