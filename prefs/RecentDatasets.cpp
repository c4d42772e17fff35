/*
 * Keeps the list of recent dataset paths in memory and mirrors it to a configuration file. The
 * constructor reads the numbered entries once; Add and Remove then edit the vector and call Save,
 * which rewrites the whole group.
 */
#include "prefs/RecentDatasets.h"

#include <algorithm>
#include <memory>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "prefs/ConfigFile.h"

namespace {

const char kGroup[] = "/RecentDatasets";

}  // namespace

RecentDatasets::RecentDatasets(const wxString& file) : configFile(file) {
    if (!wxFileName::FileExists(configFile)) return;
    std::unique_ptr<wxFileConfig> config = OpenConfigFile(configFile);
    for (size_t i = 1; i <= kMaxEntries; ++i) {
        wxString path;
        // Blank and repeated entries are skipped and gaps close up: File1=a, File2=a, File3=b
        // loads as a, b.
        if (config->Read(wxString::Format("%s/File%zu", kGroup, i), &path) && !path.empty() &&
            std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    }
}

wxString RecentDatasets::DefaultConfigFile() {
    return UserConfigFile("recent-datasets.conf");
}

void RecentDatasets::Add(const wxString& path) {
    wxFileName name(path);
    name.MakeAbsolute();
    const wxString absolute = name.GetFullPath();
    // Compared in absolute form, so a relative path matches its existing entry. Adding c to a, b,
    // c gives c, a, b.
    paths.erase(std::remove(paths.begin(), paths.end(), absolute), paths.end());
    paths.insert(paths.begin(), absolute);
    if (paths.size() > kMaxEntries) paths.resize(kMaxEntries);
    Save();
}

void RecentDatasets::Remove(const wxString& path) {
    // Matches the exact text, so pass a path as Paths() gives it.
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
    Save();
}

void RecentDatasets::Save() const {
    wxLogNull quiet;  // an unwritable folder only means the list is not kept
    wxFileName::Mkdir(wxFileName(configFile).GetPath(), 0700, wxPATH_MKDIR_FULL);
    std::unique_ptr<wxFileConfig> config = OpenConfigFile(configFile);
    // Without this, a shortened list would leave its old higher-numbered entries in the file.
    config->DeleteGroup(kGroup);
    for (size_t i = 0; i < paths.size(); ++i) config->Write(wxString::Format("%s/File%zu", kGroup, i + 1), paths[i]);
    config->Flush();
}
