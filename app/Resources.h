#ifndef QUILLFEN_APP_RESOURCES_H
#define QUILLFEN_APP_RESOURCES_H

#include <wx/bitmap.h>
#include <wx/string.h>

// Path of an image shipped with the program: the "Resources" folder beside the folder of
// the running executable. The ".." is kept as it is, not resolved.
wxString GetResourcePath(const wxString& name);
wxString GetResourcePath(const char* name);

// The same rule for a given executable path (everything up to its last "/" is its folder).
wxString ResourcePathBeside(const wxString& executablePath, const wxString& name);

// Loads a PNG resource without any error popup: a missing or unreadable file gives an
// invalid bitmap, which callers replace with a drawing of their own.
wxBitmap LoadResourceBitmap(const wxString& name);

#endif
