#include "render/RenderHelper.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <string>

#include <wx/brush.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>

#include <cairo.h>

#include "data/Database.h"
#include "data/Dataset.h"
#include "data/OmniString.h"
#include "data/SqlText.h"
#include "model/NeighborGridData.h"
#include "model/IndexRasterReads.h"
#include "model/GridRaster.h"
#include "model/IndexTableWrite.h"
#include "model/Lattice.h"
#include "model/Pointdata.h"
#include "model/RootDataReader.h"
#include "model/SourceRead.h"
#include "model/StemDataReader.h"
#include "model/TreeRowsReadAhead.h"
#include "model/UptakeSource.h"
#include "model/UptakeGridData.h"
#include "prefs/Preferences.h"
#include "render/BlockGridDataRenderer.h"
#include "render/CloudGridDataRenderer.h"
#include "render/ColorRamps.h"
#include "render/DrawnValues.h"
#include "render/DoublePointDataRenderer.h"
#include "render/DotPointDataRenderer.h"
#include "render/IsolineGridDataRenderer.h"
#include "render/LabelPointDataRenderer.h"
#include "render/LoadCheck.h"
#include "render/CairoPainter.h"
#include "render/LegendPicture.h"
#include "render/PaintColours.h"
#include "render/PixelBuffer.h"
#include "render/ScaleGridDataRenderer.h"
#include "render/StemSql.h"
#include "support/Log.h"
#include "support/ShortText.h"

namespace {

const wxColour kFixedRamp[] = {
    wxColour(0, 0, 150), wxColour(0, 150, 100), wxColour(100, 200, 0), wxColour(255, 255, 0),
    wxColour(255, 0, 0),
};

std::vector<wxColour> FixedRamp() {
    return std::vector<wxColour>(std::begin(kFixedRamp), std::end(kFixedRamp));
}


// The screen's layer bitmap of what a painter drew on its black image surface; a surface
// that could not be made gives the toolkit's own black bitmap (or none, where that fails too).
wxBitmap ScreenBitmap(CairoPainter& painter, int width, int height) {
    if (!painter.Ok()) return NewBlackBitmap(width, height, 32);
    cairo_surface_t* surface = painter.Surface();
    cairo_surface_flush(surface);
    {
        wxBitmap bitmap(width, height, 32);
        bool copied = false;
        if (bitmap.IsOk()) {
            PixelBuffer pixels(bitmap);
            if (pixels.Ok()) {
                pixels.CopyRgb(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface));
                copied = true;
            }
        }
        if (copied) return bitmap;
    }
    const wxImage image = ImageOfSurface(surface);
    if (!image.IsOk()) return NewBlackBitmap(width, height, 32);
    return wxBitmap(image, 32);
}

void MaskBlack(wxBitmap& bitmap) {
    if (!bitmap.IsOk()) return;  // a size the toolkit could not allocate
    bitmap.SetMask(new wxMask(bitmap, *wxBLACK));
}

// Radius in pixels below which the selected stems' highlight is never drawn.
const int kHighlightMinimumRadius = 12;

// Sizes below one pixel give a 1 x 1 bitmap: callers always get a drawable bitmap.
int AtLeastOne(int size) {
    return size < 1 ? 1 : size;
}

}  // namespace

RenderHelper::RenderHelper(wxString& path, const ProgressMonitor& monitor, IndexWriting writing, TreeRows rows,
                           TaskCalls calls)
    : readTreeRowsAhead(rows == TreeRows::ReadAhead), taskCalls(std::move(calls)) {
    Load(path, monitor, writing);
}

RenderHelper::~RenderHelper() { WaitForIndexWrite(); }

void RenderHelper::StopBackgroundWork() {
    if (treeRows) {
        treeRows->Stop();
        treeRows->Wait();
    }
    if (indexWrite) {
        indexWrite->Stop();
        indexWrite->Wait();
    }
    // The cells' rowids reader and the raster reads run on read-only companions of this
    // connection, which watch its stop flag; they are joined as the members go.
    if (database)
        if (StopFlag stop = database->GetStopFlag()) stop->store(true);
}

void RenderHelper::WaitForIndexWrite() {
    if (indexWrite) indexWrite->Wait();
}

