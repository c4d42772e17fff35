#include "model/TreeRowsReadAhead.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <set>

#include "data/Database.h"
#include "data/SqlReport.h"
#include "data/SqlText.h"
#include "model/SourceRead.h"

namespace {

using StatementHandle = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

StatementHandle Prepare(sqlite3* handle, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    return StatementHandle(statement, &sqlite3_finalize);
}

bool Compiles(sqlite3* handle, const std::string& sql) {
    return Prepare(handle, sql) != nullptr;
}

// Rows read per statement: between statements the read lock is let go, so a commit of the
// viewer's own background write waits for one batch at most.
const int64_t kBatchRows = 16384;

const char* kCollectFunction = "qf_tree_rows";

}  // namespace

struct TreeRowsReadAhead::Impl {
    // qf_tree_rows(first column, rowid, value, value, ...): notes the row for every column
    // whose value may differ from 0.
    static void Collect(sqlite3_context* context, int count, sqlite3_value** arguments) {
        auto* self = static_cast<TreeRowsReadAhead*>(sqlite3_user_data(context));
        sqlite3_result_null(context);
        if (count < 2) return;
        const int64_t first = sqlite3_value_int64(arguments[0]);
        const auto rowid = static_cast<uint32_t>(sqlite3_value_int64(arguments[1]));
        for (int k = 2; k < count; ++k) {
            const size_t column = static_cast<size_t>(first) + static_cast<size_t>(k - 2);
            if (column >= self->rows.size()) continue;
            sqlite3_value* value = arguments[k];
            switch (sqlite3_value_type(value)) {
            case SQLITE_NULL: continue;  // NULL != 0 is NULL: never a row of the source
            case SQLITE_INTEGER:
            case SQLITE_FLOAT: {
                const double number = sqlite3_value_double(value);
                if (number == 0.0) continue;
                self->smallestValue = std::min(self->smallestValue, number);
                self->largestValue = std::max(self->largestValue, number);
                break;
            }
            default: break;  // text and blobs: the column's affinity decides, so the row stays
            }
            if (self->overflowed[column]) continue;
            std::vector<uint32_t>& list = self->rows[column];
            if (static_cast<int64_t>(list.size()) >= self->rowCap || self->kept >= self->totalCap) {
                // Too many rows for a read of its own to pay: this tree reads the table.
                self->kept -= static_cast<int64_t>(list.size());
                std::vector<uint32_t>().swap(list);
                self->overflowed[column] = true;
                continue;
            }
            list.push_back(rowid);
            ++self->kept;
        }
    }

    static int Stop(void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; }
};

std::shared_ptr<TreeRowsReadAhead> TreeRowsReadAhead::Start(Database& database, const std::string& table,
                                                            const std::vector<std::string>& columns,
                                                            std::function<void()> before) {
    Calls calls;
    if (before) calls.before = [before = std::move(before)](std::stop_token) { before(); };
    return Start(database, table, columns, std::move(calls));
}

