/*
 * Reads delimited text a line at a time and cuts each line into cells, giving quotes no special
 * meaning. Open() finds a separator if none was given, takes the headers from the first line and
 * rewinds, so the first row handed out afterwards is the header line itself. Bytes pass from the
 * file stream through one buffer into ReadLineBytes(), while UTF-16 and UTF-32 text goes through
 * the text stream. NextRow() wraps the cells in a CSVRow that looks them up by position or header
 * name; NextCells() gives UTF-8 strings instead.
 */
#include "data/CSVReader.h"

#include <cstring>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/tokenzr.h>
#include <wx/txtstrm.h>
#include <wx/wfstream.h>

#include "support/Log.h"
#include "support/Utf8.h"

namespace {

// Bytes requested per refill, 1,048,576. This is no limit on line length: ReadLineBytes() joins
// the pieces of a line that spans refills.
const size_t kBufferSize = 1 << 20;

typedef std::map<wxString, int> HeaderIndex;

// Header name -> cell position; a repeated header name refers to its last column.
std::shared_ptr<const HeaderIndex> MakeIndex(const std::vector<wxString>& headers) {
    auto index = std::make_shared<HeaderIndex>();
    for (size_t i = 0; i < headers.size(); ++i) (*index)[headers[i]] = static_cast<int>(i);
    return index;
}

bool IsWhitespaceOnly(const std::string& separator) {
    return separator.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool IsAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

// cellCount repeats cells.size() and is the bound GetString() checks, so code that fills cells
// must set it too, or the cells stay unreachable.
struct CSVRowRef {
    std::shared_ptr<const HeaderIndex> index;  // null when the row was split without headers
    std::vector<wxString> cells;
    int cellCount = 0;
    int count = 1;
};

// =================================================================================
// CSVRow

CSVRow::CSVRow() = default;
CSVRow::CSVRow(const CSVRow& other) = default;
CSVRow& CSVRow::operator=(const CSVRow& other) = default;
CSVRow::~CSVRow() = default;

// True only without a body. A row split from an empty string has a body with no cells, so it is
// not empty in this sense although NumColumns() is 0.
bool CSVRow::IsEmpty() const {
    return !ref;
}

int CSVRow::NumColumns() const {
    return ref ? ref->cellCount : 0;
}

// A position out of range gives an empty string, which callers cannot tell from a cell that is
// really empty.
wxString CSVRow::GetString(int index) const {
    if (!ref || index < 0 || index >= ref->cellCount) return wxString();
    return ref->cells[static_cast<size_t>(index)];
}

// Finds the position in the index, then goes through the bounds check of the positional overload.
// Rows split without headers have no index, so every name gives an empty string.
wxString CSVRow::GetString(const wxString& header) const {
    if (!ref || !ref->index) return wxString();
    auto found = ref->index->find(header);
    if (found == ref->index->end()) return wxString();
    return GetString(found->second);
}

wxString CSVRow::GetString(const char* header) const {
    return GetString(wxString::FromUTF8(header ? header : ""));
}

namespace {

// The whole text must be a decimal number: "12" gives 12, "12abc" gives 0, and "010" is 10 because
// the base is fixed.
int ToInt(const wxString& text) {
    long value = 0;
    if (text.empty() || !text.ToLong(&value, 10)) return 0;
    // Matters where long has 64 bits: "3000000000" parses but does not fit an int, so it gives 0
    // rather than a wrapped value.
    if (value > 2147483647L || value < -2147483647L - 1) return 0;
    return static_cast<int>(value);
}

double ToDouble(const wxString& text) {
    double value = 0;
    // Data files write numbers with a point whatever the user's locale says.
    if (text.empty() || !text.ToCDouble(&value)) return 0;
    return value;
}

}  // namespace

int CSVRow::GetInt(int index) const { return ToInt(GetString(index)); }
int CSVRow::GetInt(const wxString& header) const { return ToInt(GetString(header)); }
int CSVRow::GetInt(const char* header) const { return ToInt(GetString(header)); }
double CSVRow::GetDouble(int index) const { return ToDouble(GetString(index)); }
double CSVRow::GetDouble(const wxString& header) const { return ToDouble(GetString(header)); }
double CSVRow::GetDouble(const char* header) const { return ToDouble(GetString(header)); }

CSVRow CSVRow::Split(const wxString& line, const wxString& separator, const std::vector<wxString>* headers) {
    // Builds a new index on each call; the reader calls SplitIndexed() directly to reuse the one
    // it made for the file.
    if (headers && !headers->empty()) return SplitIndexed(line, separator, *headers, MakeIndex(*headers));
    CSVRow row;
    CSVRowRef* body = new CSVRowRef;
    wxStringTokenizer tokens(line, separator);  // default mode: see the cutting rules
    {
        while (tokens.HasMoreTokens()) body->cells.push_back(tokens.GetNextToken());
    }
    body->cellCount = static_cast<int>(body->cells.size());
    row.ref.Reset(body);
    return row;
}

// The index must have been built from the same headers, since its positions are used on these
// cells. With three headers, "1,2" cut at commas gives "1", "2" and an empty cell, and "1,2,3,4"
// loses its "4".
CSVRow CSVRow::SplitIndexed(const wxString& line, const wxString& separator, const std::vector<wxString>& headers,
                            const std::shared_ptr<const HeaderIndex>& index) {
    CSVRow row;
    CSVRowRef* body = new CSVRowRef;
    wxStringTokenizer tokens(line, separator);
    body->index = index;
    body->cells.reserve(headers.size());
    // One cell per header: missing cells are empty, cells beyond the headers are dropped.
    for (size_t i = 0; i < headers.size(); ++i) body->cells.push_back(tokens.GetNextToken());
    body->cellCount = static_cast<int>(body->cells.size());
    row.ref.Reset(body);
    return row;
}

// Replaces whatever cells held. An empty separator leaves a non-empty line whole, as one cell.
void CSVRow::SplitCells(const std::string& line, const std::string& separator, std::vector<std::string>& cells) {
    cells.clear();
    if (separator.empty()) {
        if (!line.empty()) cells.push_back(line);
        return;
    }
    // The byte table below needs separators of one byte each. A multi-byte character would be
    // entered as several separate delimiters and could cut other characters in half.
    if (!IsAscii(separator)) {
        // Rare: let the toolkit cut it, as NextRow() would.
        CSVRow row = Split(wxString::FromUTF8(line.c_str()), wxString::FromUTF8(separator.c_str()), nullptr);
        for (int i = 0; i < row.NumColumns(); ++i) cells.push_back(Utf8(row.GetString(i)));
        return;
    }
    // Every character of the separator is a delimiter on its own, as with the tokenizer.
    bool isDelimiter[256] = {false};
    // ASCII bytes never occur inside a multi-byte UTF-8 sequence, so testing single bytes cannot
    // split a character.
    for (unsigned char c : separator) isDelimiter[c] = true;
    const char* text = line.data();
    const size_t length = line.size();

    // With a tab separator, "1\t\t3" gives the two cells "1" and "3".
    if (IsWhitespaceOnly(separator)) {
        // Runs of delimiters count as one; no empty cell is ever produced.
        size_t at = 0;
        while (at < length) {
            while (at < length && isDelimiter[static_cast<unsigned char>(text[at])]) ++at;
            if (at == length) break;
            size_t end = at;
            while (end < length && !isDelimiter[static_cast<unsigned char>(text[end])]) ++end;
            cells.emplace_back(text + at, end - at);
            at = end;
        }
        return;
    }
    // Empty cells between delimiters are kept; the one after a final delimiter is not.
    size_t at = 0;
    // With a comma, "a,,b," gives "a", an empty cell and "b": the cuts fall at 1, 2 and 4, and the
    // last one moves at to 5, the length, which ends the loop.
    while (at < length) {
        size_t end = at;
        while (end < length && !isDelimiter[static_cast<unsigned char>(text[end])]) ++end;
        cells.emplace_back(text + at, end - at);
        at = end < length ? end + 1 : length;
    }
}

// =================================================================================
// CSVReader

CSVReader::CSVReader(const char* path, const char* separatorText, bool) {
    // Must be set before Open(), which searches the file for a separator when this is empty.
    separator = wxString::FromUTF8(separatorText ? separatorText : "");
    Open(wxString::FromUTF8(path ? path : ""));
}

CSVReader::CSVReader(const wxString& path, const wxString& separatorText, bool) {
    separator = separatorText;
    Open(path);
}

CSVReader::~CSVReader() = default;

// Each early return before Rewind() leaves textStream null, which makes IsOk() false and AtEnd()
// true.
void CSVReader::Open(const wxString& path) {
    wxLogNull quiet;  // a missing file is reported through IsOk(), never by a dialog
    columnCount = 0;
    buffer.resize(kBufferSize);
    if (path.empty() || wxFileName::DirExists(path)) return;
    fileStream.reset(new wxFileInputStream(path));
    if (!fileStream->IsOk()) return;
    Rewind();

    // Looks in the first line, or in the second if the first is empty. The tab or comma that comes
    // first wins, not the more frequent one: "a,b\tc" gives a comma.
    if (separator.empty()) {
        wxString first;
        ReadLineText(first);
        wxString probe = first;
        if (first.empty()) {
            ReadLineText(probe);
            if (probe.empty()) Logf(LOG_CONSOLE, "WHY?");
        }
        wxScopedCharBuffer utf8 = probe.utf8_str();
        for (const char* c = utf8.data(); c && *c; ++c) {
            if (*c == '\t' || *c == ',') {
                separator = wxString(*c);
                break;
            }
        }
        // Dropping the text stream marks the reader as failed. A file with a single column, or one
        // cut at semicolons, therefore needs its separator from the caller.
        if (separator.empty()) {
            textStream.reset();
            return;
        }
        // The search used up one or two lines; the headers must come from the first.
        Rewind();
    }
    // The UTF-8 copy that NextCells() cuts with, taken only once the separator is final.
    separatorBytes = Utf8(separator);

    if (AtEnd()) return;
    // headerNames is still empty here, so NextRow() cuts without headers and keeps as many cells
    // as the line has. If the first line is blank, headerNames stays empty and later rows are cut
    // the same way.
    headerRow = NextRow();
    for (int i = 0; i < headerRow.NumColumns(); ++i) headerNames.push_back(headerRow.GetString(i));
    columnCount = static_cast<int>(headerNames.size());
    // Rows share this index through the pointer, so a row can still be asked by name after the
    // reader is gone.
    headerIndex = MakeIndex(headerNames);
    Rewind();
}

void CSVReader::Rewind() {
    wxLogNull quiet;
    fileStream->SeekI(0);
    fileStream->Reset();
    // Buffered bytes belong to the old position and must not be served after the seek.
    bufferStart = bufferEnd = 0;
    consumed = 0;

    // A byte-order mark decides how the text is read; a UTF-8 one is skipped.
    unsigned char mark[4] = {0, 0, 0, 0};
    fileStream->Read(mark, sizeof mark);
    size_t got = fileStream->LastRead();
    fileStream->SeekI(0);
    // Reading the mark reaches the end of a file shorter than four bytes, so that state is cleared
    // again before real reading starts.
    fileStream->Reset();
    // The little-endian UTF-32 mark also begins with FF FE, so the first test covers it; only the
    // big-endian one needs all four bytes.
    wideText = (got >= 2 && ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF))) ||
               (got >= 4 && mark[0] == 0 && mark[1] == 0 && mark[2] == 0xFE && mark[3] == 0xFF);
    // Byte-read files never read through this stream, but it must exist: IsOk() and AtEnd() take a
    // null one as not open.
    textStream.reset(new wxTextInputStream(*fileStream));
    if (!wideText && got >= 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
        fileStream->SeekI(3);
        consumed = 3;
    }
}