void RenderHelper::Load(wxString& path, const ProgressMonitor& monitor, IndexWriting writing) {
    datasetPath = path;
    // A file that is no SQLite database, or an empty one, is refused before SQLite opens it:
    // opening an empty or missing path would write a new database there.
    wxString fileProblem = DatasetFileProblem(path);
    if (!fileProblem.empty()) {
        Logf(LOG_ERROR, "No root data in database file.");
        Logf(LOG_ERROR, "No stem data in database file.");
        loadError = fileProblem;
        return;
    }
    // The tables are looked up in the schema before the bookkeeping tables are written: a
    // file that is not a dataset is left exactly as it was.
    wxCharBuffer file = path.utf8_str();
    database.reset(new Database(file.data() ? file.data() : ""));
    // Cancel in the progress window stops whatever statement runs, here or on the load's
    // other connections.
    database->WatchStopFlag(monitor.GetCancelFlag());
    if (taskCalls.loadOpened) taskCalls.loadOpened(*database);
    // A schema that could not be read (the file locked, damaged, or the load stopped) says
    // nothing about the tables: a second look would only wait out the same lock again.
    const unsigned unreadSchema = FaultLocked | FaultDamaged | FaultStopped;
    hasRootData = database->HasSchemaTable("grid");
    hasStemData = !(database->GetFaults() & unreadSchema) && database->HasSchemaTable("stem");
    if (!(database->GetFaults() & unreadSchema)) {
        if (!hasRootData) Logf(LOG_ERROR, "No root data in database file.");
        if (!hasStemData) Logf(LOG_ERROR, "No stem data in database file.");
    }
    if (!hasRootData || !hasStemData) {
        loadError = DatasetFaultProblem(database->GetFaults(), false, path);
        if (!loadError.empty()) return;
        if (!hasRootData && !hasStemData)
            loadError = "The file holds neither root data (a \"grid\" table) nor stem data "
                        "(a \"stem\" table).";
        else if (!hasRootData)
            loadError = "The file holds no root data (no \"grid\" table).";
        else
            loadError = "The file holds no stem data (no \"stem\" table).";
        return;
    }

    // Uptake both as tree columns and as rows would be read twice: refused before anything
    // is written.
    const UptakeLayout layout = FindUptakeLayout(*database);
    if (layout == UptakeLayout::Both || layout == UptakeLayout::Unreadable) {
        loadError = DatasetFaultProblem(database->GetFaults(), false, path);
        if (loadError.empty())
            loadError = layout == UptakeLayout::Both ? BothUptakeLayoutsProblem() : UptakeRowsColumnsProblem();
        Logf(LOG_ERROR, "%s", static_cast<const char*>(loadError.utf8_str()));
        return;
    }
    {
        // The bookkeeping tables of a first opening are written under one write lock: two
        // programs opening a new file at once do not race, and a file another program keeps
        // locked is reported after one wait rather than one per table.
        const bool bookkept = database->HasSchemaTable("_db_info") && database->HasSchemaTable("_db_aggregations") &&
                              database->HasSchemaTable("_db_indexes");
        Transaction writing(*database, bookkept ? Transaction::Deferred : Transaction::Immediate);
        if (!bookkept && !writing.Began() && (database->GetFaults() & FaultLocked)) {
            loadError = DatasetFaultProblem(database->GetFaults(), false, path);
            return;
        }
        // The bookkeeping tables are written with the first index, once the file is known
        // to be sound: a file refused on the way is left as it came.
        dataset.reset(new Dataset(database.get(), Dataset::Bookkeeping::AtFirstWrite));
        writing.Commit();
    }
    // The extents are asked for three times and both index builds need the same cells: one
    // read of the grid serves them all.
    SourceShare share;
    // A file this program cannot write takes the usual way, which says so.
    share.deferWrites = writing == IndexWriting::InBackground && dataset->IsWritable();
    // On a reopen the stored index tables are read into rasters on a connection of their
    // own while the extents below are read on this one.
    share.rasterReads = StartStoredRasterReads(*dataset, "grid", PlotSourceOf(layout), "x_coord", "y_coord");
    // Index tables to be written: the file's check runs on another core while the grid is
    // read, so that the first write does not wait for a pass of its own.
    if (!share.rasterReads) database->StartSoundnessCheck();
    rootReader.reset(new RootDataReader(dataset.get(), "grid", monitor, &share));
    stemReader.reset(new StemDataReader(dataset.get(), "stem", ProgressMonitor(0, 0)));
    uptakeSource = MakeUptakeSource(*dataset, layout, rootReader->getTreeNames());

    // A grid table without rows has no extents: its readers' placeholders would stretch
    // the plot to 100000, so the stems alone give it.
    hasRootCells = HasRows("grid");
    if (hasRootCells) {
        plotXmin = std::min(rootReader->getxMin(), stemReader->getxMin());
        plotYmin = std::min(rootReader->getyMin(), stemReader->getyMin());
        plotXmax = std::max(rootReader->getxMax(), stemReader->getxMax());
        plotYmax = std::max(rootReader->getyMax(), stemReader->getyMax());
    } else {
        plotXmin = stemReader->getxMin();
        plotYmin = stemReader->getyMin();
        plotXmax = stemReader->getxMax();
        plotYmax = stemReader->getyMax();
    }
    gridSize = rootReader->getGridSize();
    resizePlotWindow(plotXmin, plotYmin, plotXmax, plotYmax);

    // The first index worked out in memory is written while the rest of the load goes on
    // (its raster, the tree counts): the write's first table overlaps that work on the other
    // core. The load keeps its read lock meanwhile: a write too large for its cache waits
    // for the load to put pages into the file, rather than the load's next read waiting for
    // the write's commit.
    std::unique_ptr<ReadLock> loadReading;
    share.pendingAdded = [&] {
        if (indexWrite) return;
        loadReading.reset(new ReadLock(*database));
        StartIndexWrite(share);
    };
    Query source("%s", uptakeSource->PlotSource());
    uptakeGrid.reset(new UptakeGridData(dataset.get(), source, "grid", "x_coord", "y_coord", monitor, &share));
    // A file that is damaged, or refused the first index, fails the load whatever comes
    // next: the second index would only wait for the same lock again.
    if (!FindDataProblem().empty()) {
        if (indexWrite) {
            loadReading.reset();
            indexWrite->Complete(share, false);
        }
        return;
    }
    if (hasRootCells) {
        // The grid's cell size is known now: the whole plot ends at the grid's last cell.
        plotXmax = WholePlotWindowMax(rootReader->getxMax(), stemReader->getxMax(), ViewCellSize());
        plotYmax = WholePlotWindowMax(rootReader->getyMax(), stemReader->getyMax(), ViewCellSize());
        resizePlotWindow(plotXmin, plotYmin, plotXmax, plotYmax);
    }
    neighborGrid.reset(new NeighborGridData(dataset.get(), source, "grid", "x_coord", "y_coord", monitor, &share));
    uptakeSource->AddTreesMet(share.treesMet);
    Query stemQuery("SELECT * FROM stem");
    stems.reset(new PointData(dataset.get(), stemQuery, "Tree", "Xrot0", "Yrot0", monitor));
    if (!hasRootCells)
        loadNotice = "The dataset holds no root data: its \"grid\" table has no rows. Only the "
                     "stems are shown.";
    else if (uptakeGrid && uptakeGrid->getMinimumValue() == 0 && uptakeGrid->getMaximumValue() == 0)
        loadNotice = "The dataset shows no nitrogen uptake: every cell of its \"grid\" table "
                     "holds 0, so the uptake layers stay empty.";
    if (!loadNotice.empty()) Logf(LOG_ERROR, "%s", static_cast<const char*>(loadNotice.utf8_str()));
    // A Cancel while the work was in memory, or during statements too short to be stopped,
    // ends the load here, before the write is handed the rest: nothing of it is kept.
    const bool cancelled = monitor.CancelRequested();
    if (cancelled) loadError = "Loading was cancelled.";
    if (!cancelled && FindDataProblem().empty()) {
        // The uptake raster is taken while loading, so that the first picture waits for
        // nothing: every later draw of the grid layers comes from memory (a grid worked out
        // in memory holds its raster already). The tree counts' raster, read on the other
        // connection meanwhile, is taken when a layer first needs it.
        uptakeGrid->Raster();
        loadReading.reset();  // before the write can want to commit
        if (indexWrite) {
            indexWrite->Complete(share, true);
        } else if (!uptakeSource->TreeReadsStored(*dataset) && dataset->IsWritable()) {
            // Seconds at census size: behind the load's progress window, and stopped by its
            // Cancel like any statement (the index is one statement, rolled back).
            ProgressMonitor(monitor).SetDescription("Indexing the trees' rows...");
            uptakeSource->StoreTreeReads(*dataset);
            if (monitor.CancelRequested()) {
                loadError = "Loading was cancelled.";
                return;
            }
        }
        // A tree's own index is written when it is first drawn, and a file is checked before
        // its first write: on a reopen the check runs now, on a core of its own, rather than
        // holding up that first draw.
        if (uptakeSource->HasOwnTreeRowsRead()) database->StartSoundnessCheck();
        uptakeSource->PrepareTreeRows(*database);
        StartTreeRowsReadAhead();
    } else if (indexWrite) {
        loadReading.reset();
        indexWrite->Complete(share, false);
    }
}

void RenderHelper::StartIndexWrite(SourceShare& share) {
    indexWrite = std::make_shared<IndexTableWrite>(std::string(datasetPath.utf8_str()), "grid",
                                                   Query("%s", uptakeSource->PlotSource()), "x_coord", "y_coord",
                                                   share, ProgressMonitor(0, 0), IndexTableWrite::Contents::Open);
    // What a tree's own layer reads through is stored with the plot's index tables.
    if (!uptakeSource->TreeReadsStored(*dataset)) {
        UptakeLayout layout = FindUptakeLayout(*database);
        indexWrite->SetFinalStep([layout](Dataset& writing) {
            return MakeUptakeSource(writing, layout, {})->StoreTreeReads(writing);
        });
    }
    if (taskCalls.indexWriteStarts) indexWrite->SetConnectionHook(taskCalls.indexWriteStarts);
    if (taskCalls.indexWriteMoved) indexWrite->SetProgressCall(taskCalls.indexWriteMoved);
    indexWrite->Start();
}