std::shared_ptr<TreeRowsReadAhead> TreeRowsReadAhead::Start(Database& database, const std::string& table,
                                                            const std::vector<std::string>& columns, Calls calls) {
    auto connection = std::make_shared<ReadOnlyConnection>(database);
    if (!connection->Ok() || columns.empty()) return nullptr;
    sqlite3* handle = connection->GetHandle();
    // A read given up (a lock held too long, the program closing) only means the trees read
    // the whole table, as they did without it: it is no fault of the dataset.
    ForgetFaults(handle);

    const std::string from = QuotedIdentifier(table);
    const std::string rowid = FreeRowidName(handle, table);
    // A view or a table without rowid has no rowid to name.
    if (rowid.empty() || !Compiles(handle, "SELECT " + rowid + " FROM " + from + " LIMIT 0")) return nullptr;
    // Each end apart is one seek; together they would walk the whole table.
    StatementHandle bounds = Prepare(handle, "SELECT (SELECT min(" + rowid + ") FROM " + from + "), (SELECT max(" +
                                                 rowid + ") FROM " + from + ")");
    if (!bounds || sqlite3_step(bounds.get()) != SQLITE_ROW || sqlite3_column_type(bounds.get(), 0) == SQLITE_NULL)
        return nullptr;
    const int64_t lowest = sqlite3_column_int64(bounds.get(), 0), highest = sqlite3_column_int64(bounds.get(), 1);
    bounds.reset();
    // Rows are kept in 32 bits; other rowids are rare enough to read the whole table for.
    if (lowest < 0 || highest > std::numeric_limits<uint32_t>::max()) return nullptr;

    std::shared_ptr<TreeRowsReadAhead> started(new TreeRowsReadAhead);
    std::set<std::string> seen;
    for (const std::string& column : columns)
        if (seen.insert(column).second && Compiles(handle, "SELECT " + column + " FROM " + from + " LIMIT 0"))
            started->columns.push_back(column);
    if (started->columns.empty()) return nullptr;
    started->rowidName = rowid;
    const int64_t span = highest - lowest + 1;
    // Past a sixteenth of the table, lookups one by one cost about what the whole table does;
    // past a million rows the list's SQL text alone would be megabytes, compiled per read.
    started->rowCap = std::min<int64_t>(std::max<int64_t>(1024, span / 16), int64_t(1) << 20);
    started->totalCap = 2 * span + 4096;  // 8 bytes a cell at most
    started->rows.resize(started->columns.size());
    started->overflowed.assign(started->columns.size(), false);
    if (sqlite3_create_function_v2(handle, kCollectFunction, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, started.get(), &Impl::Collect, nullptr,
                                   nullptr, nullptr) != SQLITE_OK)
        return nullptr;

    // One call per group of columns, within SQLite's limit on a function's arguments.
    const int perCall = std::max(1, std::min(100, sqlite3_limit(handle, SQLITE_LIMIT_FUNCTION_ARG, -1) - 2));
    std::string select = "SELECT ";
    for (size_t first = 0; first < started->columns.size(); first += static_cast<size_t>(perCall)) {
        if (first) select += ", ";
        select += std::string(kCollectFunction) + "(" + std::to_string(first) + ", " + rowid;
        const size_t end = std::min(started->columns.size(), first + static_cast<size_t>(perCall));
        for (size_t k = first; k < end; ++k) select += ", " + started->columns[k];
        select += ")";
    }
    select += " FROM " + from + " WHERE " + rowid + " >= ?1 AND " + rowid + " < ?2";
    StatementHandle batch = Prepare(handle, select);
    if (!batch) return nullptr;

    TreeRowsReadAhead* self = started.get();
    auto shared = std::make_shared<StatementHandle>(std::move(batch));
    started->reader = std::jthread([self, connection, shared, lowest, highest, calls](std::stop_token stop) {
        const std::stop_callback onStop(stop, [self] { self->stopping = true; });
        if (calls.before) calls.before(stop);
        sqlite3* reading = connection->GetHandle();
        sqlite3_progress_handler(reading, 10000, &Impl::Stop, &self->stopping);
        sqlite3_stmt* statement = shared->get();
        bool whole = !self->stopping;
        for (int64_t from = lowest; whole && from <= highest; from += kBatchRows) {
            sqlite3_bind_int64(statement, 1, from);
            sqlite3_bind_int64(statement, 2, from + kBatchRows);
            int code;
            while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            }
            whole = code == SQLITE_DONE;
            sqlite3_reset(statement);
        }
        shared->reset();
        sqlite3_progress_handler(reading, 0, nullptr, nullptr);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->completed = whole;
            if (!whole) {
                self->rows.clear();
                self->kept = 0;
            }
            self->ended = true;
            self->endedSignal.notify_all();
        }
        if (calls.ended) calls.ended();
    });
    return started;
}

TreeRowsReadAhead::~TreeRowsReadAhead() {
    Stop();
    if (reader.joinable()) reader.join();
}

void TreeRowsReadAhead::Stop() {
    stopping = true;
    reader.request_stop();
}

void TreeRowsReadAhead::Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    endedSignal.wait(lock, [this] { return ended; });
}

bool TreeRowsReadAhead::Ended() {
    std::lock_guard<std::mutex> lock(mutex);
    return ended;
}

bool TreeRowsReadAhead::ValueRange(double& smallest, double& largest) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!ended || !completed) return false;
    smallest = smallestValue;
    largest = largestValue;
    return true;
}

bool TreeRowsReadAhead::RowCondition(const std::string& column, std::string& condition) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!ended || !completed) return false;
    }
    const auto found = std::find(columns.begin(), columns.end(), column);
    if (found == columns.end()) return false;
    const size_t index = static_cast<size_t>(found - columns.begin());
    if (overflowed[index]) return false;
    // Ascending, as the batches read them; sorted again only if SQLite went another way.
    std::vector<uint32_t>& list = rows[index];
    if (!std::is_sorted(list.begin(), list.end())) std::sort(list.begin(), list.end());
    condition = rowidName + " IN (";
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) condition += ',';
        condition += std::to_string(list[i]);
    }
    condition += ')';
    return true;
}
