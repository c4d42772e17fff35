/*
 * Moves three groups of settings between the program and a wxFileConfig file: the preferences, the
 * ticked layers and the window's place. Each group has its own load and save, and every call opens
 * the file afresh, so none depends on another having run. A save sets only its own group's keys
 * and flushes before it returns. A load checks what it reads and falls back to the present
 * setting, an empty list or an unrecorded place.
 */
#include "prefs/RememberedPrefs.h"

#include <memory>

#include <wx/arrstr.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "prefs/ConfigFile.h"
#include "prefs/Preferences.h"

namespace {

const char kRampPresetKey[] = "/Colors/RampPreset";
const char kPlotLayersKey[] = "/Layers/Plot";
const char kStemLayersKey[] = "/Layers/Stem";
// Between two labels in one value; no layer label contains it.
const char kLabelSeparator = ';';

// Undoes JoinLabels, but also trims each label and drops blank ones: " A ; ;B" gives "A" and "B",
// and an empty value gives no labels.
std::vector<wxString> SplitLabels(const wxString& value) {
    std::vector<wxString> labels;
    // The '\0' turns off wxSplit's escape character, a backslash by default. JoinLabels escapes
    // nothing, so a backslash in a label must come back as it is.
    for (wxString label : wxSplit(value, kLabelSeparator, '\0')) {
        label.Trim(true).Trim(false);
        if (!label.empty()) labels.push_back(label);
    }
    return labels;
}

wxString JoinLabels(const std::vector<wxString>& labels) {
    wxString value;
    for (const wxString& label : labels) {
        if (!value.empty()) value += kLabelSeparator;
        value += label;
    }
    return value;
}
const char kNorthUpKey[] = "/View/NorthUp";
const char kTrueProportionsKey[] = "/View/TrueProportions";
const char kBackgroundKey[] = "/Colors/Background";
const char kTreeScaleKey[] = "/Colors/TreeScale";
const char kClassRuleKey[] = "/Colors/Classes";
const char kReverseRampKey[] = "/Colors/ReverseRamp";
const char kWindowXKey[] = "/Window/X";
const char kWindowYKey[] = "/Window/Y";
const char kWindowWidthKey[] = "/Window/Width";
const char kWindowHeightKey[] = "/Window/Height";

}  // namespace

wxString RememberedPrefsFile() {
    return UserConfigFile("settings.conf");
}

void LoadRememberedPrefs(Preferences& prefs, const wxString& file) {
    if (!wxFileName::FileExists(file)) return;
    std::unique_ptr<wxFileConfig> config = OpenConfigFile(file);
    wxString preset;
    // An empty name counts as no preset and leaves the present one alone.
    if (config->Read(kRampPresetKey, &preset) && !preset.empty()) prefs.SetRampPreset(preset);
    bool on = false;
    if (config->Read(kNorthUpKey, &on)) prefs.SetNorthUp(on);
    if (config->Read(kTrueProportionsKey, &on)) prefs.SetTrueProportions(on);
    // A name no choice has leaves the setting as it was.
    wxString name;
    // Has no initial value, so it may be passed on only after MapBackgroundNamed has returned
    // true; the order of the && tests ensures that. The scale and the class rule below work the
    // same way.
    MapBackground background;
    if (config->Read(kBackgroundKey, &name) && MapBackgroundNamed(name.Strip(wxString::both), background))
        prefs.SetBackground(background);
    TreeScale scale;
    if (config->Read(kTreeScaleKey, &name) && TreeScaleNamed(name.Strip(wxString::both), scale))
        prefs.SetTreeScale(scale);
    ClassRule rule;
    if (config->Read(kClassRuleKey, &name) && ClassRuleNamed(name.Strip(wxString::both), rule))
        prefs.SetClassRule(rule);
    if (config->Read(kReverseRampKey, &on)) prefs.SetReverseRamp(on);
}