void RenderHelper::StartTreeRowsReadAhead() {
    if (!readTreeRowsAhead || !hasRootCells || !stems || uptakeSource->HasOwnTreeRowsRead()) return;
    std::vector<std::string> columns;
    for (stems->firstPoint(PointData::Walk::All); stems->hasMorePoints(); stems->nextPoint())
        columns.push_back(SqlBackquotedName(stems->getPointName()));
    stems->end();
    // Every tree column, also one without a stem row: the read also finds the range of
    // every tree's values (the common tree scale).
    for (const wxString& tree : uptakeSource->TreeNames()) columns.push_back(SqlBackquotedName(tree));
    // Alongside a first opening's index write: the write keeps one core busy and the read
    // takes the other, so a tree's first layer is quick as soon as the write has ended. The
    // read lets go of its lock between batches, so the write's commit waits one batch at most.
    treeRows = TreeRowsReadAhead::Start(*database, "grid", columns, {taskCalls.treeRowsStart, taskCalls.treeRowsEnded});
}

wxString RenderHelper::FindDataProblem() {
    if (!database) return loadError;
    unsigned faults = database->GetFaults();
    bool indexesMissing = false;
    if (!(faults & FaultDamaged) && !HasStoredGridIndexes()) {
        // A grid whose index could not be built for want of usable columns still loads and
        // shows what there is; only a file that refuses the index is turned away.
        if (!(faults & (FaultLocked | FaultReadOnly)) && dataset && !dataset->IsWritable())
            faults = database->GetFaults() | FaultReadOnly;
        indexesMissing = (faults & (FaultLocked | FaultReadOnly)) != 0;
    }
    wxString problem = DatasetFaultProblem(faults, indexesMissing, datasetPath);
    if (!problem.empty()) loadError = problem;
    return problem;
}

bool RenderHelper::HasRows(const char* table) {
    Database* connection = dataset->GetDatabase();
    if (!connection) return false;
    Statement probe(*connection, (std::string("SELECT 1 FROM ") + table + " LIMIT 1").c_str());
    return probe.Ok() && probe.Step();
}

bool RenderHelper::IsLoaded() const {
    return hasRootData && hasStemData && stems && loadError.empty();
}

bool RenderHelper::HasStoredGridIndexes() {
    if (!dataset || !uptakeGrid) return false;
    // Being written: stored once the write ends, or reported then.
    if (indexWrite && !indexWrite->Finished()) return true;
    for (GridData* grid : {static_cast<GridData*>(uptakeGrid.get()), static_cast<GridData*>(neighborGrid.get())}) {
        if (!grid) continue;  // the load stopped before building it
        // The name lives in a buffer the next registry call overwrites: copy it first.
        std::string table = grid->GetIndexTable();
        if (table.empty() || !dataset->HasStoredTable(table.c_str())) return false;
    }
    return true;
}

wxString RenderHelper::GetLoadError() const {
    return loadError;
}

wxString RenderHelper::GetDataProblem() {
    if (!loadError.empty()) return loadError;
    if (!database) return wxString();
    // Only what went wrong since the load counts here: a missing index was the load's to report.
    return DatasetFaultProblem(database->GetFaults(), false, datasetPath);
}

wxString RenderHelper::GetLoadNotice() const {
    return loadNotice;
}

double RenderHelper::getPlotXmin() { return plotXmin; }
double RenderHelper::getPlotYmin() { return plotYmin; }
double RenderHelper::getPlotXmax() { return plotXmax; }
double RenderHelper::getPlotYMax() { return plotYmax; }
double RenderHelper::getWindowXmin() { return windowXmin; }
double RenderHelper::getWindowYmin() { return windowYmin; }
double RenderHelper::getWindowXmax() { return windowXmax; }
double RenderHelper::getWindowYMax() { return windowYmax; }
void RenderHelper::setWindowXmin(double value) { windowXmin = value; }
void RenderHelper::setWindowYmin(double value) { windowYmin = value; }
void RenderHelper::setWindowXmax(double value) { windowXmax = value; }
void RenderHelper::setWindowYMax(double value) { windowYmax = value; }

void RenderHelper::resizePlotWindow(double xmin, double ymin, double xmax, double ymax) {
    windowXmin = xmin;
    windowYmin = ymin;
    windowXmax = xmax;
    windowYmax = ymax;
}

double RenderHelper::getGridSize() { return gridSize; }

double RenderHelper::ViewCellSize() {
    if (!uptakeGrid || !hasRootCells) return 0.0;
    const double cell = LatticeSpacing(uptakeGrid->getGridSize(), uptakeGrid->getXMin(), uptakeGrid->getXMax());
    return std::isfinite(cell) && cell > 0 ? cell : 0.0;
}

void RenderHelper::setViewOptions(const ViewOptions& options) { viewOptions = options; }

ViewTransform RenderHelper::getViewTransform(int width, int height) {
    return ViewTransform(windowXmin, windowYmin, windowXmax, windowYmax, width, height, ViewCellSize(),
                         viewOptions);
}

Dataset* RenderHelper::GetDataset() { return dataset.get(); }

void RenderHelper::setDrawFromMemory(bool fromMemory) { drawFromMemory = fromMemory; }

std::vector<wxString> RenderHelper::getTreeNames() {
    // A helper that did not load has no trees to offer, whichever table it found.
    if (!IsLoaded()) return {};
    return uptakeSource->TreeNames();
}

std::vector<wxString> RenderHelper::getAttributeNames() {
    if (!IsLoaded()) return {};
    std::vector<wxString> headers = stems->getHeaders();
    if (headers.size() <= 3) return {};
    return std::vector<wxString>(headers.begin() + 3, headers.end());
}

wxColour RenderHelper::InterpolateColor(wxColour from, wxColour to, int steps, int i) {
    auto channel = [steps, i](int start, int end) -> unsigned char {
        // No steps means no way from start: stay at start.
        const double share = steps == 0 ? 0.0 : static_cast<double>(end - start) / steps * i;
        const double value = std::trunc(start + share);
        if (!std::isfinite(value) || std::fabs(value) > 1e15) return static_cast<unsigned char>(start);
        return static_cast<unsigned char>(static_cast<long long>(value) & 0xFF);
    };
    return wxColour(channel(from.Red(), to.Red()), channel(from.Green(), to.Green()),
                    channel(from.Blue(), to.Blue()), 255);
}

namespace {

// The ramp the preferences choose, lowest values first.
std::vector<wxColour> PreferredRamp() {
    if (!gPrefs) return FixedRamp();
    if (!gPrefs->GetUseCustomColors()) {
        const RampPreset* preset = FindRampPreset(gPrefs->GetRampPreset());
        if (!preset) return FixedRamp();
        return SteppedRamp(*preset, static_cast<int>(std::size(kFixedRamp)));
    }
    const wxColour low = gPrefs->GetLowColor();
    const wxColour high = gPrefs->GetHighColor();
    const int steps = gPrefs->GetColorSteps();
    std::vector<wxColour> ramp;
    for (int i = 0; i < steps; ++i) ramp.push_back(RenderHelper::InterpolateColor(low, high, steps, i));
    return ramp;
}

}  // namespace

std::vector<wxColour> RenderHelper::BuildColorRamp() {
    std::vector<wxColour> ramp = PreferredRamp();
    if (gPrefs && gPrefs->GetReverseRamp()) std::reverse(ramp.begin(), ramp.end());
    return ramp;
}

