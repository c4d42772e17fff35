/*
 * Turns a delimited file into records of cells in three layers: raw chunks are cut into physical
 * lines, lines are fed to libcsv, and libcsv's callbacks gather cells into finished records that
 * are handed out one at a time. Opening reads the first line or two to settle the separator, then
 * pushes the header line back so that it comes out as the first record. Records can be read only
 * after a successful open. The first error stays set and stops reading until the file is opened
 * again.
 */
#include "data/CsvRecords.h"

#include <csv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

const size_t kChunkBytes = 1u << 20;
const size_t kMinimumCellGrowth = 128;  // libcsv's own step

// Only blanks are trimmed around unquoted cells; a tab is a separator or a character.
int IsBlankCharacter(unsigned char c) {
    return c == ' ';
}

// A line of tabs is not blank here: with a tab separator it is a record of empty cells. An empty
// string counts as blank.
bool IsBlankLine(const std::string& line) {
    return line.find_first_not_of(" \r\n") == std::string::npos;
}

std::string WithoutLineEnd(const std::string& line) {
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r')) --end;
    return line.substr(0, end);
}

}  // namespace

CsvRecordReader::CsvRecordReader(std::string path, char separator)
    : path(std::move(path)), requestedSeparator(separator), buffer(new char[kChunkBytes]) {}

CsvRecordReader::~CsvRecordReader() {
    if (parser) csv_free(parser.get());
    if (file) fclose(file);
}

const char* CsvRecordReader::SeparatorName(char separator) {
    switch (separator) {
    case ',': return "comma";
    case ';': return "semicolon";
    case '\t': return "tab";
    default: return "separator";
    }
}

// Keeps the first message, so a caller may pass on a failure from deeper down without overwriting
// its cause. The constant false lets callers return it directly.
bool CsvRecordReader::Fail(const std::string& message) {
    if (error.empty()) error = message;
    return false;
}

