#ifndef QUILLFEN_PREFS_RECENTDATASETS_H
#define QUILLFEN_PREFS_RECENTDATASETS_H

#include <vector>

#include <wx/string.h>

// The last datasets the user opened, newest first, at most five, kept in a small
// configuration file in the user's usual configuration folder so that the next run lists
// them too. Every change is written at once.
class RecentDatasets {
public:
    static const size_t kMaxEntries = 5;

    // Reads the list from the file (a missing or unreadable file gives an empty list).
    explicit RecentDatasets(const wxString& configFile);

    // "$XDG_CONFIG_HOME/quillfen/recent-datasets.conf", or under "$HOME/.config" when
    // XDG_CONFIG_HOME is not set.
    static wxString DefaultConfigFile();

    const std::vector<wxString>& Paths() const { return paths; }
    // Puts the path first (an absolute path; an existing entry moves up) and drops the
    // oldest beyond five.
    void Add(const wxString& path);
    void Remove(const wxString& path);

private:
    void Save() const;

    wxString configFile;
    std::vector<wxString> paths;
};

#endif
