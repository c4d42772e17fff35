#ifndef QUILLFEN_RENDER_RENDERHELPER_H
#define QUILLFEN_RENDER_RENDERHELPER_H

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stop_token>
#include <tuple>
#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/string.h>

#include "model/IndexTableWrite.h"
#include "render/ColorClasses.h"
#include "render/ReadoutIndex.h"
#include "render/Legend.h"
#include "render/MapLayers.h"
#include "render/ViewTransform.h"
#include "support/ProgressMonitor.h"

class Database;
class Dataset;
class GridData;
class GridRaster;
class Painter;
class PointData;
struct StoredPointRow;
class UptakeGridData;
class NeighborGridData;
class RootDataReader;
class StemDataReader;
class TreeRowsReadAhead;
class UptakeSource;

// The view's facade over one loaded dataset: owns its readers, grids and stem points, the
// world window shown, the marked stems and the stem colours, and answers for them. The
// painting (MapLayers), the legend (MapLegend), the view window's arithmetic (ViewWindow),
// the stem lookups (StemLookup) and the fault wording (data/DataProblem) are units of their
// own that it hands values to; the colour settings it reads from the preferences.
// Built once on the loading thread; everything afterwards runs on the main thread.
class RenderHelper {
public:

    // Loads the dataset at path, reporting through monitor. A file without a "grid" or a
    // "stem" table does not load: IsLoaded() is then false, GetLoadError() says why, and
    // every other call is harmless (empty lists, transparent bitmaps, "none").
    // With IndexWriting::InBackground a first opening works the index tables out in memory
    // and returns as soon as the uptake map can be drawn; the tables are then written on a
    // thread and connection of their own (GetIndexWrite), in one transaction.
    enum class IndexWriting { BeforeReturning, InBackground };
    // With TreeRows::NotAhead the load does not read where each stem's rows lie (see
    // GetTreeRowsReadAhead): for a caller that draws no tree's own layers.
    enum class TreeRows { ReadAhead, NotAhead };
    // What the load's background tasks call besides their work, each on its own thread
    // (OpenDataset fills them: its options' test hooks, and deliveries to the main thread).
    struct TaskCalls {
        // On the loading thread with the load's connection, once it is open (tests stop it
        // from there, as Cancel would).
        std::function<void(Database&)> loadOpened;
        // On the index writer's thread with its connection, before the write takes the lock;
        // the token turns stopped when the write is given up (tests hold the write there).
        std::function<void(Database&, std::stop_token)> indexWriteStarts;
        // After each index table the background write stored, and once it has ended.
        std::function<void()> indexWriteMoved;
        // On the stems' rows reader's thread before it reads, with its stop token.
        std::function<void(std::stop_token)> treeRowsStart;
        // Once the stems' rows read has ended (also when stopped).
        std::function<void()> treeRowsEnded;
    };
    RenderHelper(wxString& path, const ProgressMonitor& monitor,
                 IndexWriting writing = IndexWriting::BeforeReturning, TreeRows rows = TreeRows::ReadAhead,
                 TaskCalls calls = {});
    // Waits for a background index write still running.
    ~RenderHelper();
    // Gives up the background work this dataset still runs, for a dataset being closed, in
    // this order: stops and joins the stems' rows reader, then the index write (its
    // transaction rolls back: the file keeps only what was committed before), then stops
    // the connection's statements and those of its read-only companions (the cells' rowids
    // reader, raster reads still going), which the destructor joins. Nothing but the
    // destructor may follow.
    void StopBackgroundWork();
    RenderHelper(const RenderHelper&) = delete;
    RenderHelper& operator=(const RenderHelper&) = delete;