// Reaching the end of the file does not make this false; a read error does.
bool CSVReader::IsOk() {
    return textStream && fileStream && fileStream->GetLastError() != wxSTREAM_READ_ERROR;
}

int CSVReader::NumColumns() {
    return columnCount;
}

CSVRow CSVReader::GetHeaders() {
    return headerRow;
}

// Refills the buffer when it has run out, so false for byte-read text also promises at least one
// byte at bufferStart. A refill overwrites the old bytes, so pointers into the buffer do not
// survive this call.
bool CSVReader::AtEnd() {
    if (!fileStream || !textStream) return true;
    if (wideText) return fileStream->Eof();
    if (bufferStart < bufferEnd) return false;
    wxLogNull quiet;
    fileStream->Read(buffer.data(), buffer.size());
    bufferStart = 0;
    bufferEnd = fileStream->LastRead();
    return bufferEnd == 0;
}

bool CSVReader::HasMoreRows() {
    return !AtEnd();
}

void CSVReader::Begin() {
    if (fileStream && textStream) Rewind();
}

// One line without its end ("\n", "\r\n" or "\r"); false when nothing is left.
bool CSVReader::ReadLineBytes(std::string& line) {
    line.clear();
    if (AtEnd()) return false;
    for (;;) {
        if (bufferStart == bufferEnd && AtEnd()) return true;  // last line without an end
        const char* start = buffer.data() + bufferStart;
        size_t available = bufferEnd - bufferStart;
        const char* newline = static_cast<const char*>(memchr(start, '\n', available));
        // Looks for a CR only before the LF, so the earlier of the two ends the line: "a\rb\n"
        // gives "a" first.
        size_t scan = newline ? static_cast<size_t>(newline - start) : available;
        const char* carriage = static_cast<const char*>(memchr(start, '\r', scan));
        const char* end = carriage ? carriage : newline;
        if (!end) {
            // The line goes on past the buffered bytes: keep this piece and let the next turn
            // refill.
            line.append(start, available);
            consumed += static_cast<long long>(available);
            bufferStart = bufferEnd;
            continue;
        }
        size_t length = static_cast<size_t>(end - start);
        line.append(start, length);
        consumed += static_cast<long long>(length + 1);
        bufferStart += length + 1;
        // *end must be tested before AtEnd(), which may refill the buffer that end points into.
        // The refill is needed when CR is the last buffered byte and its LF starts the next chunk.
        if (*end == '\r' && !AtEnd() && buffer[bufferStart] == '\n') {
            ++bufferStart;
            ++consumed;
        }
        return true;
    }
}