wxColour RenderHelper::SmoothLowColor() {
    if (!gPrefs) return wxColour(0, 0, 255);
    return gPrefs->GetReverseRamp() ? gPrefs->GetHighColor() : gPrefs->GetLowColor();
}

wxColour RenderHelper::SmoothHighColor() {
    if (!gPrefs) return wxColour(255, 0, 0);
    return gPrefs->GetReverseRamp() ? gPrefs->GetLowColor() : gPrefs->GetHighColor();
}

ColorClasses RenderHelper::PlotClasses(GridData* grid, int count) {
    const ClassRule rule = gPrefs ? gPrefs->GetClassRule() : ClassRule::Equal;
    const double minimum = grid ? grid->getMinimumValue() : 0, maximum = grid ? grid->getMaximumValue() : 0;
    if (rule == ClassRule::Equal || !grid) return ColorClasses::Equal(minimum, maximum, count);
    const auto key = std::make_tuple(grid, rule, count);
    auto found = plotClasses.find(key);
    if (found != plotClasses.end()) return found->second;
    std::vector<double> values = DrawnValues(grid, dataset.get(), drawFromMemory);
    // Nothing read (a grid without a drawn cell, or a read that failed) is not kept: the
    // next draw looks again.
    const bool keep = !values.empty();
    ColorClasses classes = ColorClasses::FromValues(rule, std::move(values), minimum, maximum, count);
    if (keep) plotClasses.emplace(key, classes);
    return classes;
}

bool RenderHelper::UsesSmoothGradient() {
    return gPrefs && gPrefs->GetUseCustomColors() && gPrefs->GetSmoothGradient();
}

void RenderHelper::DropIndexTables() {
    WaitForIndexWrite();
    if (dataset) dataset->DropAllIndexTables();
    // What was read from the dropped tables goes with them.
    if (uptakeGrid) uptakeGrid->DropRaster();
    if (neighborGrid) neighborGrid->DropRaster();
    stemGrids.clear();
    smallestDrawn.clear();
    plotClasses.clear();
    indexesDropped = true;
}

bool RenderHelper::CanDrawFrom(GridData* grid) {
    // A grid whose table is gone has nothing to draw; reading it would only fail.
    if (!grid || indexesDropped) return false;
    // While the tables are written the grids are drawn from memory, where the renderers can;
    // otherwise the drawing waits for the tables.
    if (indexWrite && !indexWrite->Finished()) {
        if (drawFromMemory && grid->Raster()) return true;
        WaitForIndexWrite();
    }
    const char* table = grid->GetIndexTable();
    return table && *table;
}

template <typename PointRenderer>
wxBitmap RenderHelper::DrawStems(PointRenderer& renderer, const wxColour& colour, const wxBitmap& target) {
    // Each renderer's own addColor: the label renderer keeps its colour apart.
    renderer.addColor(colour);
    SetUpRenderer(renderer, target);
    if (isGreyingOut()) renderer.greyOutAllBut(MarkedStemSet());
    return renderer.render(stems.get());
}

wxBitmap RenderHelper::getbitmap(unsigned int layers, int width, int height) {
    width = AtLeastOne(width);
    height = AtLeastOne(height);
    CairoPainter painter = CairoPainter::Image(width, height, 1.0);
    if (IsLoaded() && painter.Ok()) paintLayers(painter, layers, width, height);
    wxBitmap result = ScreenBitmap(painter, width, height);
    MaskBlack(result);
    return result;
}

void RenderHelper::paintLayers(Painter& painter, unsigned int layers, int width, int height) {
    if (!IsLoaded()) return;
    figurePainter = &painter;
    wxBitmap none;
    DrawPlotLayers(layers, AtLeastOne(width), AtLeastOne(height), none);
    figurePainter = nullptr;
}

void RenderHelper::DrawPlotLayers(unsigned int layers, int width, int height, wxBitmap& result) {
    const double xmin = windowXmin, ymin = windowYmin, xmax = windowXmax, ymax = windowYmax;
    {
        static const unsigned int kOrder[] = {
            LayerUptakeBlocks, LayerCountBlocks,   LayerUptakeClouds, LayerCountClouds,
            LayerUptakeIsolines, LayerCountIsolines, LayerStemsCrown,  LayerStemsPlain,
            LayerStemsDbh,     LayerStemLabels,    LayerMarkedStems,  LayerScale,
        };
        for (unsigned int bit : kOrder) {
            if (!(layers & bit)) continue;
            // The grid of the uptake layers, or of the tree-count layers.
            GridData* const grid = (bit & (LayerUptakeBlocks | LayerUptakeIsolines))
                                       ? static_cast<GridData*>(uptakeGrid.get())
                                       : static_cast<GridData*>(neighborGrid.get());
            switch (bit) {
            case LayerUptakeBlocks:
            case LayerCountBlocks: {
                if (!CanDrawFrom(grid)) break;
                BlockGridDataRenderer renderer(xmin, ymin, xmax, ymax, width, height);
                const std::vector<wxColour> ramp = BuildColorRamp();
                for (const wxColour& colour : ramp) renderer.addColor(colour);
                if (UsesSmoothGradient())
                    renderer.setSmoothRamp(SmoothLowColor(), SmoothHighColor());
                else
                    renderer.setClasses(PlotClasses(grid, static_cast<int>(ramp.size())));
                SetUpRenderer(renderer, result);
                result = renderer.render(grid);
                break;
            }
            case LayerUptakeClouds:
            case LayerCountClouds: {
                // Both cloud layers draw the uptake grid; only the colour differs.
                if (!CanDrawFrom(uptakeGrid.get())) break;
                CloudGridDataRenderer renderer(xmin, ymin, xmax, ymax, width, height);
                renderer.addColor(bit == LayerUptakeClouds ? wxColour(255, 0, 0) : wxColour(0, 0, 255));
                if (UsesSmoothGradient()) renderer.setSmoothRamp(SmoothLowColor(), SmoothHighColor());
                SetUpRenderer(renderer, result);
                result = renderer.render(uptakeGrid.get());
                break;
            }
            case LayerUptakeIsolines:
            case LayerCountIsolines: {
                if (!CanDrawFrom(grid)) break;
                IsolineGridDataRenderer renderer(xmin, ymin, xmax, ymax, width, height, dataset.get());
                for (const wxColour& colour : BuildColorRamp()) renderer.addColor(colour);
                SetUpRenderer(renderer, result);
                result = renderer.render(grid);
                break;
            }
            case LayerStemsCrown:
            case LayerStemsDbh: {
                DoublePointDataRenderer renderer(xmin, ymin, xmax, ymax, width, height);
                renderer.setdiameter(bit == LayerStemsCrown ? "Crown_d_m" : "dbh");
                // A size marked missing would otherwise be drawn as a size of 0 or -1.
                renderer.setSkipMissing(true);
                result = DrawStems(renderer, bit == LayerStemsCrown ? wxColour(0, 150, 0) : wxColour(150, 60, 0), result);
                skippedStems[bit] = renderer.skippedCount();
                break;
            }
            case LayerStemsPlain: {
                DotPointDataRenderer renderer(xmin, ymin, xmax, ymax, width, height);
                result = DrawStems(renderer, wxColour(200, 100, 0), result);
                break;
            }
            case LayerStemLabels: {
                // (1, 1, 1), not black: black is the transparency key.
                LabelPointDataRenderer renderer(xmin, ymin, xmax, ymax, width, height);
                result = DrawStems(renderer, wxColour(1, 1, 1), result);
                skippedStems[bit] = renderer.leftOutCount();
                break;
            }
            case LayerMarkedStems:
                DrawMarkedStems(result, xmin, ymin, xmax, ymax, width, height);
                break;
            case LayerScale: {
                ScaleGridDataRenderer renderer(xmin, ymin, xmax, ymax, width, height);
                renderer.addColor(ForegroundColor());
                // Dark marks for print stay legible over dark cells.
                if (gPrefs && gPrefs->GetBackground() == MapBackground::White) renderer.setHalo(BackgroundColor());
                SetUpRenderer(renderer, result);
                result = renderer.render(neighborGrid.get());
                break;
            }
            }
        }
    }
}