    bool IsLoaded() const;
    // The file this helper was built from.
    const wxString& GetDatasetPath() const { return datasetPath; }
    // The background write of this load's index tables, or null when none was needed. It may
    // outlive the helper (it waits for its end when the last owner lets it go).
    std::shared_ptr<IndexTableWrite> GetIndexWrite() const { return indexWrite; }
    // Whether the stem's own layers wait, drawn without them (and left out of the legend)
    // until StemBuildsWait turns false. They wait for the background index write: the
    // stem's index is built on this helper's connection, which would wait out the write's
    // lock. And, once SetStemsWaitForTreeRows is on, for the read of where the stems' rows
    // lie: without it a stem's build reads the whole grid, long enough to freeze a window.
    bool StemWaits(const wxString& name);
    // Whether a stem without its layers yet would wait (StemWaits for a stem not built).
    bool StemBuildsWait();
    // Whether the stem's own grid is still to be made: its first layer looks up, and may
    // build, its index table (the whole grid read without its rows known).
    bool StemGridPending(const wxString& name);
    // The source of the stem's own grid and, when they are known, its rows alone (else ""):
    // what its first layer builds its index table from, here or on another connection.
    void StemGridQueries(const wxString& name, std::string& source, std::string& rowsOfSource);
    void SetStemsWaitForTreeRows(bool wait) { stemsWaitForTreeRows = wait; }
    // Whether what stems wait for now is the read of their rows alone.
    bool StemsWaitForTreeRowsAlone();
    // The read of where each stem's own source has its rows (null when none was started).
    std::shared_ptr<TreeRowsReadAhead> GetTreeRowsReadAhead() const { return treeRows; }
    // Whether both whole-plot index tables are registered and stored in the file; a file
    // that could not be written while loading has none to draw the grid layers from.
    bool HasStoredGridIndexes();
    // One line for the user, e.g. "The file holds no root data (no \"grid\" table)."; also
    // a damaged or locked file, or one whose index tables could not be stored in it.
    wxString GetLoadError() const;
    // The load's error, or why what was drawn since cannot be trusted (the file turned out
    // damaged or locked while it was read), or "" when all is well. Call it after drawing.
    wxString GetDataProblem();
    // What the user should know about a dataset that did load but has nothing to show in
    // its grid layers (a "grid" table without rows, or uptake 0 everywhere); "" otherwise.
    wxString GetLoadNotice() const;

    // The plot: union of the root grid's and the stems' extents, fixed after loading.
    double getPlotXmin();
    double getPlotYmin();
    double getPlotXmax();
    double getPlotYMax();

    // The world window currently shown; setters are unchecked.
    double getWindowXmin();
    double getWindowYmin();
    double getWindowXmax();
    double getWindowYMax();
    void setWindowXmin(double value);
    void setWindowYmin(double value);
    void setWindowXmax(double value);
    void setWindowYMax(double value);
    void resizePlotWindow(double xmin, double ymin, double xmax, double ymax);

    double getGridSize();
    // North up and true proportions for every layer drawn from now on (both off at first).
    void setViewOptions(const ViewOptions& options);
    const ViewOptions& getViewOptions() const { return viewOptions; }
    // The world-to-pixel transform every layer of a width x height view of the current
    // window is drawn with; clicks and drags map back through it.
    ViewTransform getViewTransform(int width, int height);
    // Kept by the helper; callers must not delete it.
    Dataset* GetDataset();
    // Deletes every index table of the dataset (Delete Index Tables). Afterwards the layers
    // drawn from index tables stay empty until the dataset is opened again, which builds
    // them anew; the stem layers still draw.
    void DropIndexTables();

    // Tree names of the root grid in column order (empty without root data).
    std::vector<wxString> getTreeNames();
    // Column names of the stem table after the first three (empty without stem data).
    std::vector<wxString> getAttributeNames();

    // The colour settings as the preferences set them now (the defaults without preferences).
    static ColourSettings PreferredColours();
    // Per channel: from + ((to - from) / steps) * i, truncated toward zero, low 8 bits kept.
    static wxColour InterpolateColor(wxColour from, wxColour to, int steps, int i);
    // The colour ramp of the uptake and count layers as the preferences set it now.
    static std::vector<wxColour> BuildColorRamp();
    // Whether the plot's blocks and clouds take the smooth gradient from the low to the high
    // colour: "Smooth Color Gradient" counts only while custom colours are on, as the
    // preferences dialog enables it only then.
    static bool UsesSmoothGradient();
    // The ends of the smooth gradient, swapped when the ramp is reversed.
    static wxColour SmoothLowColor();
    static wxColour SmoothHighColor();

