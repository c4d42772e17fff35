/*
 * Locates images shipped with the program from the executable's path and loads them as bitmaps.
 * The path builders only join strings, while FindResourcePath and LoadResourceBitmap check the
 * disk.
 */
#include "app/Resources.h"

#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

wxString ResourcePathBeside(const wxString& executablePath, const wxString& name) {
    // With /opt/bin/app and a.png this gives /opt/bin/../Resources/a.png. Without a slash
    // BeforeLast returns an empty string, so the path then starts at the root.
    return executablePath.BeforeLast('/') + "/../Resources/" + name;
}

wxString InstalledResourcePath(const wxString& executablePath, const wxString& name) {
    return executablePath.BeforeLast('/') + "/../share/quillfen/" + name;
}

wxString FindResourcePath(const wxString& executablePath, const wxString& name) {
    wxString beside = ResourcePathBeside(executablePath, name);
    if (wxFileExists(beside)) return beside;
    wxString installed = InstalledResourcePath(executablePath, name);
    return wxFileExists(installed) ? installed : beside;
}

wxString GetResourcePath(const wxString& name) {
    return FindResourcePath(wxStandardPaths::Get().GetExecutablePath(), name);
}

wxString GetResourcePath(const char* name) {
    return GetResourcePath(wxString::FromUTF8(name));
}

wxBitmap LoadResourceBitmap(const wxString& name) {
    wxString path = GetResourcePath(name);
    if (!wxFileExists(path)) return wxBitmap();
    // A broken file would otherwise raise the toolkit's error dialog.
    wxLogNull quiet;
    wxImage image;
    // Needs the PNG handler, which StartApplication registers before it creates the window.
    if (!image.LoadFile(path, wxBITMAP_TYPE_PNG)) return wxBitmap();
    return wxBitmap(image);
}
