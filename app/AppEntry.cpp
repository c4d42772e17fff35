// Program entry: the toolkit creates the one VizApp and runs its start-up and main loop.
#include "app/Startup.h"

wxIMPLEMENT_APP(VizApp);
