#include "render/RenderHelper.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include <wx/brush.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>

#include <cairo.h>

#include "data/DataProblem.h"
#include "data/Database.h"
#include "data/Dataset.h"
#include "data/OmniString.h"
#include "data/SqlText.h"
#include "model/NeighborGridData.h"
#include "model/IndexRasterReads.h"
#include "model/GridRaster.h"
#include "model/IndexTableWrite.h"
#include "model/Pointdata.h"
#include "model/RootDataReader.h"
#include "model/SourceRead.h"
#include "model/StemDataReader.h"
#include "model/StemLookup.h"
#include "model/TreeRowsReadAhead.h"
#include "model/UptakeSource.h"
#include "model/UptakeGridData.h"
#include "prefs/Preferences.h"
#include "render/ColorRamps.h"
#include "render/DrawnValues.h"
#include "render/LoadCheck.h"
#include "render/RgbaColour.h"
#include "render/MapLayers.h"
#include "render/MapLegend.h"
#include "render/CairoPainter.h"
#include "render/LegendPicture.h"
#include "render/PixelBuffer.h"
#include "render/StemSql.h"
#include "support/Log.h"

namespace {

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
    // The load's steps share one bar, each in a part of it as long as it usually takes on a
    // first open (the grid read behind the first index is most of it).
    ProgressMonitor(monitor).SetTarget(100);
    rootReader.reset(new RootDataReader(dataset.get(), "grid", monitor.Range(0, 5), &share));
    stemReader.reset(new StemDataReader(dataset.get(), "stem", ProgressMonitor(0, 0)));
    uptakeSource = MakeUptakeSource(*dataset, layout, rootReader->getTreeNames());
    // The long rows' SQL index is a sort of every row that needs nothing the load works out:
    // the write begins with it now, alongside the read of the plot's cells.
    if (share.deferWrites && !uptakeSource->TreeReadsStored(*dataset)) StartIndexWrite(share);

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
    uptakeGrid.reset(new UptakeGridData(dataset.get(), source, "grid", "x_coord", "y_coord", monitor.Range(5, 80), &share));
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
    neighborGrid.reset(
        new NeighborGridData(dataset.get(), source, "grid", "x_coord", "y_coord", monitor.Range(80, 95), &share));
    uptakeSource->AddTreesMet(share.treesMet);
    Query stemQuery("SELECT * FROM stem");
    stems.reset(new PointData(dataset.get(), stemQuery, "Tree", "Xrot0", "Yrot0", monitor.Range(95, 100)));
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
        indexWrite->SetFirstStep([layout](Dataset& writing) {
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
    const unsigned faults = database->GetFaults();
    // The stored indexes are looked up only in a file not known to be damaged.
    const bool indexesStored = (faults & FaultDamaged) || HasStoredGridIndexes();
    wxString problem = LoadDataProblem(
        faults, indexesStored, [this] { return !dataset || dataset->IsWritable(); }, datasetPath);
    if (!problem.empty()) loadError = problem;
    return problem;
}

bool RenderHelper::HasRows(const char* table) {
    Database* connection = dataset->GetDatabase();
    return connection && TableHasRows(*connection, table);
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
    if (!database) return loadError;
    return LaterDataProblem(loadError, database->GetFaults(), datasetPath);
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
    return ViewCellOf(uptakeGrid->getGridSize(), uptakeGrid->getXMin(), uptakeGrid->getXMax());
}

void RenderHelper::setViewOptions(const ViewOptions& options) { viewOptions = options; }

ViewTransform RenderHelper::getViewTransform(int width, int height) {
    return ViewTransform(windowXmin, windowYmin, windowXmax, windowYmax, width, height, ViewCellSize(),
                         viewOptions);
}

Dataset* RenderHelper::GetDataset() { return dataset.get(); }

std::vector<wxString> RenderHelper::getTreeNames() {
    // A helper that did not load has no trees to offer, whichever table it found.
    if (!IsLoaded()) return {};
    return uptakeSource->TreeNames();
}

std::vector<wxString> RenderHelper::getAttributeNames() {
    if (!IsLoaded()) return {};
    return StemLookup(stems.get()).AttributeNames();
}

wxColour RenderHelper::InterpolateColor(wxColour from, wxColour to, int steps, int i) {
    return InterpolatedColour(from, to, steps, i);
}

ColourSettings RenderHelper::PreferredColours() {
    ColourSettings colours;
    if (!gPrefs) return colours;
    colours.customColours = gPrefs->GetUseCustomColors();
    colours.rampPreset = gPrefs->GetRampPreset();
    const wxColour low = ToColour(gPrefs->GetLowColor());
    const wxColour high = ToColour(gPrefs->GetHighColor());
    colours.low = low;
    colours.high = high;
    colours.steps = gPrefs->GetColorSteps();
    colours.reverse = gPrefs->GetReverseRamp();
    colours.smoothGradient = gPrefs->GetSmoothGradient();
    colours.classRule = gPrefs->GetClassRule();
    colours.background = gPrefs->GetBackground();
    colours.treeScale = gPrefs->GetTreeScale();
    return colours;
}

std::vector<wxColour> RenderHelper::BuildColorRamp() { return PreferredColours().Ramp(); }

wxColour RenderHelper::SmoothLowColor() { return PreferredColours().SmoothLow(); }

wxColour RenderHelper::SmoothHighColor() { return PreferredColours().SmoothHigh(); }

ColorClasses RenderHelper::PlotClasses(GridData* grid, ClassRule rule, int count) {
    const double minimum = grid ? grid->getMinimumValue() : 0, maximum = grid ? grid->getMaximumValue() : 0;
    if (rule == ClassRule::Equal || !grid) return ColorClasses::Equal(minimum, maximum, count);
    const auto key = std::make_tuple(grid, rule, count);
    auto found = plotClasses.find(key);
    if (found != plotClasses.end()) return found->second;
    std::vector<double> values = DrawnValues(grid, dataset.get());
    // Nothing read (a grid without a drawn cell, or a read that failed) is not kept: the
    // next draw looks again.
    const bool keep = !values.empty();
    ColorClasses classes = ColorClasses::FromValues(rule, std::move(values), minimum, maximum, count);
    if (keep) plotClasses.emplace(key, classes);
    return classes;
}

bool RenderHelper::UsesSmoothGradient() { return PreferredColours().UsesSmoothGradient(); }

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
        if (grid->Raster()) return true;
        WaitForIndexWrite();
    }
    const char* table = grid->GetIndexTable();
    return table && *table;
}