wxColour RenderHelper::BackgroundColor() {
    return BackgroundColour(gPrefs ? gPrefs->GetBackground() : MapBackground::Black);
}

wxColour RenderHelper::ForegroundColor() {
    return ForegroundColour(gPrefs ? gPrefs->GetBackground() : MapBackground::Black);
}

wxColour RenderHelper::OutsideColor() {
    // Apart from every step a grid layer may be drawn in: the plot's ramp and the trees'.
    std::vector<wxColour> steps = BuildColorRamp();
    for (const wxColour& fixed : FixedRamp()) steps.push_back(fixed);
    return OutsideColour(gPrefs ? gPrefs->GetBackground() : MapBackground::Black, steps);
}

wxBitmap RenderHelper::getBackdrop(int width, int height) {
    width = AtLeastOne(width);
    height = AtLeastOne(height);
    CairoPainter painter = CairoPainter::Image(width, height, 1.0);
    if (painter.Ok()) paintBackdrop(painter, width, height);
    return ScreenBitmap(painter, width, height);
}

void RenderHelper::paintBackdrop(Painter& painter, int width, int height) {
    DrawBackdrop(AtLeastOne(width), AtLeastOne(height), [&](int x, int y, int w, int h, const wxColour& colour) {
        painter.FillRect(x, y, w, h, ToPaint(colour));
    });
}

void RenderHelper::DrawBackdrop(int width, int height,
                                const std::function<void(int, int, int, int, const wxColour&)>& fill) {
    const wxColour inside = BackgroundColor();
    const ViewTransform view = getViewTransform(width, height);
    if (!IsLoaded() || !view.Ok()) {
        fill(0, 0, width, height, inside);
        return;
    }
    fill(0, 0, width, height, OutsideColor());
    // The blocks of the grid's first and last cells on each axis, as the block layer places
    // them (each one pixel wider than its cell), bound the inside; without cells, the stems'.
    double x0 = plotXmin, x1 = plotXmax, y0 = plotYmin, y1 = plotYmax;
    if (hasRootCells && uptakeGrid && uptakeGrid->getXMin() <= uptakeGrid->getXMax()) {
        x0 = uptakeGrid->getXMin();
        x1 = uptakeGrid->getXMax();
        y0 = uptakeGrid->getYMin();
        y1 = uptakeGrid->getYMax();
    }
    const double cell = view.CellSize();
    const int blockWidth = cell > 0 ? TruncatePixel(cell * view.ScaleX() + 1.0) : 0;
    const int blockHeight = cell > 0 ? TruncatePixel(cell * view.ScaleY() + 1.0) : 0;
    const long long left = TruncatePixel(view.CellLeft(x0));
    const long long right = static_cast<long long>(TruncatePixel(view.CellLeft(x1))) + blockWidth;
    const double topCell = view.NorthUp() ? y1 : y0, bottomCell = view.NorthUp() ? y0 : y1;
    const long long top = TruncatePixel(view.CellTop(topCell));
    const long long bottom = static_cast<long long>(TruncatePixel(view.CellTop(bottomCell))) + blockHeight;
    const long long l = std::max(left, 0LL), r = std::min(right, static_cast<long long>(width));
    const long long t = std::max(top, 0LL), b = std::min(bottom, static_cast<long long>(height));
    if (l < r && t < b)
        fill(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t), inside);
}

void RenderHelper::SetUpRenderer(GridDataRenderer& renderer, const wxBitmap& target) {
    renderer.setBitmap(target);
    renderer.setPainter(figurePainter);
    // The plot grid's cell, also for a tree's own grid: a tree drawing from scattered cells
    // has a wider spacing, and its layers must line up with the plot's.
    renderer.setCellSize(ViewCellSize());
    renderer.setViewOptions(viewOptions);
    renderer.setDrawFromMemory(drawFromMemory);
    renderer.setDataset(dataset.get());
}

void RenderHelper::SetUpRenderer(DotPointDataRenderer& renderer, const wxBitmap& target) {
    renderer.setBitmap(target);
    renderer.setPainter(figurePainter);
    renderer.setCellSize(ViewCellSize());
    renderer.setViewOptions(viewOptions);
}

void RenderHelper::DrawMarkedStems(wxBitmap& result, double xmin, double ymin, double xmax,
                                   double ymax, int width, int height) {
    if (markedStems.empty()) return;
    // One IN list, not a chain of ORs: SQLite refuses an expression a thousand terms deep,
    // and thousands of stems may be selected.
    std::string condition = "Tree IN (";
    for (const wxString& name : markedStems) {
        if (&name != &markedStems.front()) condition += ", ";
        condition += SqlStringLiteral(name);
    }
    condition += ")";
    Query query("SELECT * FROM stem WHERE %s", condition.c_str());
    PointData marked(dataset.get(), query, "Tree", "Xrot0", "Yrot0", ProgressMonitor(0, 0));
    DoublePointDataRenderer renderer(xmin, ymin, xmax, ymax, width, height);
    // A disc that stands out on the background: white on black, dark on white.
    renderer.addColor(ForegroundColor());
    SetUpRenderer(renderer, result);
    // Many datasets store the DBH in metres, which scales to a ring of a pixel or two:
    // a selected stem is always marked at least this large.
    renderer.setMinimumRadius(kHighlightMinimumRadius);
    result = renderer.render(&marked);
}

wxBitmap RenderHelper::getStemBitmap(unsigned int layers, wxString name, int width, int height) {
    const wxColour colour = getStemColor(name);
    width = AtLeastOne(width);
    height = AtLeastOne(height);
    CairoPainter painter = CairoPainter::Image(width, height, 1.0);
    if (IsLoaded() && painter.Ok()) paintStemLayers(painter, layers, name, width, height);
    (void)colour;
    wxBitmap result = ScreenBitmap(painter, width, height);
    MaskBlack(result);
    return result;
}

void RenderHelper::paintStemLayers(Painter& painter, unsigned int layers, const wxString& name, int width,
                                   int height) {
    if (!IsLoaded()) return;
    const wxColour colour = getStemColor(name);
    figurePainter = &painter;
    wxBitmap none;
    DrawStemLayers(layers, name, colour, AtLeastOne(width), AtLeastOne(height), none);
    figurePainter = nullptr;
}