    // A width x height bitmap with the requested plot layers drawn over the current window;
    // every pixel left black is masked transparent.
    wxBitmap getbitmap(unsigned int layers, int width, int height);
    // What lies beneath every layer, opaque: the background (MapBackground) over the grid,
    // where the cells without uptake show it, and the outside colour (OutsideColour)
    // everywhere else, the margins and whatever lies past the grid, so that the plot's
    // boundary shows. Without grid cells the stems' extent takes the grid's place.
    wxBitmap getBackdrop(int width, int height);
    // The background, the colour outside the grid, and the colour of texts and marks drawn
    // on the background, as the preferences set them now.
    static wxColour BackgroundColor();
    static wxColour OutsideColor();
    static wxColour ForegroundColor();
    // The legend of the grid layers among plotLayers and, for each of trees in turn, of
    // the per-tree layers among stemLayers, with the colours and bins they are drawn with
    // now. It picks no stem colour: a tree not yet drawn shows grey in the cloud entry.
    Legend getLegend(unsigned int plotLayers, unsigned int stemLayers, const std::vector<wxString>& trees);
    // The per-stem layers (StemLayerBits) of one stem over the current window.
    wxBitmap getStemBitmap(unsigned int layers, wxString name, int width, int height);
    // The same layers and backdrop drawn onto a figure's painter in layout pixels: one
    // drawing path for the screen's bitmaps, PNG, SVG and PDF.
    void paintBackdrop(Painter& painter, int width, int height);
    void paintLayers(Painter& painter, unsigned int layers, int width, int height);
    void paintStemLayers(Painter& painter, unsigned int layers, const wxString& name, int width, int height);
    // What the plot layers among layers and one tree's own layers are drawn from now: the
    // values the painting above hands to MapLayers. Working them out may wait for a
    // background index write, and builds a tree's grid on its first call.
    MapLayerSources LayerSources(unsigned int layers);
    TreeLayerSources TreeSources(const wxString& name);

    void MarkStem(const wxString& name);
    void unMarkStem(const wxString& name);
    const std::vector<wxString>& getMarkedStems() const;
    // MarkStem and unMarkStem for many stems in one pass each.
    void MarkStems(const std::vector<wxString>& names);
    void unMarkStems(const std::set<wxString>& names);

    // A stem's colour. A new stem's is drawn at random, again and again until it stands out
    // against the background (StandsOut); a colour drawn so is drawn again once it no longer
    // does (the background changed). A colour set by the user is kept as it is.
    wxColour getStemColor(const wxString& name);
    void setStemColor(const wxString& name, const wxColour& colour);

    // 0.0 when no stem has that name.
    double getStemAttribute(const wxString& name, const wxString& attribute);
    // The attribute as stored; false when no stem has that name or the value is the
    // dataset's missing mark (-1), so that a caller can show it as missing.
    bool findStemAttribute(const wxString& name, const wxString& attribute, double& value);
    // The stem's row as the stem table stores it, each column with its type; false when no
    // row has exactly that name.
    bool findStemRow(const wxString& name, StoredPointRow& row);
    // Whether the stem table has a row of exactly that name (read once, then kept).
    bool hasStemRow(const wxString& name);
    // Whether the grid has a tree column of exactly that name: only such a tree has layers
    // of its own (SQL would read "7a" as the column "7A").
    bool hasTreeColumn(const wxString& name);
    // The stem nearest to (x, y) in world units, or "none".
    wxString getStemNameFromCoords(double x, double y);

    // The cells' uptake and tree counts and the stems' positions, read from the file on
    // the first call and kept: the cursor readout looks them up on every mouse move.
    const ReadoutIndex& GetReadoutIndex();