void SaveRememberedPrefs(Preferences& prefs, const wxString& file) {
    wxLogNull quiet;
    wxFileName::Mkdir(wxFileName(file).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    std::unique_ptr<wxFileConfig> config = OpenConfigFile(file);
    config->Write(kRampPresetKey, prefs.GetRampPreset());
    config->Write(kNorthUpKey, prefs.GetNorthUp());
    config->Write(kTrueProportionsKey, prefs.GetTrueProportions());
    // This and the next two choices are stored by name, and LoadRememberedPrefs looks the names up
    // again. If a choice is renamed, an older file's entry for it no longer matches unless the
    // lookup still takes the old name.
    config->Write(kBackgroundKey, wxString(MapBackgroundName(prefs.GetBackground())));
    config->Write(kTreeScaleKey, wxString(TreeScaleName(prefs.GetTreeScale())));
    config->Write(kClassRuleKey, wxString(ClassRuleName(prefs.GetClassRule())));
    config->Write(kReverseRampKey, prefs.GetReverseRamp());
    config->Flush();
}

RememberedLayers LoadRememberedLayers(const wxString& file) {
    RememberedLayers layers;
    if (!wxFileName::FileExists(file)) return layers;
    std::unique_ptr<wxFileConfig> config = OpenConfigFile(file);
    wxString plot, stem;
    const bool hasPlot = config->Read(kPlotLayersKey, &plot);
    const bool hasStem = config->Read(kStemLayersKey, &stem);
    // A key that is present with an empty value still counts, so a user who unticked every layer
    // is told apart from a first run.
    layers.recorded = hasPlot || hasStem;
    layers.plotLayers = SplitLabels(plot);
    layers.stemLayers = SplitLabels(stem);
    return layers;
}

void SaveRememberedLayers(const RememberedLayers& layers, const wxString& file) {
    wxLogNull quiet;
    wxFileName::Mkdir(wxFileName(file).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    std::unique_ptr<wxFileConfig> config = OpenConfigFile(file);
    config->Write(kPlotLayersKey, JoinLabels(layers.plotLayers));
    config->Write(kStemLayersKey, JoinLabels(layers.stemLayers));
    config->Flush();
}

// Every early return hands back the place with recorded still false, so rect means something only
// when recorded is true.
RememberedPlace LoadRememberedPlace(const wxString& file) {
    RememberedPlace place;
    if (!wxFileName::FileExists(file)) return place;
    std::unique_ptr<wxFileConfig> config = OpenConfigFile(file);
    long x = 0, y = 0, width = 0, height = 0;
    // All four or nothing: half a record is no place to put a window.
    if (!config->Read(kWindowXKey, &x) || !config->Read(kWindowYKey, &y) ||
        !config->Read(kWindowWidthKey, &width) || !config->Read(kWindowHeightKey, &height))
        return place;
    const long kLargest = 1 << 20;  // beyond any display; keeps the sums below in range
    // Negative x and y pass, since a display to the left of or above the main one has such
    // coordinates: x = -1920 with a width of 1280 is accepted, a width of 0 is not. The limits
    // also make the casts to int below lossless.
    if (width <= 0 || height <= 0 || width > kLargest || height > kLargest || x < -kLargest ||
        x > kLargest || y < -kLargest || y > kLargest)
        return place;
    place.recorded = true;
    place.rect = ScreenRect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                            static_cast<int>(height)};
    return place;
}

void SaveRememberedPlace(const ScreenRect& rect, const wxString& file) {
    wxLogNull quiet;
    wxFileName::Mkdir(wxFileName(file).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    std::unique_ptr<wxFileConfig> config = OpenConfigFile(file);
    // All four keys are written together because LoadRememberedPlace rejects a record that lacks
    // one.
    config->Write(kWindowXKey, static_cast<long>(rect.x));
    config->Write(kWindowYKey, static_cast<long>(rect.y));
    config->Write(kWindowWidthKey, static_cast<long>(rect.width));
    config->Write(kWindowHeightKey, static_cast<long>(rect.height));
    config->Flush();
}
