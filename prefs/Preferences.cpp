#include "prefs/Preferences.h"

Preferences* gPrefs = nullptr;

namespace {

class PrefsLock {
public:
    explicit PrefsLock(pthread_mutex_t& mutex) : mutex(mutex) { pthread_mutex_lock(&mutex); }
    ~PrefsLock() { pthread_mutex_unlock(&mutex); }
    PrefsLock(const PrefsLock&) = delete;
    PrefsLock& operator=(const PrefsLock&) = delete;

private:
    pthread_mutex_t& mutex;
};

// A colour with its own, unshared body: wxColour bodies are reference counted without a
// lock, so the store never hands out or keeps a body another thread may also hold.
wxColour Detached(const wxColour& colour) {
    if (!colour.IsOk()) return wxColour();
    return wxColour(colour.Red(), colour.Green(), colour.Blue(), colour.Alpha());
}

}  // namespace

Preferences::Preferences()
    : useCustomColors(false),
      lowColor(0, 0, 255, 255),
      highColor(255, 0, 0, 255),
      smoothGradient(false),
      colorSteps(5),
      rampPreset("blue-red"),
      northUp(false),
      trueProportions(false) {
    pthread_mutex_init(&mutex, nullptr);
}

Preferences::~Preferences() {
    pthread_mutex_destroy(&mutex);
}

bool Preferences::GetUseCustomColors() {
    PrefsLock lock(mutex);
    return useCustomColors;
}

void Preferences::SetUseCustomColors(bool use) {
    PrefsLock lock(mutex);
    useCustomColors = use;
}

wxColour Preferences::GetLowColor() {
    PrefsLock lock(mutex);
    return Detached(lowColor);
}

void Preferences::SetLowColor(wxColour colour) {
    PrefsLock lock(mutex);
    lowColor = Detached(colour);
}

wxColour Preferences::GetHighColor() {
    PrefsLock lock(mutex);
    return Detached(highColor);
}

void Preferences::SetHighColor(wxColour colour) {
    PrefsLock lock(mutex);
    highColor = Detached(colour);
}

bool Preferences::GetSmoothGradient() {
    PrefsLock lock(mutex);
    return smoothGradient;
}

void Preferences::SetSmoothGradient(bool smooth) {
    PrefsLock lock(mutex);
    smoothGradient = smooth;
}

int Preferences::GetColorSteps() {
    PrefsLock lock(mutex);
    return colorSteps;
}

void Preferences::SetColorSteps(int steps) {
    PrefsLock lock(mutex);
    colorSteps = steps;
}

wxString Preferences::GetRampPreset() {
    PrefsLock lock(mutex);
    // A copy with its own characters, for the same reason as the colours.
    return wxString(rampPreset.wc_str());
}

void Preferences::SetRampPreset(const wxString& name) {
    PrefsLock lock(mutex);
    rampPreset = wxString(name.wc_str());
}

bool Preferences::GetNorthUp() {
    PrefsLock lock(mutex);
    return northUp;
}

void Preferences::SetNorthUp(bool on) {
    PrefsLock lock(mutex);
    northUp = on;
}

bool Preferences::GetTrueProportions() {
    PrefsLock lock(mutex);
    return trueProportions;
}

void Preferences::SetTrueProportions(bool on) {
    PrefsLock lock(mutex);
    trueProportions = on;
}