void RenderHelper::DrawStemLayers(unsigned int layers, const wxString& name, const wxColour& colour, int width,
                                  int height, wxBitmap& result) {
    if (hasTreeColumn(name)) {
        static const unsigned int kOrder[] = {StemLayerBlocks, StemLayerCloud, StemLayerIsolines};
        for (unsigned int bit : kOrder) {
            if (!(layers & bit)) continue;
            UptakeGridData* stemGrid = StemGrid(name);
            // A grid whose index table could not be stored has nothing to draw from.
            if (!stemGrid || !CanDrawFrom(stemGrid)) continue;
            UptakeGridData& grid = *stemGrid;
            double low = 0, high = 0;
            const bool colourRange = TreeColourRange(&grid, low, high);
            if (bit == StemLayerBlocks) {
                BlockGridDataRenderer renderer(windowXmin, windowYmin, windowXmax, windowYmax, width, height);
                for (const wxColour& fixed : FixedRamp()) renderer.addColor(fixed);
                if (colourRange) renderer.setValueRange(low, high);
                SetUpRenderer(renderer, result);
                result = renderer.render(&grid);
            } else if (bit == StemLayerCloud) {
                CloudGridDataRenderer renderer(windowXmin, windowYmin, windowXmax, windowYmax, width, height);
                renderer.addColor(colour);
                SetUpRenderer(renderer, result);
                result = renderer.render(&grid);
            } else {
                IsolineGridDataRenderer renderer(windowXmin, windowYmin, windowXmax, windowYmax, width,
                                                 height, dataset.get());
                for (const wxColour& fixed : FixedRamp()) renderer.addColor(fixed);
                if (colourRange) renderer.setValueRange(low, high);
                SetUpRenderer(renderer, result);
                result = renderer.render(&grid);
            }
        }
    }
}

bool RenderHelper::hasTreeColumn(const wxString& name) {
    if (!IsLoaded()) return false;
    const std::vector<wxString>& trees = uptakeSource->TreeNames();
    return std::find(trees.begin(), trees.end(), name) != trees.end();
}

Legend RenderHelper::getLegend(unsigned int plotLayers, unsigned int stemLayers, const std::vector<wxString>& trees) {
    Legend legend;
    legend.background = BackgroundColor();
    if (!IsLoaded() || !hasRootCells) return legend;
    const bool smooth = UsesSmoothGradient();
    const wxColour low = SmoothLowColor();
    const wxColour high = SmoothHighColor();
    auto add = [&legend](LegendSection section) {
        if (section.bar || !section.entries.empty() || section.hasZeroEntry) legend.sections.push_back(std::move(section));
    };
    // Values from minimum to maximum; the smallest shown, even when tiny, as other than 0.
    auto rangeLabel = [](double minimum, double maximum) {
        const int decimals = LegendDecimals((maximum - minimum) / 100);
        return LegendNumber(minimum, DecimalsShowing(minimum, decimals)) + wxString::FromUTF8(" \u2013 ") +
               LegendNumber(maximum, decimals);
    };
    // A grid without a single value keeps its readers' start values, minimum above maximum:
    // such a range is said in words.
    const wxString noUptake = wxString::FromUTF8(kNoUptake);

    // The plot's grid layers, in drawing order; both cloud layers draw the uptake grid.
    struct GridLayer {
        unsigned int bit;
        const char* title;
        bool counts;
    };
    static const GridLayer kPlotGridLayers[] = {
        {LayerUptakeBlocks, "Total Nitrogen Uptake (blocks)", false},
        {LayerCountBlocks, "# of Trees Drawing (blocks)", true},
        {LayerUptakeClouds, "Total Nitrogen Uptake (clouds)", false},
        {LayerCountClouds, "# of Trees Drawing (clouds)", false},
        {LayerUptakeIsolines, "Total Nitrogen Uptake (isoline)", false},
        {LayerCountIsolines, "# of Tree Drawing (isoline)", true},
    };
    for (const GridLayer& layer : kPlotGridLayers) {
        if (!(plotLayers & layer.bit)) continue;
        GridData* grid = layer.counts ? static_cast<GridData*>(neighborGrid.get()) : uptakeGrid.get();
        if (!CanDrawFrom(grid)) continue;
        const wxString title = wxString::FromUTF8(layer.title);
        const wxString unit = wxString::FromUTF8(layer.counts ? kTreesUnit : kUptakeUnit);
        const double minimum = grid->getMinimumValue(), maximum = grid->getMaximumValue();
        const bool blocks = layer.bit == LayerUptakeBlocks || layer.bit == LayerCountBlocks;
        const bool clouds = layer.bit == LayerUptakeClouds || layer.bit == LayerCountClouds;
        if (blocks || clouds) {
            // Blocks and clouds leave the cells of 0 undrawn, so they show the background:
            // the legend says so, and its steps start at the smallest value drawn.
            const double lowest = SmallestDrawnValue(grid);
            LegendSection section;
            if (std::isnan(lowest)) {
                section.title = title;
                section.unit = unit;
            } else if (smooth) {
                section = SmoothSection(title, unit, low, high, minimum, maximum, layer.counts);
                if (lowest > minimum)
                    section.minimumLabel =
                        LegendNumber(lowest, layer.counts ? 0 : DecimalsShowing(lowest, LegendDecimals((maximum - minimum) / 100)));
            } else if (blocks) {
                const std::vector<wxColour> ramp = BuildColorRamp();
                section = SteppedSection(title, unit,
                                         ClassLegendEntries(ramp, PlotClasses(grid, static_cast<int>(ramp.size())),
                                                            minimum, maximum, layer.counts, lowest),
                                         minimum, maximum, layer.counts);
            } else {
                // One colour; the number of dots in a cell grows with its value.
                const wxColour dots = layer.bit == LayerUptakeClouds ? wxColour(255, 0, 0) : wxColour(0, 0, 255);
                section = SteppedSection(title, unit, {{dots, lowest, maximum, rangeLabel(lowest, maximum)}}, minimum,
                                         maximum, false);
            }
            section.hasZeroEntry = true;
            section.zeroEntry = ZeroEntry(legend.background, layer.counts);
            add(std::move(section));
        } else {
            add(SteppedSection(title, unit, IsolineLegendEntries(BuildColorRamp(), minimum, maximum, layer.counts),
                               minimum, maximum, layer.counts));
        }
    }

    // The per-tree layers: the fixed ramp over each tree's own range (or the scale every
    // tree shares), and one cloud entry per tree in the tree's colour.
    std::vector<wxString> drawn;
    if (stemLayers)
        for (const wxString& tree : trees)
            if (std::find(drawn.begin(), drawn.end(), tree) == drawn.end() && hasTreeColumn(tree)) drawn.push_back(tree);
    const wxString uptakeUnit = wxString::FromUTF8(kUptakeUnit);
    const bool commonScale = gPrefs && gPrefs->GetTreeScale() == TreeScale::Common;
    const wxString treeUnit =
        uptakeUnit + (commonScale ? ", one scale for all trees" : ", this tree's own range");
    const wxString notDrawn = "not drawn: its index table could not be stored in the file";
    // What a tree's section says instead of its values: "" when it has values to show. A
    // tree's source holds only its cells other than 0, so no cell at all is no uptake.
    auto withoutValues = [&](UptakeGridData* grid) -> wxString {
        if (!(grid->getXMin() <= grid->getXMax())) return noUptake;
        if (!CanDrawFrom(grid)) return notDrawn;
        if (!(grid->getMinimumValue() <= grid->getMaximumValue())) return noUptake;
        return wxString();
    };
    // One section per tree for the stepped per-tree layers, in the fixed colours.
    auto addSteppedPerTree = [&](const char* title, bool blocks) {
        for (const wxString& tree : drawn)
            if (UptakeGridData* grid = StemGrid(tree)) {
                const double minimum = grid->getMinimumValue(), maximum = grid->getMaximumValue();
                std::vector<LegendEntry> entries;
                double from = minimum, to = maximum;
                const wxString instead = withoutValues(grid);
                if (!instead.empty())
                    entries.push_back({legend.background, 0, 0, instead});
                else if (TreeColourRange(grid, from, to))
                    entries = blocks ? BlockLegendEntries(FixedRamp(), from, to, false, minimum, maximum)
                                     : IsolineLegendEntries(FixedRamp(), from, to, false);
                LegendSection section = SteppedSection(title + ShortText(tree), treeUnit, std::move(entries), from, to, false);
                add(std::move(section));
            }
    };
    if (stemLayers & StemLayerBlocks) addSteppedPerTree("Nitrogen Uptake (Blocks): ", true);
    if (stemLayers & StemLayerCloud) {
        std::vector<LegendEntry> entries;
        for (const wxString& tree : drawn)
            if (UptakeGridData* grid = StemGrid(tree)) {
                auto known = stemColors.find(tree);
                const wxColour colour = known != stemColors.end() ? known->second : wxColour(128, 128, 128);
                const double minimum = grid->getMinimumValue(), maximum = grid->getMaximumValue();
                const wxString instead = withoutValues(grid);
                const wxString values = instead.empty() ? rangeLabel(minimum, maximum) : instead;
                entries.push_back({colour, minimum, maximum, ShortText(tree) + ": " + values});
            }
        LegendSection section = SteppedSection("Nitrogen Uptake (Cloud)", uptakeUnit, std::move(entries), 0, 0, false);
        // One row per tree, however many: each stands for a tree, not a step.
        section.bar = false;
        add(std::move(section));
    }
    if (stemLayers & StemLayerIsolines) addSteppedPerTree("Nitrogen Uptake (Isoline): ", false);
    return legend;
}

