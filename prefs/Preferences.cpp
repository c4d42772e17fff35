/*
 * Keeps the colour and map settings of one run behind a single mutex, and turns the three choice
 * enums into names and back. A getter goes through Read and a setter through Write; both hold the
 * lock while Detached makes the copy that leaves or enters the store. Each call locks on its own,
 * so several getters in a row can straddle another thread's change and give a mix of old and new
 * values. The name lookups use no shared state and take no lock.
 */
#include "prefs/Preferences.h"

#include <initializer_list>

// Null until it is pointed at a Preferences. The preferences dialog dereferences it, so that must
// happen before the dialog is built.
Preferences* gPrefs = nullptr;

namespace {

// Holds the mutex for the length of a scope, so a return or an exception releases it too. Copying
// is deleted because a second holder would unlock the mutex twice.
class PrefsLock {
public:
    explicit PrefsLock(pthread_mutex_t& mutex) : mutex(mutex) { pthread_mutex_lock(&mutex); }
    ~PrefsLock() { pthread_mutex_unlock(&mutex); }
    PrefsLock(const PrefsLock&) = delete;
    PrefsLock& operator=(const PrefsLock&) = delete;

private:
    pthread_mutex_t& mutex;
};

// A copy of a setting that shares nothing with the stored one: wxString bodies are
// reference counted without a lock, so the store never hands out or keeps a body
// another thread may also hold.
bool Detached(bool value) { return value; }
int Detached(int value) { return value; }
MapBackground Detached(MapBackground value) { return value; }
TreeScale Detached(TreeScale value) { return value; }
ClassRule Detached(ClassRule value) { return value; }

Rgba Detached(Rgba value) { return value; }

wxString Detached(const wxString& text) { return wxString(text.wc_str()); }

}  // namespace

Preferences::Preferences()
    : useCustomColors(false),
      lowColor{0, 0, 255, 255},
      highColor{255, 0, 0, 255},
      smoothGradient(false),
      colorSteps(5),
      rampPreset("blue-red"),
      northUp(false),
      trueProportions(false),
      background(MapBackground::Black),
      treeScale(TreeScale::Own),
      classRule(ClassRule::Equal),
      reverseRamp(false) {
    // Default attributes: a thread holding the lock must not take it again, so code under a
    // PrefsLock must not call a getter or setter.
    pthread_mutex_init(&mutex, nullptr);
}

Preferences::~Preferences() {
    pthread_mutex_destroy(&mutex);
}

// A setting of a new type needs its own Detached overload, declared above this template.
template <typename Value>
Value Preferences::Read(const Value& setting) {
    // The returned copy is complete before the lock goes, since locals are destroyed after the
    // return value is made.
    PrefsLock lock(mutex);
    return Detached(setting);
}

template <typename Value>
void Preferences::Write(Value& setting, const Value& value) {
    PrefsLock lock(mutex);
    setting = Detached(value);
}

bool Preferences::GetUseCustomColors() { return Read(useCustomColors); }
void Preferences::SetUseCustomColors(bool use) { Write(useCustomColors, use); }
Rgba Preferences::GetLowColor() { return Read(lowColor); }
void Preferences::SetLowColor(Rgba colour) { Write(lowColor, colour); }
Rgba Preferences::GetHighColor() { return Read(highColor); }
void Preferences::SetHighColor(Rgba colour) { Write(highColor, colour); }
bool Preferences::GetSmoothGradient() { return Read(smoothGradient); }
void Preferences::SetSmoothGradient(bool smooth) { Write(smoothGradient, smooth); }
int Preferences::GetColorSteps() { return Read(colorSteps); }
// Takes the count as given; the rule of 1 or more is kept by ColorPrefs::RecordChanges before it
// calls this.
void Preferences::SetColorSteps(int steps) { Write(colorSteps, steps); }
wxString Preferences::GetRampPreset() { return Read(rampPreset); }
void Preferences::SetRampPreset(const wxString& name) { Write(rampPreset, name); }
bool Preferences::GetNorthUp() { return Read(northUp); }
void Preferences::SetNorthUp(bool on) { Write(northUp, on); }
bool Preferences::GetTrueProportions() { return Read(trueProportions); }
void Preferences::SetTrueProportions(bool on) { Write(trueProportions, on); }
MapBackground Preferences::GetBackground() { return Read(background); }
void Preferences::SetBackground(MapBackground value) { Write(background, value); }
TreeScale Preferences::GetTreeScale() { return Read(treeScale); }
void Preferences::SetTreeScale(TreeScale scale) { Write(treeScale, scale); }
ClassRule Preferences::GetClassRule() { return Read(classRule); }
void Preferences::SetClassRule(ClassRule rule) { Write(classRule, rule); }
bool Preferences::GetReverseRamp() { return Read(reverseRamp); }
void Preferences::SetReverseRamp(bool reverse) { Write(reverseRamp, reverse); }

namespace {

// The choice whose name (as written in settings.conf and on the command line) is name.
template <typename Choice>
bool ChoiceNamed(const wxString& name, std::initializer_list<Choice> choices, const char* (*nameOf)(Choice),
                 Choice& chosen) {
    // Compares with what nameOf writes, so both directions share one spelling. The match is
    // case-sensitive: "White" finds nothing, returns false and leaves chosen as it was.
    for (Choice each : choices)
        if (name == nameOf(each)) {
            chosen = each;
            return true;
        }
    return false;
}

}  // namespace

const char* MapBackgroundName(MapBackground background) {
    return background == MapBackground::White ? "white" : "black";
}

bool MapBackgroundNamed(const wxString& name, MapBackground& background) {
    return ChoiceNamed(name, {MapBackground::Black, MapBackground::White}, MapBackgroundName, background);
}

const char* TreeScaleName(TreeScale scale) {
    return scale == TreeScale::Common ? "common" : "own";
}

bool TreeScaleNamed(const wxString& name, TreeScale& scale) {
    return ChoiceNamed(name, {TreeScale::Own, TreeScale::Common}, TreeScaleName, scale);
}

const char* ClassRuleName(ClassRule rule) {
    return rule == ClassRule::Quantile ? "quantile" : rule == ClassRule::Log ? "log" : "equal";
}

// A new rule must be added both to this list and to ClassRuleName; without a branch there it would
// be written as "equal" and read back as Equal.
bool ClassRuleNamed(const wxString& name, ClassRule& rule) {
    return ChoiceNamed(name, {ClassRule::Equal, ClassRule::Quantile, ClassRule::Log}, ClassRuleName, rule);
}
