#include "model/IndexTableWrite.h"

#include "data/Dataset.h"
#include "model/AggregateIndex.h"
#include "support/Log.h"

IndexTableWrite::IndexTableWrite(std::string path, const char* dataTable, const Query& source, const char* xColumn,
                                 const char* yColumn, SourceShare& share, const ProgressMonitor& progress)
    : path(std::move(path)),
      dataTable(dataTable),
      source(source.GetQuery()),
      xColumn(xColumn),
      yColumn(yColumn),
      progress(progress) {
    cells.swap(share.cells);
    share.cellsKey.clear();
    contents.swap(share.pending);
}

IndexTableWrite::~IndexTableWrite() { Wait(); }

void IndexTableWrite::Start() {
    if (writer.joinable() || finished.load()) return;
    writer = std::thread([this] { Run(); });
}

void IndexTableWrite::Wait() {
    if (writer.joinable()) writer.join();
}

void IndexTableWrite::Run() {
    bool stored = true;
    {
        Database database(path.c_str());
        Dataset dataset(&database);
        if (connectionHook) connectionHook(database);
        // The write lock first: another program may have stored these indexes meanwhile.
        Transaction writing(database, Transaction::Immediate);
        // One large cache for every table of the transaction: settings restored between
        // two tables would push the first one's pages out before the commit, writing them
        // twice.
        BuildSettings settings(database);
        const char* table = dataTable.c_str();
        std::vector<bool> written(contents.size(), false);
        for (size_t i = 0; i < contents.size() && writing.Began(); ++i) {
            const IndexContent& content = contents[i];
            const char* name = content.registryName.c_str();
            std::string recorded;
            if (dataset.HasIndexTable(table, name) && dataset.GetIndexSource(table, name, recorded) &&
                recorded == source.GetQuery()) {
                const std::string idx = dataset.GetIndexTable(table, name);
                if (grid_loading::IndexIsSound(dataset, idx.c_str(), xColumn.c_str(), yColumn.c_str(), source,
                                               static_cast<int64_t>(cells.size())))
                    continue;
            }
            written[i] = WriteIndexContent(dataset, content, table, source, xColumn.c_str(), yColumn.c_str(), cells,
                                           progress);
            stored = stored && written[i];
        }
        // Rows read from a damaged file are not kept as an index.
        if (!writing.Began() || database.IsDamaged() || !writing.Commit()) {
            stored = false;
            for (size_t i = 0; i < contents.size(); ++i)
                Logf(LOG_ERROR, "Index %s of table %s could not be saved; it will be built again next time.",
                     contents[i].registryName.c_str(), table);
        }
        database.Close();
    }
    // Written or not, the cells are of no more use: the view draws from its rasters and
    // the next open reads the tables. A million cells hold some fifty megabytes.
    std::vector<CellSums>().swap(cells);
    std::vector<IndexContent>().swap(contents);
    succeeded.store(stored);
    progress.SetStatus(ProgressDone);
    finished.store(true);
    endSignal.set_value();
}
