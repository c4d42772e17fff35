#ifndef QUILLFEN_DATA_CSVRECORDS_H
#define QUILLFEN_DATA_CSVRECORDS_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct csv_parser;

// Reads the records of a CSV file as RFC 4180 has them (quoted fields holding
// separators, doubled quotes and line breaks), parsed by libcsv. Knows the line each
// record starts on, so that every refusal can name it. Handles what spreadsheets write:
// a UTF-8 byte order mark, CRLF or CR line ends, an Excel "sep=;" first line, and comma,
// semicolon or tab separators (detected from the header line unless given).
class CsvRecordReader {
public:
    // No line or record may be longer than this; a longer one is refused, not read.
    static const size_t kMaxRecordBytes = 64u * 1024u * 1024u;

    // separator 0 asks the reader to detect it from the header line.
    CsvRecordReader(std::string path, char separator);
    ~CsvRecordReader();
    CsvRecordReader(const CsvRecordReader&) = delete;
    CsvRecordReader& operator=(const CsvRecordReader&) = delete;

    // Opens the file (again, from its start) and settles the separator. False with a
    // one-line Error() when the file cannot be read or no separator is found.
    bool Open();

    // The next record's cells (as in the file: no trimming of quoted text) and the line it
    // starts on. Blank lines are skipped. False at the end of the file, and on a fault
    // (then Error() is not empty).
    bool Next(std::vector<std::string>& cells, long long& line);

    const std::string& Error() const { return error; }
    char Separator() const { return separator; }
    // Bytes consumed so far and the file's size, for progress reports.
    long long BytesRead() const { return bytesRead - static_cast<long long>(bufferEnd - bufferStart); }
    long long FileSize() const { return fileSize; }

    // The reader's name for a separator in messages: "comma", "semicolon", "tab".
    static const char* SeparatorName(char separator);

private:
    bool ReadLine(std::string& line);
    bool Fail(const std::string& message);
    char DetectSeparator(const std::string& headerLine) const;
    static void OnField(void* text, size_t length, void* self);
    static void OnRecord(int terminator, void* self);

    std::string path;
    char requestedSeparator;
    char separator = 0;
    std::string error;
    FILE* file = nullptr;
    std::unique_ptr<csv_parser> parser;

    std::unique_ptr<char[]> buffer;  // not cleared: a small file touches only its own pages
    size_t bufferStart = 0;
    size_t bufferEnd = 0;
    bool endOfFile = false;
    bool pendingCarriageReturn = false;
    std::string pushedBackLine;
    bool havePushedBack = false;

    long long physicalLine = 0;  // lines read so far
    long long recordStart = 0;   // line the record being parsed starts on, 0 between records
    size_t recordBytes = 0;
    long long bytesRead = 0;
    long long fileSize = 0;
    bool finished = false;

    std::vector<std::string> fields;                             // cells of the record in progress
    std::vector<std::pair<long long, std::vector<std::string>>> ready;  // complete records
    size_t readyNext = 0;
};

#endif
