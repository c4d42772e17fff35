/*
 * Walks the rows of an SQLite statement one step ahead of the caller, so HasMore() can answer
 * without running anything. Describe() fixes the column names and kinds from the first row,
 * CopyRow() turns the current row into a body of its own, and Next() hands that out after stepping
 * on. Copies of a Result share one body, and with it the cursor and the statement, so advancing,
 * rewinding or deleting through one affects the others.
 */
#include "data/Result.h"

#include <sqlite3.h>

#include <memory>
#include <string>

#include "data/RowBody.h"
#include "data/SqlReport.h"
#include "support/OutOfMemory.h"

struct ResultRef {
    std::vector<Column> columns;
    // Owned by this body: finalized by Delete() or, failing that, by the destructor.
    sqlite3_stmt* statement = nullptr;
    int rows = 0;
    int columnCount = 0;
    // Outcome of the latest sqlite3_step. It describes the row after the one last handed out, not
    // that row itself.
    int lastStep = 0;
    int status = ResultEmpty;
    int count = 1;
    std::shared_ptr<RowLayout> layout;
    // True while the cursor is at its first row with nothing changed on the connection
    // since; a rewind then would read exactly the same rows again.
    bool onFirstRow = false;
    sqlite3_int64 changesAtFirstRow = 0;
    // RunQuery copies the first row and steps once more, so that a result of one row
    // needs no separate count. The copy is handed out by the first Next().
    Row firstRow;
    bool firstRowPending = false;

    ResultRef() = default;
    ResultRef(const ResultRef&) = delete;
    ResultRef& operator=(const ResultRef&) = delete;
    // Rows keep the layout (and so the column names) alive on their own.
    ~ResultRef() {
        if (statement) sqlite3_finalize(statement);
    }
};

namespace {

// A self-contained copy of the row the statement is positioned on.
RowRef* CopyRow(sqlite3_stmt* statement, const std::shared_ptr<RowLayout>& layoutPointer) {
    const RowLayout& layout = *layoutPointer;
    const int columns = static_cast<int>(layout.names.size());
    RowRef* body = NewBody<RowRef>();
    body->layout = layoutPointer;
    body->cells.resize(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        RowCell& cell = body->cells[static_cast<size_t>(i)];
        // The kind was fixed by the first row and picks the accessor for later rows too; SQLite
        // converts where a value differs. The text "12abc" in a column that began with an integer
        // is read as 12.
        switch (layout.kinds[static_cast<size_t>(i)]) {
        case ColumnInt:
            cell.integer = sqlite3_column_int(statement, i);
            break;
        case ColumnFloat:
            cell.real = static_cast<float>(sqlite3_column_double(statement, i));
            break;
        default: {
            // NULL reads as the empty text; text stops at its first NUL.
            const unsigned char* text = sqlite3_column_text(statement, i);
            // An offset, not a pointer, because the shared text may move as it grows. "ab"
            // followed by NULL is stored as two texts, at offsets 0 and 3.
            cell.textOffset = body->texts.size();
            if (text) body->texts.append(reinterpret_cast<const char*>(text));
            body->texts.push_back('\0');
            break;
        }
        }
    }
    body->columnCount = columns;
    return body;
}

}  // namespace

Result::Result() : ref(NewBody<ResultRef>()) {}

Result::Result(sqlite3_stmt* statement, int rows, int status) : ref(NewBody<ResultRef>()) {
    ref->statement = statement;
    ref->rows = rows;
    ref->status = status;
    // With no rows the statement is kept but not stepped, and no columns are described.
    if (rows == 0) return;
    // Must come before Describe(), which can read column types only while the statement stands on
    // a row.
    Begin();
    Describe();
}

Result Result::FromFirstStep(sqlite3_stmt* statement, int status) {
    Result result;
    result.ref->statement = statement;
    result.ref->rows = 1;
    result.ref->status = status;
    // Set before Describe(), which would otherwise take every column for text.
    result.ref->lastStep = SQLITE_ROW;
    result.Describe();
    // Copied before the next step, which invalidates the statement's column values.
    result.ref->firstRow.ref.Reset(CopyRow(statement, result.ref->layout));
    result.ref->firstRowPending = true;
    result.ref->onFirstRow = true;
    result.ref->changesAtFirstRow = sqlite3_total_changes64(sqlite3_db_handle(statement));
    // SQLITE_DONE here means a single row. With SQLITE_ROW the count stays 1 until SetRowCount()
    // corrects it. An error is reported by the Next() that hands out the first row.
    result.ref->lastStep = sqlite3_step(statement);
    NoteStatementFault(statement, result.ref->lastStep);
    return result;
}

