/*
 * Keeps the choices for saving an image in a wxFileConfig file, one key per choice under
 * /SaveImage. Loading replaces a choice only when its key can be read and, for the sizes and the
 * dpi, the number is in range, so the caller sets its defaults first. Saving writes the same keys
 * without range checks, which happen at the next load.
 */
#include "prefs/RememberedImage.h"

#include <cmath>
#include <memory>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "prefs/ConfigFile.h"

namespace {

const char kMillimetresKey[] = "/SaveImage/Millimetres";
const char kWidthMmKey[] = "/SaveImage/WidthMm";
const char kHeightMmKey[] = "/SaveImage/HeightMm";
const char kDpiKey[] = "/SaveImage/Dpi";
const char kLegendKey[] = "/SaveImage/Legend";
const char kScaleBarKey[] = "/SaveImage/ScaleBar";
const char kNorthArrowKey[] = "/SaveImage/NorthArrow";
const char kTitleKey[] = "/SaveImage/Title";
const char kTitleTextKey[] = "/SaveImage/TitleText";

// The ranges quillfen-render takes too.
bool MillimetresOk(double value) { return std::isfinite(value) && value >= 1 && value <= 4000; }
bool DpiOk(double value) { return std::isfinite(value) && value >= 10 && value <= 2400; }

}  // namespace

void LoadImageChoices(ImageChoices& choices, const wxString& file) {
    if (!wxFileName::FileExists(file)) return;
    std::unique_ptr<wxFileConfig> config = OpenConfigFile(file);
    bool on = false;
    if (config->Read(kMillimetresKey, &on)) choices.millimetres = on;
    // One variable serves three numbers, as each is checked right after its own read: a width of
    // 5000 is dropped, while a height of 120 from the same file is still taken.
    double value = 0;
    if (config->Read(kWidthMmKey, &value) && MillimetresOk(value)) choices.widthMm = value;
    if (config->Read(kHeightMmKey, &value) && MillimetresOk(value)) choices.heightMm = value;
    if (config->Read(kDpiKey, &value) && DpiOk(value)) choices.dpi = value;
    if (config->Read(kLegendKey, &on)) choices.legend = on;
    if (config->Read(kScaleBarKey, &on)) choices.scaleBar = on;
    if (config->Read(kNorthArrowKey, &on)) choices.northArrow = on;
    if (config->Read(kTitleKey, &on)) choices.title = on;
    wxString text;
    if (config->Read(kTitleTextKey, &text)) choices.titleText = text;
}

void SaveImageChoices(const ImageChoices& choices, const wxString& file) {
    // Silences wxWidgets' log messages until the function returns, so a folder that cannot be made
    // shows no message.
    wxLogNull quiet;
    // Makes missing parent folders too; a folder that already exists counts as success.
    wxFileName::Mkdir(wxFileName(file).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    std::unique_ptr<wxFileConfig> config = OpenConfigFile(file);
    config->Write(kMillimetresKey, choices.millimetres);
    config->Write(kWidthMmKey, choices.widthMm);
    config->Write(kHeightMmKey, choices.heightMm);
    config->Write(kDpiKey, choices.dpi);
    config->Write(kLegendKey, choices.legend);
    config->Write(kScaleBarKey, choices.scaleBar);
    config->Write(kNorthArrowKey, choices.northArrow);
    config->Write(kTitleKey, choices.title);
    config->Write(kTitleTextKey, choices.titleText);
    config->Flush();
}