    // While on and at least one stem is marked, the stem layers (plain, crown, DBH and
    // labels) draw every unmarked stem in grey. Off after construction.
    void setGreyOutOthers(bool on) { greyOutOthers = on; }
    // Whether the stem layers are drawn greyed out now (on, and a stem is marked).
    bool isGreyingOut() const { return greyOutOthers && !markedStems.empty(); }
    // Stems the last drawing of the crown or DBH layer (a PlotLayerBits bit) left out
    // because the dataset marks their size as missing (-1); for the labels layer, the
    // labels left out where they would have overlapped another; 0 before it was drawn.
    int getSkippedStems(unsigned int layer) const;

private:
    void Load(wxString& path, const ProgressMonitor& monitor, IndexWriting writing);
    // Blocks until a background index write has ended (at once when there is none).
    void WaitForIndexWrite();
    // Starts writing, on another connection, the index tables the share holds worked out;
    // the load hands over the rest when it ends.
    void StartIndexWrite(SourceShare& share);
    // Starts reading, on another connection, where each stem's own source has its rows.
    void StartTreeRowsReadAhead();
    // Sets and returns the load error the connection's faults and the stored indexes call for.
    wxString FindDataProblem();
    // The cell size of the view's transform: the plot grid's cell spacing, evened out over
    // the grid's whole width (LatticeSpacing), 0 without one.
    double ViewCellSize();
    // Whether the table has at least one row.
    bool HasRows(const char* table);
    // The stem's own uptake grid, kept between calls while its index table exists: making
    // one reads the whole root grid several times over.
    UptakeGridData* StemGrid(const wxString& name);
    // The range a tree's own blocks and isolines are coloured over: its grid's own, or with
    // the common tree scale the one every tree shares (widened to the tree's own should a
    // tree's cell sum past it). False when the grid holds no value.
    bool TreeColourRange(GridData* grid, double& minimum, double& maximum);
    // The common tree scale: from 0 (or the lowest tree value, when below 0) to the largest
    // value any tree takes in a cell, read once. False when no tree has a value but 0.
    bool CommonTreeRange(double& minimum, double& maximum);
    // The smallest value other than 0 among a plot grid's cells, the lowest any block shows;
    // NaN when every cell is 0. Found once per grid.
    double SmallestDrawnValue(GridData* grid);
    // The class rule of the preferences for a plot grid's blocks of count colours. Quantile
    // and logarithmic classes are worked out from the grid's cells once per grid and kept.
    ColorClasses PlotClasses(GridData* grid, ClassRule rule, int count);
    // Whether a grid's index table can be read.
    // While the tables are written in the background, a grid with a raster is drawn from it;
    // otherwise this waits for the write.
    bool CanDrawFrom(GridData* grid);
    std::vector<ReadoutIndex::CellRow> ReadIndexCells(GridData* grid);
    ReadoutIndex::CellSource ReadoutCells(GridData* grid);
    const GridRaster* ReadoutRaster(GridData* grid);
    std::set<wxString> MarkedStemSet() const;

    double plotXmin = 0, plotYmin = 0, plotXmax = 0, plotYmax = 0;
    double windowXmin = 0, windowYmin = 0, windowXmax = 0, windowYmax = 0;
    ViewOptions viewOptions;
    wxString datasetPath;
    // Declared so that members are destroyed users first, the dataset and its connection last.
    std::unique_ptr<Database> database;
    std::unique_ptr<Dataset> dataset;
    std::unique_ptr<RootDataReader> rootReader;
    // Where the trees' uptake comes from: the grid's tree columns or the long rows.
    std::unique_ptr<UptakeSource> uptakeSource;
    std::unique_ptr<StemDataReader> stemReader;
    std::unique_ptr<UptakeGridData> uptakeGrid;
    std::unique_ptr<NeighborGridData> neighborGrid;
    std::unique_ptr<PointData> stems;
    std::map<wxString, std::unique_ptr<UptakeGridData>> stemGrids;
    std::shared_ptr<IndexTableWrite> indexWrite;
    // Where each stem's own source has its rows, read after the load: a stem's first grid
    // then reads those rows alone, not the whole root grid.
    std::shared_ptr<TreeRowsReadAhead> treeRows;
    bool stemsWaitForTreeRows = false;
    bool readTreeRowsAhead = true;
    TaskCalls taskCalls;
    // Set by DropIndexTables: nothing is drawn from, or built into, index tables until the
    // dataset is opened again.
    bool indexesDropped = false;
    bool hasRootData = false;
    bool hasStemData = false;
    double gridSize = 0;
    std::vector<wxString> markedStems;
    std::map<wxString, wxColour> stemColors;
    // Stems whose colour was drawn at random rather than set.
    std::set<wxString> drawnStemColors;
    // The common tree scale: 0 not looked for yet, 1 found, -1 none.
    int commonRangeState = 0;
    double commonMinimum = 0, commonMaximum = 0;
    std::map<GridData*, double> smallestDrawn;
    std::map<std::tuple<GridData*, ClassRule, int>, ColorClasses> plotClasses;
    wxString loadError;
    wxString loadNotice;
    bool hasRootCells = false;
    std::unique_ptr<ReadoutIndex> readoutIndex;
    bool greyOutOthers = false;
    std::map<unsigned int, int> skippedStems;
    // The marked stems' rows while the layers are painted.
    std::unique_ptr<PointData> markedRows;
};

#endif