MapLayerSources RenderHelper::LayerSources(unsigned int layers) {
    MapLayerSources sources;
    sources.window = {windowXmin, windowYmin, windowXmax, windowYmax};
    sources.cellSize = ViewCellSize();
    sources.viewOptions = viewOptions;
    sources.colours = PreferredColours();
    sources.dataset = dataset.get();
    sources.uptake = uptakeGrid.get();
    sources.counts = neighborGrid.get();
    const unsigned int uptakeLayers = LayerUptakeBlocks | LayerUptakeIsolines | LayerUptakeClouds | LayerCountClouds;
    const unsigned int countLayers = LayerCountBlocks | LayerCountIsolines;
    if (layers & uptakeLayers) sources.uptakeDrawable = CanDrawFrom(uptakeGrid.get());
    if (layers & countLayers) sources.countsDrawable = CanDrawFrom(neighborGrid.get());
    if (!sources.colours.UsesSmoothGradient()) {
        const int steps = static_cast<int>(sources.colours.Ramp().size());
        if ((layers & LayerUptakeBlocks) && sources.uptakeDrawable)
            sources.uptakeClasses = PlotClasses(uptakeGrid.get(), sources.colours.classRule, steps);
        if ((layers & LayerCountBlocks) && sources.countsDrawable)
            sources.countClasses = PlotClasses(neighborGrid.get(), sources.colours.classRule, steps);
    }
    sources.stems = stems.get();
    sources.greyingOut = isGreyingOut();
    if (sources.greyingOut) sources.kept = MarkedStemSet();
    markedRows.reset();
    if ((layers & LayerMarkedStems) && !markedStems.empty() && dataset) {
        // One IN list, not a chain of ORs: SQLite refuses an expression a thousand terms deep,
        // and thousands of stems may be selected.
        std::string condition = "Tree IN (";
        for (const wxString& name : markedStems) {
            if (&name != &markedStems.front()) condition += ", ";
            condition += SqlStringLiteral(name);
        }
        condition += ")";
        Query query("SELECT * FROM stem WHERE %s", condition.c_str());
        markedRows.reset(new PointData(dataset.get(), query, "Tree", "Xrot0", "Yrot0", ProgressMonitor(0, 0)));
    }
    sources.marked = markedRows.get();
    return sources;
}