// True with an empty line means a blank line; false means there was nothing left to read.
bool CSVReader::ReadLineText(wxString& line) {
    line.clear();
    if (!textStream) return false;
    if (wideText) {
        if (fileStream->Eof()) return false;
        line = textStream->ReadLine();
        return true;
    }
    if (!ReadLineBytes(lineBytes)) return false;
    line = Decode(lineBytes);
    return true;
}

wxString CSVReader::Decode(const std::string& bytes) const {
    // Without this, an empty line would look like the failed conversion tested below, which also
    // shows as an empty string.
    if (bytes.empty()) return wxString();
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    // Not UTF-8: read it as Latin-1, as the toolkit's automatic detection falls back to.
    if (text.empty()) text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
    return text;
}

// A blank line and the end of the file both give an empty row, so loops should be driven by
// HasMoreRows() rather than IsEmpty().
CSVRow CSVReader::NextRow() {
    if (AtEnd()) return CSVRow();
    wxString line;
    ReadLineText(line);
    if (line.empty()) return CSVRow();
    if (headerNames.empty()) return CSVRow::Split(line, separator, nullptr);
    return CSVRow::SplitIndexed(line, separator, headerNames, headerIndex);
}

bool CSVReader::NextCells(std::vector<std::string>& cells) {
    cells.clear();
    if (!textStream || AtEnd()) return false;
    if (wideText) {
        wxString line;
        ReadLineText(line);
        lastLineEmpty = line.empty();
        CSVRow::SplitCells(Utf8(line), separatorBytes, cells);
        return true;
    }
    ReadLineBytes(lineBytes);
    // Noted before cutting, because a line of tabs cut at tabs also gives no cells and yet is not
    // empty.
    lastLineEmpty = lineBytes.empty();
    // The ASCII test comes first to spare most plain lines a conversion; valid UTF-8 passes on
    // unchanged.
    if (!IsAscii(lineBytes) && wxString::FromUTF8(lineBytes.data(), lineBytes.size()).empty())
        lineBytes = Utf8(Decode(lineBytes));  // Latin-1 text becomes UTF-8 like the rest
    CSVRow::SplitCells(lineBytes, separatorBytes, cells);
    return true;
}

// Counts the bytes of lines handed out, with their line ends and a skipped UTF-8 mark, not the
// bytes fetched ahead into the buffer.
long long CSVReader::BytesRead() const {
    return consumed;
}

// Gives 0 when there is no file stream, so a progress ratio must guard its division.
long long CSVReader::FileSize() const {
    return fileStream ? static_cast<long long>(fileStream->GetLength()) : 0;
}