bool RenderHelper::TreeColourRange(GridData* grid, double& minimum, double& maximum) {
    if (!grid) return false;
    minimum = grid->getMinimumValue();
    maximum = grid->getMaximumValue();
    if (!(minimum <= maximum)) return false;
    double commonLow = 0, commonHigh = 0;
    if (gPrefs && gPrefs->GetTreeScale() == TreeScale::Common && CommonTreeRange(commonLow, commonHigh)) {
        minimum = std::min(minimum, commonLow);
        maximum = std::max(maximum, commonHigh);
    }
    return true;
}

bool RenderHelper::CommonTreeRange(double& minimum, double& maximum) {
    if (commonRangeState == 0) {
        commonRangeState = -1;
        double smallest = HUGE_VAL, largest = -HUGE_VAL;
        bool known = false;
        // The read of the trees' rows goes through every tree column anyway.
        if (treeRows) {
            treeRows->Wait();
            known = treeRows->ValueRange(smallest, largest);
        }
        const std::string sql = uptakeSource ? uptakeSource->TreeValuesSelect() : std::string();
        Database* connection = dataset ? dataset->GetDatabase() : nullptr;
        if (!known && connection && !sql.empty()) {
            // Without it (a file that cannot be opened twice, a grid without rowid, a read cut
            // short), one pass of its own.
            Statement rows(*connection, sql.c_str());
            while (rows.Ok() && rows.Step())
                for (int k = 0; k < rows.ColumnCount(); ++k) {
                    const int type = rows.ColumnType(k);
                    if (type != 1 && type != 2) continue;  // text, blobs and NULL are no uptake
                    const double value = rows.ColumnDouble(k);
                    if (value == 0 || std::isnan(value)) continue;
                    smallest = std::min(smallest, value);
                    largest = std::max(largest, value);
                }
            known = rows.Ok();
        }
        if (known && smallest <= largest) {
            commonRangeState = 1;
            commonMinimum = std::min(0.0, smallest);
            commonMaximum = largest;
        }
    }
    minimum = commonMinimum;
    maximum = commonMaximum;
    return commonRangeState == 1;
}

double RenderHelper::SmallestDrawnValue(GridData* grid) {
    if (!grid) return NAN;
    const double minimum = grid->getMinimumValue(), maximum = grid->getMaximumValue();
    if (!(minimum <= maximum)) return NAN;
    // The minimum itself unless it is 0 (a value below 0 is drawn too).
    if (minimum != 0) return minimum;
    if (!(maximum > 0)) return NAN;
    auto found = smallestDrawn.find(grid);
    if (found != smallestDrawn.end()) return found->second;
    double smallest = NAN;
    GridRaster::Window everywhere;
    const GridRaster* raster = drawFromMemory ? grid->Raster() : nullptr;
    if (raster && GridRaster::WindowOf(-DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, everywhere)) {
        // The values as the layers read them, in single precision.
        raster->ForEach(everywhere, [&smallest](double, double, double value, size_t) {
            if (value > 0 && !(value >= smallest)) smallest = value;
        });
    } else if (dataset && dataset->GetDatabase()) {
        const std::string table = grid->GetIndexTable();
        if (!table.empty()) {
            const std::string sql =
                "SELECT count FROM " + TableIdentifier(table.c_str()) + " WHERE count > 0 ORDER BY count LIMIT 1";
            Statement lowest(*dataset->GetDatabase(), sql.c_str());
            if (lowest.Ok() && lowest.Step()) smallest = static_cast<float>(lowest.ColumnDouble(0));
        }
    }
    smallestDrawn[grid] = smallest;
    return smallest;
}

UptakeGridData* RenderHelper::StemGrid(const wxString& name) {
    auto found = stemGrids.find(name);
    if (found != stemGrids.end()) {
        if (found->second->IndexIsItsOwn()) return found->second.get();
        // Its index table is gone, or its registry name now names another tree's source
        // (the tables were deleted and built again): build this tree's own again.
        stemGrids.erase(found);
    }
    if (indexesDropped || !uptakeSource || StemWaits(name)) return nullptr;
    WaitForIndexWrite();  // ended: only its thread is left to join
    std::string sourceText, rowsText;
    StemGridQueries(name, sourceText, rowsText);
    Query source("%s", sourceText.c_str());
    Query rows;
    if (!rowsText.empty()) rows.SetQuery("%s", rowsText.c_str());
    std::unique_ptr<UptakeGridData> grid(
        new UptakeGridData(dataset.get(), source, "grid", "x_coord", "y_coord", ProgressMonitor(0, 0), nullptr, rows));
    UptakeGridData* made = grid.get();
    stemGrids[name] = std::move(grid);
    return made;
}

bool RenderHelper::StemGridPending(const wxString& name) {
    auto found = stemGrids.find(name);
    if (found != stemGrids.end() && found->second->IndexIsItsOwn()) return false;
    return !indexesDropped && uptakeSource && dataset && !StemWaits(name);
}

void RenderHelper::StemGridQueries(const wxString& name, std::string& source, std::string& rowsOfSource) {
    source = uptakeSource->TreeSource(name);
    rowsOfSource.clear();
    // The same rows, read where the read ahead found them rather than in the whole grid.
    std::string where;
    if (treeRows && treeRows->RowCondition(SqlBackquotedName(name), where))
        rowsOfSource = source + " AND " + where;
    else if (uptakeSource->HasOwnTreeRowsRead())
        rowsOfSource = uptakeSource->TreeRows(*dataset, name);
}