TreeLayerSources RenderHelper::TreeSources(const wxString& name) {
    TreeLayerSources tree;
    tree.colour = getStemColor(name);
    if (!hasTreeColumn(name)) return tree;
    UptakeGridData* grid = StemGrid(name);
    // A grid whose index table could not be stored has nothing to draw from.
    if (!grid || !CanDrawFrom(grid)) return tree;
    tree.grid = grid;
    tree.hasRange = TreeColourRange(grid, tree.low, tree.high);
    return tree;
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
    const MapLayerSources sources = LayerSources(layers);
    MapLayers map(sources, painter, AtLeastOne(width), AtLeastOne(height));
    map.PaintPlotLayers(layers);
    for (const auto& [layer, count] : map.Skipped()) skippedStems[layer] = count;
    markedRows.reset();
}

wxColour RenderHelper::BackgroundColor() { return PreferredColours().Background(); }

wxColour RenderHelper::ForegroundColor() { return PreferredColours().Foreground(); }

wxColour RenderHelper::OutsideColor() { return PreferredColours().Outside(); }

wxBitmap RenderHelper::getBackdrop(int width, int height) {
    width = AtLeastOne(width);
    height = AtLeastOne(height);
    CairoPainter painter = CairoPainter::Image(width, height, 1.0);
    if (painter.Ok()) paintBackdrop(painter, width, height);
    return ScreenBitmap(painter, width, height);
}

void RenderHelper::paintBackdrop(Painter& painter, int width, int height) {
    width = AtLeastOne(width);
    height = AtLeastOne(height);
    // The blocks of the grid's first and last cells on each axis bound the inside; without
    // cells, the stems'.
    WorldRect cells{plotXmin, plotYmin, plotXmax, plotYmax};
    if (hasRootCells && uptakeGrid && uptakeGrid->getXMin() <= uptakeGrid->getXMax())
        cells = {uptakeGrid->getXMin(), uptakeGrid->getYMin(), uptakeGrid->getXMax(), uptakeGrid->getYMax()};
    PaintBackdrop(painter, getViewTransform(width, height), PreferredColours(), IsLoaded() ? &cells : nullptr, width,
                  height);
}

wxBitmap RenderHelper::getStemBitmap(unsigned int layers, wxString name, int width, int height) {
    // A new stem's colour is drawn now, loaded or not, so that what is drawn at random
    // afterwards (the clouds' dots) comes out the same whatever was asked first.
    getStemColor(name);
    width = AtLeastOne(width);
    height = AtLeastOne(height);
    CairoPainter painter = CairoPainter::Image(width, height, 1.0);
    if (IsLoaded() && painter.Ok()) paintStemLayers(painter, layers, name, width, height);
    wxBitmap result = ScreenBitmap(painter, width, height);
    MaskBlack(result);
    return result;
}

void RenderHelper::paintStemLayers(Painter& painter, unsigned int layers, const wxString& name, int width,
                                   int height) {
    if (!IsLoaded()) return;
    const TreeLayerSources tree = TreeSources(name);
    const MapLayerSources sources = LayerSources(0);
    MapLayers(sources, painter, AtLeastOne(width), AtLeastOne(height)).PaintTreeLayers(layers, tree);
}

bool RenderHelper::hasTreeColumn(const wxString& name) {
    if (!IsLoaded()) return false;
    const std::vector<wxString>& trees = uptakeSource->TreeNames();
    return std::find(trees.begin(), trees.end(), name) != trees.end();
}