// Column names and kinds, taken from the row the statement is positioned on.
void Result::Describe() {
    sqlite3_stmt* statement = ref->statement;
    if (!statement) return;
    // A new layout each time, since rows handed out earlier may still hold the old one.
    auto layout = std::make_shared<RowLayout>();
    int columns = sqlite3_column_count(statement);
    ref->columnCount = columns;
    layout->names.reserve(static_cast<size_t>(columns));
    layout->kinds.reserve(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        // The table's own column name wins over an alias: SELECT id AS n is looked up as "id".
        const char* origin = sqlite3_column_origin_name(statement, i);
        // Expressions have no origin: they go by the name written in the statement.
        if (!origin) origin = sqlite3_column_name(statement, i);
        layout->names.push_back(InternName(origin));
        int kind = ColumnText;
        // Types belong to values, so they need a current row. A NULL in the first row makes the
        // column text for the whole result.
        if (ref->lastStep == SQLITE_ROW) {
            switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER: kind = ColumnInt; break;
            case SQLITE_FLOAT: kind = ColumnFloat; break;
            default: kind = ColumnText; break;
            }
        }
        layout->kinds.push_back(kind);
    }
    layout->Finish();
    ref->columns.clear();
    ref->columns.reserve(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i)
        ref->columns.push_back(Column{layout->names[static_cast<size_t>(i)], layout->kinds[static_cast<size_t>(i)], nullptr});
    ref->layout = std::move(layout);
}

Result::Result(const Result& other) = default;
Result& Result::operator=(const Result& other) = default;
Result::~Result() = default;

// Meaningful only straight after FromFirstStep(). False covers both a further row and a failed
// step.
bool Result::EndedAfterFirstRow() const {
    return ref->lastStep == SQLITE_DONE;
}

void Result::SetRowCount(int rows) {
    ref->rows = rows;
}

// Resets the statement without finalizing it, so the body still owns it. The status keeps
// HasMore() false even if Begin() steps onto a row later.
void Result::ForgetRows() {
    ResultRef& body = *ref;
    if (body.statement) sqlite3_reset(body.statement);
    body.rows = 0;
    body.status = ResultNoRows;
    body.columnCount = 0;
    body.columns.clear();
    body.layout.reset();
    body.lastStep = 0;
    body.onFirstRow = false;
    body.firstRow = Row();
    body.firstRowPending = false;
}

int Result::GetStatus() const {
    return ref ? ref->status : ResultEmpty;
}

int Result::NumRows() const {
    return ref ? ref->rows : 0;
}

int Result::NumColumns() const {
    return ref ? ref->columnCount : 0;
}

std::vector<Column> Result::GetColumns() const {
    return ref ? ref->columns : std::vector<Column>();
}

// A pending first row counts even when the statement has already ended, as it has for a result of
// one row.
bool Result::HasMore() const {
    return ref && ref->status == ResultRows && (ref->firstRowPending || ref->lastStep == SQLITE_ROW);
}

// Past the end it returns a Row without a body, whose getters give 0 or empty text. For two rows
// from FromFirstStep(), the first call returns the copy without stepping; the second copies the
// current row, steps to SQLITE_DONE, and HasMore() turns false.
Row Result::Next() {
    Row row;
    if (!HasMore() || !ref->layout) return row;
    // From here on Begin() has to run the statement again.
    ref->onFirstRow = false;
    if (ref->firstRowPending) {
        // The statement already stands one row further on.
        row = ref->firstRow;
        ref->firstRow = Row();
        ref->firstRowPending = false;
        if (ref->lastStep != SQLITE_ROW && ref->lastStep != SQLITE_DONE) ReportStepFailure(ref->statement, ref->lastStep);
        return row;
    }
    row.ref.Reset(CopyRow(ref->statement, ref->layout));
    ref->lastStep = sqlite3_step(ref->statement);
    // A failed step ends the rows, but the row copied before it is still returned.
    if (ref->lastStep != SQLITE_ROW && ref->lastStep != SQLITE_DONE) ReportStepFailure(ref->statement, ref->lastStep);
    return row;
}

// Rewinds by running the statement again, unless the first row is still unread and the
// connection's change total is the same, say 7 then and 7 now. The row count, column names and
// kinds are not refreshed.
void Result::Begin() {
    if (!ref || !ref->statement) return;
    if (ref->onFirstRow && (ref->firstRowPending || ref->lastStep == SQLITE_ROW) &&
        sqlite3_total_changes64(sqlite3_db_handle(ref->statement)) == ref->changesAtFirstRow)
        return;
    // A copy left pending would be handed out ahead of the same row read from the new run.
    ref->firstRow = Row();
    ref->firstRowPending = false;
    sqlite3_reset(ref->statement);
    ref->lastStep = sqlite3_step(ref->statement);
    NoteStatementFault(ref->statement, ref->lastStep);
    ref->onFirstRow = ref->lastStep == SQLITE_ROW;
    ref->changesAtFirstRow = sqlite3_total_changes64(sqlite3_db_handle(ref->statement));
}

// Rows already handed out stay readable, since they hold copies. The null pointer keeps the
// destructor from finalizing again and turns a later Begin() into a no-op.
void Result::Delete() {
    if (!ref) return;
    if (ref->statement) sqlite3_finalize(ref->statement);
    ref->statement = nullptr;
    // Anything other than SQLITE_ROW will do: it makes HasMore() false.
    ref->lastStep = 1;
    ref->onFirstRow = false;
    ref->firstRow = Row();
    ref->firstRowPending = false;
}