bool CsvRecordReader::Open() {
    // Freed first so that a failed reopening leaves no parser, which makes Next() return false.
    // csv_free releases only what libcsv holds inside; the struct belongs to the unique_ptr.
    if (parser) {
        csv_free(parser.get());
        parser.reset();
    }
    if (file) fclose(file);
    file = nullptr;
    error.clear();
    bufferStart = bufferEnd = 0;
    endOfFile = pendingCarriageReturn = havePushedBack = finished = false;
    physicalLine = recordStart = bytesRead = 0;
    recordBytes = 0;
    fields.clear();
    ready.clear();
    readyNext = 0;

    file = fopen(path.c_str(), "rb");
    if (!file) return Fail("cannot open " + path + ": " + strerror(errno));
    struct stat info;
    if (fstat(fileno(file), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return Fail(path + " is a folder, not a CSV file");
        fileSize = static_cast<long long>(info.st_size);
    }

    std::string first;
    // ReadLine() gives false for both end of file and a fault; only a fault sets error.
    if (!ReadLine(first)) return Fail(error.empty() ? path + " is empty" : error);
    // The mark must go before the line is examined or pushed back, or it would become part of the
    // first column's name.
    if (first.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        first.erase(0, 3);
    } else if (first.compare(0, 2, "\xFF\xFE") == 0 || first.compare(0, 2, "\xFE\xFF") == 0) {
        return Fail(path + " is UTF-16 text; save it as CSV (UTF-8) instead");
    }
    separator = requestedSeparator;
    // Excel writes and reads a first line "sep=;" that names the separator.
    std::string bare = WithoutLineEnd(first);
    if (bare.size() == 5 && bare.compare(0, 4, "sep=") == 0) {
        if (!separator) separator = bare[4];
        if (!ReadLine(first)) return Fail(error.empty() ? path + " holds no column names" : error);
        bare = WithoutLineEnd(first);
    }
    if (IsBlankLine(first)) return Fail(path + ": the first line is empty; it must hold the column names");
    if (!separator) separator = DetectSeparator(bare);
    if (!separator) return Fail(path + ": no comma, semicolon or tab separator in its first line");
    if (separator == '"' || separator == ' ' || separator == '\r' || separator == '\n')
        return Fail(path + ": a quote, blank or line break cannot separate cells");
    pushedBackLine = first;
    havePushedBack = true;

    parser.reset(new csv_parser);
    // Strict mode makes a misplaced quote an error, and the FINI flag does the same for a quote
    // still open at the end of the file.
    if (csv_init(parser.get(), CSV_STRICT | CSV_STRICT_FINI) != 0) {
        parser.reset();
        return Fail("out of memory");
    }
    csv_set_delim(parser.get(), static_cast<unsigned char>(separator));
    csv_set_space_func(parser.get(), IsBlankCharacter);
    return true;
}

char CsvRecordReader::DetectSeparator(const std::string& headerLine) const {
    // The candidate that cuts the header most often, outside quotes; ties go to the one a
    // header name is least likely to hold.
    const char candidates[] = {'\t', ';', ','};
    size_t counts[3] = {0, 0, 0};
    bool quoted = false;
    for (char c : headerLine) {
        // A doubled quote flips the state twice, so it leaves the state as it was.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        for (int i = 0; i < 3; ++i)
            if (c == candidates[i]) ++counts[i];
    }
    int best = -1;
    // The strict comparison keeps the earlier candidate on a tie: "a,b;c" counts one each and
    // gives the semicolon, while "a,b,c;d" gives the comma.
    for (int i = 0; i < 3; ++i)
        if (counts[i] > 0 && (best < 0 || counts[i] > counts[best])) best = i;
    return best < 0 ? 0 : candidates[best];
}

// Returns the line with its line end, since a quoted cell may run over it and must keep the break.
bool CsvRecordReader::ReadLine(std::string& line) {
    if (havePushedBack) {
        havePushedBack = false;
        // This line was counted when first read, so physicalLine stays unchanged.
        line.swap(pushedBackLine);
        pushedBackLine.clear();
        return true;
    }
    line.clear();
    for (;;) {
        if (bufferStart == bufferEnd) {
            if (endOfFile) break;
            size_t got = fread(buffer.get(), 1, kChunkBytes, file);
            if (got == 0) {
                if (ferror(file)) return Fail("cannot read " + path + ": " + strerror(errno));
                endOfFile = true;
                break;
            }
            bufferStart = 0;
            bufferEnd = got;
            bytesRead += static_cast<long long>(got);
        }
        if (pendingCarriageReturn) {
            // The chunk before ended in CR: a following LF belongs to the same line end.
            pendingCarriageReturn = false;
            if (buffer[bufferStart] == '\n') {
                line.push_back('\n');
                ++bufferStart;
            }
            ++physicalLine;
            return true;
        }
        const char* begin = buffer.get() + bufferStart;
        const size_t available = bufferEnd - bufferStart;
        size_t k = 0;
        while (k < available && begin[k] != '\n' && begin[k] != '\r') ++k;
        // Checked before appending, so an endless line cannot grow the string past the limit. The
        // line is not counted yet, hence the + 1.
        if (line.size() + k > kMaxRecordBytes)
            return Fail(path + " line " + std::to_string(physicalLine + 1) + " is longer than 64 MB");
        if (k == available) {
            line.append(begin, available);
            bufferStart = bufferEnd;
            continue;
        }
        line.append(begin, k + 1);
        bufferStart += k + 1;
        if (begin[k] == '\r') {
            if (bufferStart == bufferEnd) {
                // Whether an LF follows is known only after the next chunk is read. Taking the
                // line as finished now would turn that LF into an extra empty line.
                pendingCarriageReturn = true;
                continue;
            }
            if (buffer[bufferStart] == '\n') {
                line.push_back('\n');
                ++bufferStart;
            }
        }
        ++physicalLine;
        return true;
    }
    // A CR as the file's very last byte ends up here with its line still uncounted.
    pendingCarriageReturn = false;
    if (line.empty()) return false;
    ++physicalLine;  // a last line without a line end
    return true;
}

void CsvRecordReader::OnField(void* text, size_t length, void* self) {
    CsvRecordReader* reader = static_cast<CsvRecordReader*>(self);
    reader->fields.emplace_back(text ? static_cast<const char*>(text) : "", text ? length : 0);
}

// Runs inside csv_parse or csv_fini when a record is complete, and resets the per-record state for
// the next one.
void CsvRecordReader::OnRecord(int, void* self) {
    CsvRecordReader* reader = static_cast<CsvRecordReader*>(self);
    long long line = reader->recordStart ? reader->recordStart : reader->physicalLine;
    reader->ready.emplace_back(line, std::move(reader->fields));
    reader->fields.clear();
    reader->recordStart = 0;
    reader->recordBytes = 0;
}

bool CsvRecordReader::Next(std::vector<std::string>& cells, long long& line) {
    if (!error.empty() || !parser) return false;
    std::string text;
    while (readyNext == ready.size()) {
        ready.clear();
        readyNext = 0;
        if (finished) return false;
        if (!ReadLine(text)) {
            if (!error.empty()) return false;
            finished = true;
            // Saved first because csv_fini may call OnRecord, which clears recordStart.
            const long long openLine = recordStart;
            if (csv_fini(parser.get(), OnField, OnRecord, this) != 0)
                return Fail(path + " line " + std::to_string(openLine ? openLine : physicalLine) +
                            ": a quoted cell is never closed");
            // csv_fini may have completed a last record that had no line end; the loop condition
            // picks it up, otherwise finished ends the reading.
            continue;
        }
        if (recordStart == 0 && !IsBlankLine(text)) recordStart = physicalLine;
        recordBytes += text.size();
        if (recordBytes > kMaxRecordBytes)
            return Fail(path + " line " + std::to_string(recordStart) +
                        ": a record longer than 64 MB (is a quote left open?)");
        // libcsv grows its cell buffer by this much when a cell outgrows it; the record's
        // size so far at least doubles the buffer, where a fixed step would copy a long cell
        // over and over (allocators that do not grow in place make that quadratic).
        csv_set_blk_size(parser.get(), std::max(kMinimumCellGrowth, recordBytes));
        // libcsv stops at the offending byte, so a count short of the full length signals an
        // error.
        if (csv_parse(parser.get(), text.data(), text.size(), OnField, OnRecord, this) != text.size()) {
            if (csv_error(parser.get()) == CSV_ENOMEM || csv_error(parser.get()) == CSV_ETOOBIG)
                return Fail(path + " line " + std::to_string(physicalLine) + ": out of memory");
            return Fail(path + " line " + std::to_string(physicalLine) +
                        ": a quote in the wrong place (a cell holding a quote must be quoted as a whole, the quote doubled: \"5\"\" pipe\")");
        }
    }
    line = ready[readyNext].first;
    // The caller's old cells land in the used slot and are dropped when ready is next cleared.
    cells.swap(ready[readyNext].second);
    ++readyNext;
    return true;
}