Legend RenderHelper::getLegend(unsigned int plotLayers, unsigned int stemLayers, const std::vector<wxString>& trees) {
    LegendSources sources;
    sources.colours = PreferredColours();
    sources.shown = IsLoaded() && hasRootCells;
    if (!sources.shown) return MapLegend(plotLayers, stemLayers, sources);
    const ColourSettings& colours = sources.colours;
    const unsigned int blocks = LayerUptakeBlocks | LayerCountBlocks;
    const unsigned int lowestShown = blocks | LayerUptakeClouds | LayerCountClouds;
    // Only what the layers asked for is worked out: finding the lowest value or the classes
    // may read the whole grid.
    auto describe = [&](GridData* grid, unsigned int layers, LegendGrid& legend) {
        if (!(plotLayers & layers) || !CanDrawFrom(grid)) return;
        legend.drawable = true;
        legend.minimum = grid->getMinimumValue();
        legend.maximum = grid->getMaximumValue();
        if (plotLayers & layers & lowestShown) legend.lowest = SmallestDrawnValue(grid);
        if ((plotLayers & layers & blocks) && !colours.UsesSmoothGradient() && !std::isnan(legend.lowest))
            legend.classes = PlotClasses(grid, colours.classRule, static_cast<int>(colours.Ramp().size()));
    };
    describe(uptakeGrid.get(), LayerUptakeBlocks | LayerUptakeClouds | LayerCountClouds | LayerUptakeIsolines,
             sources.uptake);
    describe(neighborGrid.get(), LayerCountBlocks | LayerCountIsolines, sources.counts);

    std::vector<wxString> drawn;
    if (stemLayers)
        for (const wxString& tree : trees)
            if (std::find(drawn.begin(), drawn.end(), tree) == drawn.end() && hasTreeColumn(tree)) drawn.push_back(tree);
    // A grid without a single value keeps its readers' start values, minimum above maximum:
    // such a range is said in words. A tree's source holds only its cells other than 0, so
    // no cell at all is no uptake.
    const wxString noUptake = wxString::FromUTF8(kNoUptake);
    for (const wxString& name : drawn) {
        UptakeGridData* grid = StemGrid(name);
        if (!grid) continue;
        LegendTree tree;
        tree.name = name;
        tree.minimum = tree.from = grid->getMinimumValue();
        tree.maximum = tree.to = grid->getMaximumValue();
        if (!(grid->getXMin() <= grid->getXMax()))
            tree.instead = noUptake;
        else if (!CanDrawFrom(grid))
            tree.instead = wxString::FromUTF8(kTreeNotDrawn);
        else if (!(tree.minimum <= tree.maximum))
            tree.instead = noUptake;
        else
            TreeColourRange(grid, tree.from, tree.to);
        // It picks no stem colour: a tree not yet drawn shows grey.
        auto known = stemColors.find(name);
        tree.colour = known != stemColors.end() ? known->second : wxColour(128, 128, 128);
        sources.trees.push_back(std::move(tree));
    }
    return MapLegend(plotLayers, stemLayers, sources);
}

bool RenderHelper::TreeColourRange(GridData* grid, double& minimum, double& maximum) {
    if (!grid) return false;
    minimum = grid->getMinimumValue();
    maximum = grid->getMaximumValue();
    if (!(minimum <= maximum)) return false;
    double commonLow = 0, commonHigh = 0;
    if (PreferredColours().treeScale == TreeScale::Common && CommonTreeRange(commonLow, commonHigh)) {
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
    const GridRaster* raster = grid->Raster();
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
    return StemLookup(stems.get()).Attribute(name, attribute);
}

bool RenderHelper::findStemAttribute(const wxString& name, const wxString& attribute, double& value) {
    return StemLookup(stems.get()).FindAttribute(name, attribute, value);
}

bool RenderHelper::findStemRow(const wxString& name, StoredPointRow& row) {
    return StemLookup(stems.get()).FindRow(name, row);
}

bool RenderHelper::hasStemRow(const wxString& name) { return StemLookup(stems.get()).HasRow(name); }

wxString RenderHelper::getStemNameFromCoords(double x, double y) { return StemLookup(stems.get()).NearestName(x, y); }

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
