#include "model/IndexTableWrite.h"

#include "data/Dataset.h"
#include "model/AggregateIndex.h"
#include "support/Log.h"

IndexTableWrite::IndexTableWrite(std::string path, const char* dataTable, const Query& source, const char* xColumn,
                                 const char* yColumn, SourceShare& share, const ProgressMonitor& progress,
                                 Contents handed)
    : path(std::move(path)),
      dataTable(dataTable),
      source("%s", source.GetQuery()),
      xColumn(xColumn),
      yColumn(yColumn),
      progress(progress),
      complete(handed == Contents::Complete),
      cellsVersion(share.otherWrites) {
    if (complete) {
        cells.swap(share.cells);
        share.cellsKey.clear();
    } else {
        cells = share.cells;
    }
    for (IndexContent& content : share.pending) contents.push_back(std::move(content));
    share.pending.clear();
    // Begun before any index was worked out (with the load, on the long layout): the writer
    // reads no cells before the rest is handed over, so the cells can come then.
    cellsAtEnd = !complete && contents.empty();
}

IndexTableWrite::~IndexTableWrite() { Wait(); }

void IndexTableWrite::Start() {
    if (writer.joinable() || finished.load()) return;
    writer = std::jthread([this](std::stop_token stop) {
        const std::stop_callback onStop(stop, [this] { Abandon(); });
        Run(stop);
    });
}

void IndexTableWrite::Stop() {
    if (writer.joinable())
        writer.request_stop();
    else
        Abandon();
}

void IndexTableWrite::Abandon() {
    stopFlag->store(true);
    std::lock_guard<std::mutex> lock(handOver);
    complete = true;
    keep = false;
    handedOver.notify_all();
}

void IndexTableWrite::Complete(SourceShare& share, bool keepWrite) {
    std::lock_guard<std::mutex> lock(handOver);
    if (complete) return;
    // Indexes worked out from cells read again (another program committed and the share
    // dropped what it held) do not go with the cells taken at the start.
    // A write begun before the load's first read goes with the cells of that read.
    sameCells = share.otherWrites == (cellsVersion < 0 ? share.firstWrites : cellsVersion);
    if (keepWrite)
        for (IndexContent& content : share.pending) contents.push_back(std::move(content));
    share.pending.clear();
    // A write begun before the load worked anything out takes the cells now, with the
    // indexes worked out from them. Any other write has had its cells since it began, and
    // its thread may be reading them (an empty grid's too).
    if (cellsAtEnd && keepWrite) cells.swap(share.cells);
    std::vector<CellSums>().swap(share.cells);
    share.cellsKey.clear();
    complete = true;
    keep = keepWrite;
    if (!keep) stopFlag->store(true);
    handedOver.notify_all();
}

void IndexTableWrite::Wait() {
    {
        std::lock_guard<std::mutex> lock(handOver);
        if (!complete) {
            complete = true;
            keep = false;
            stopFlag->store(true);
            handedOver.notify_all();
        }
    }
    if (writer.joinable()) writer.join();
}

const IndexContent* IndexTableWrite::Next(size_t taken) {
    std::unique_lock<std::mutex> lock(handOver);
    handedOver.wait(lock, [&] { return complete || taken < contents.size(); });
    if (!keep || taken >= contents.size()) return nullptr;
    return &contents[taken];
}

void IndexTableWrite::Run(std::stop_token stop) {
    bool stored = true;
    {
        // This thread's own connection: its many binds and steps need no lock each, and the
        // commit's tens of thousands of pages go to the file in runs.
        Database database(path.c_str(), Database::Users::OneThreadAtATime, Database::Writes::Gathered);
        // Stop fails the running statement, and the commit hook refuses the commit.
        database.WatchStopFlag(stopFlag);
        // Bookkeeping tables a first opening lacks are written inside the transaction below.
        Dataset dataset(&database, Dataset::Bookkeeping::AtFirstWrite);
        if (connectionHook) connectionHook(database, stop);
        // The write lock first: another program may have stored these indexes meanwhile.
        Transaction writing(database, Transaction::Immediate);
        // One large cache for every table of the transaction: settings restored between
        // two tables would push the first one's pages out before the commit, writing them
        // twice.
        BuildSettings settings(database);
        if (firstStep && writing.Began() && !stopFlag->load()) {
            progress.SetDescription("Indexing the trees' rows...");
            // The load may still be reading: a page pushed into the file early would take
            // the lock its reads wait behind, so the step's pages stay in memory.
            const int64_t spill = SingleInteger(database, "PRAGMA cache_spill");
            Statement(database, "PRAGMA cache_spill = 0").Step();
            firstStep(dataset);
            Statement(database, ("PRAGMA cache_spill = " + std::to_string(spill)).c_str()).Step();
        }
        const char* table = dataTable.c_str();
        size_t taken = 0;
        while (const IndexContent* content = Next(taken)) {
            ++taken;
            // Without the lock nothing is written, but every index is still waited for:
            // each is reported below.
            if (!writing.Began()) continue;
            const char* name = content->registryName.c_str();
            std::string recorded;
            if (dataset.HasIndexTable(table, name) && dataset.GetIndexSource(table, name, recorded) &&
                recorded == source.GetQuery()) {
                const std::string idx = dataset.GetIndexTable(table, name);
                if (grid_loading::IndexIsSound(dataset, idx.c_str(), xColumn.c_str(), yColumn.c_str(), source,
                                               static_cast<int64_t>(cells.size())))
                    continue;
            }
            stored = WriteIndexContent(dataset, *content, table, source, xColumn.c_str(), yColumn.c_str(), cells,
                                       progress) &&
                     stored;
            if (progressCall) progressCall();
        }
        bool kept;
        bool consistent;
        {
            std::lock_guard<std::mutex> lock(handOver);
            kept = keep;
            consistent = sameCells;
        }
        // A load that failed keeps nothing of its write: the transaction rolls back. Rows
        // read from a damaged file are not kept as an index either, nor is half a write:
        // whatever an index that failed had changed goes back with the others.
        if (!kept || stopFlag->load()) {
            stored = false;
        } else if (!stored || !consistent || !writing.Began() || database.IsDamaged() || !writing.Commit()) {
            stored = false;
            for (const IndexContent& content : contents)
                Logf(LOG_ERROR, "Index %s of table %s could not be saved; it will be built again next time.",
                     content.registryName.c_str(), table);
        }
        database.Close();
    }
    // Written or not, the cells are of no more use: the view draws from its rasters and
    // the next open reads the tables. A million cells hold some fifty megabytes.
    std::vector<CellSums>().swap(cells);
    {
        std::lock_guard<std::mutex> lock(handOver);
        std::deque<IndexContent>().swap(contents);
    }
    succeeded.store(stored);
    progress.SetStatus(ProgressDone);
    finished.store(true);
    endSignal.set_value();
    if (progressCall) progressCall();
}