bool RenderHelper::StemWaits(const wxString& name) {
    return stemGrids.find(name) == stemGrids.end() && StemBuildsWait();
}

bool RenderHelper::StemBuildsWait() {
    return (indexWrite && !indexWrite->Finished()) || (stemsWaitForTreeRows && treeRows && !treeRows->Ended());
}

bool RenderHelper::StemsWaitForTreeRowsAlone() {
    return StemBuildsWait() && !(indexWrite && !indexWrite->Finished());
}

void RenderHelper::MarkStem(const wxString& name) {
    if (std::find(markedStems.begin(), markedStems.end(), name) == markedStems.end())
        markedStems.push_back(name);
}

void RenderHelper::unMarkStem(const wxString& name) {
    auto found = std::find(markedStems.begin(), markedStems.end(), name);
    if (found != markedStems.end()) markedStems.erase(found);
}

void RenderHelper::MarkStems(const std::vector<wxString>& names) {
    if (names.size() == 1) return MarkStem(names.front());
    std::set<wxString> marked(markedStems.begin(), markedStems.end());
    for (const wxString& name : names)
        if (marked.insert(name).second) markedStems.push_back(name);
}

void RenderHelper::unMarkStems(const std::set<wxString>& names) {
    if (names.empty()) return;
    markedStems.erase(std::remove_if(markedStems.begin(), markedStems.end(),
                                     [&names](const wxString& name) { return names.count(name) != 0; }),
                      markedStems.end());
}

const std::vector<wxString>& RenderHelper::getMarkedStems() const {
    return markedStems;
}

std::set<wxString> RenderHelper::MarkedStemSet() const {
    return std::set<wxString>(markedStems.begin(), markedStems.end());
}

int RenderHelper::getSkippedStems(unsigned int layer) const {
    auto found = skippedStems.find(layer);
    return found == skippedStems.end() ? 0 : found->second;
}

wxColour RenderHelper::getStemColor(const wxString& name) {
    auto found = stemColors.find(name);
    const wxColour background = BackgroundColor();
    const bool drawn = drawnStemColors.count(name) != 0;
    if (found == stemColors.end() || (drawn && !StandsOut(found->second, background))) {
        // Drawn from the process-wide generator as ever, and drawn again while it would
        // vanish on the background: a colour that shows is the one it always was.
        wxColour colour;
        for (int tries = 0; tries < 64; ++tries) {
            const int r1 = std::rand();
            const int r2 = std::rand();
            const int r3 = std::rand();
            colour = wxColour(r3 % 255, r2 % 255, r1 % 255, 255);
            if (StandsOut(colour, background)) break;
        }
        // Past all hope of chance, blended towards the opposite of the background until it shows.
        const wxColour last = colour, away = ForegroundColor();
        for (int tenths = 1; tenths <= 10 && !StandsOut(colour, background); ++tenths)
            colour = SmoothColour(last, away, tenths / 10.0);
        stemColors[name] = colour;
        drawnStemColors.insert(name);
        found = stemColors.find(name);
    }
    return found->second;
}

void RenderHelper::setStemColor(const wxString& name, const wxColour& colour) {
    stemColors[name] = colour;
    drawnStemColors.erase(name);
}

double RenderHelper::getStemAttribute(const wxString& name, const wxString& attribute) {
    if (!stems) return 0.0;
    // A stem without a position is not drawn, but its attributes are still its own.
    for (stems->firstPoint(PointData::Walk::All); stems->hasMorePoints(); stems->nextPoint()) {
        if (stems->getPointName() == name) {
            const double value = stems->getPointAttribute(attribute);
            stems->end();
            return value;
        }
    }
    stems->end();
    return 0.0;
}

bool RenderHelper::findStemAttribute(const wxString& name, const wxString& attribute, double& value) {
    if (!stems) return false;
    bool found = false;
    for (stems->firstPoint(); stems->hasMorePoints(); stems->nextPoint()) {
        if (stems->getPointName() == name) {
            value = stems->getStoredPointAttribute(attribute);
            found = value != -1.0;
            break;
        }
    }
    stems->end();
    return found;
}

bool RenderHelper::findStemRow(const wxString& name, StoredPointRow& row) {
    return stems && stems->findStoredRow(name, row);
}

bool RenderHelper::hasStemRow(const wxString& name) { return stems && stems->hasPoint(name); }

wxString RenderHelper::getStemNameFromCoords(double x, double y) {
    wxString answer = "none";
    if (!stems) return answer;
    double best = 100000.0;
    for (stems->firstPoint(); stems->hasMorePoints(); stems->nextPoint()) {
        const double dx = x - stems->getPointX(), dy = y - stems->getPointY();
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (best > distance) {
            answer = stems->getPointName();
            best = distance;
        }
    }
    stems->end();
    return answer;
}

std::vector<ReadoutIndex::CellRow> RenderHelper::ReadIndexCells(GridData* grid) {
    std::vector<ReadoutIndex::CellRow> rows;
    if (!CanDrawFrom(grid) || !dataset || !dataset->GetDatabase()) return rows;
    const std::string table = grid->GetIndexTable();
    const std::string sql = "SELECT " + QuotedIdentifier(grid->GetXColumn()) + ", " +
                            QuotedIdentifier(grid->GetYColumn()) + ", \"count\" FROM " +
                            TableIdentifier(table.c_str());
    Statement cells(*dataset->GetDatabase(), sql.c_str());
    if (!cells.Ok()) return rows;
    // Single precision, as every layer reads the table, so the cells line up with the blocks.
    while (cells.Step())
        rows.push_back({static_cast<float>(cells.ColumnDouble(0)), static_cast<float>(cells.ColumnDouble(1)),
                        static_cast<float>(cells.ColumnDouble(2))});
    return rows;
}

const GridRaster* RenderHelper::ReadoutRaster(GridData* grid) {
    // This runs on every mouse move: a grid asks the file only the first time, and the
    // registry (CanDrawFrom) is not asked at all.
    return grid && !indexesDropped ? grid->Raster() : nullptr;
}

ReadoutIndex::CellSource RenderHelper::ReadoutCells(GridData* grid) {
    ReadoutIndex::CellSource source;
    // The raster the layers are drawn from when the grid holds one; its rows otherwise.
    source.raster = ReadoutRaster(grid);
    if (!source.raster && CanDrawFrom(grid)) source.rows = ReadIndexCells(grid);
    return source;
}

const ReadoutIndex& RenderHelper::GetReadoutIndex() {
    // Built once; again only when a grid's raster came or went (the index borrows it).
    if (readoutIndex && readoutIndex->UptakeRaster() == ReadoutRaster(uptakeGrid.get()) &&
        readoutIndex->TreeCountRaster() == ReadoutRaster(neighborGrid.get()))
        return *readoutIndex;
    std::vector<ReadoutIndex::Stem> placed;
    if (stems) {
        for (stems->firstPoint(); stems->hasMorePoints(); stems->nextPoint())
            placed.push_back({stems->getPointName(), stems->getPointX(), stems->getPointY()});
        stems->end();
    }
    readoutIndex.reset(new ReadoutIndex(ViewCellSize(), ReadoutCells(uptakeGrid.get()),
                                        ReadoutCells(neighborGrid.get()), std::move(placed)));
    return *readoutIndex;
}
