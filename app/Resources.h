#ifndef QUILLFEN_APP_RESOURCES_H
#define QUILLFEN_APP_RESOURCES_H

#include <wx/bitmap.h>
#include <wx/string.h>

// Path of an image shipped with the program: the "Resources" folder beside the folder of
// the running executable, or for an installed program its share/quillfen folder
// (FindResourcePath). The ".." is kept as it is, not resolved.
wxString GetResourcePath(const wxString& name);
wxString GetResourcePath(const char* name);

// The same rule for a given executable path (everything up to its last "/" is its folder).
wxString ResourcePathBeside(const wxString& executablePath, const wxString& name);

// Where an installed program keeps its images: <prefix>/share/quillfen beside <prefix>/bin.
wxString InstalledResourcePath(const wxString& executablePath, const wxString& name);

// The "Resources" path when that file exists (the build tree), else the installed path when
// that one exists, else the "Resources" path; independent of the working directory.
wxString FindResourcePath(const wxString& executablePath, const wxString& name);

// Loads a PNG resource without any error popup: a missing or unreadable file gives an
// invalid bitmap, which callers replace with a drawing of their own.
wxBitmap LoadResourceBitmap(const wxString& name);

#endif
