#include <gtest/gtest.h>

#include "prefs/Preferences.h"

TEST(Preferences, DefaultsOfAFreshStart) {
    Preferences prefs;
    EXPECT_FALSE(prefs.GetUseCustomColors());
    EXPECT_EQ(prefs.GetLowColor(), wxColour(0, 0, 255, 255));
    EXPECT_EQ(prefs.GetHighColor(), wxColour(255, 0, 0, 255));
    EXPECT_FALSE(prefs.GetSmoothGradient());
    EXPECT_EQ(prefs.GetColorSteps(), 5);
}

TEST(Preferences, StoresWhatItIsGiven) {
    Preferences prefs;
    for (int steps : {0, -3, 12}) {
        prefs.SetColorSteps(steps);
        EXPECT_EQ(prefs.GetColorSteps(), steps);
    }
    prefs.SetUseCustomColors(true);
    prefs.SetSmoothGradient(true);
    prefs.SetLowColor(wxColour(1, 2, 3, 4));
    prefs.SetHighColor(wxColour(250, 251, 252));
    EXPECT_TRUE(prefs.GetUseCustomColors());
    EXPECT_TRUE(prefs.GetSmoothGradient());
    EXPECT_EQ(prefs.GetLowColor(), wxColour(1, 2, 3, 4));
    EXPECT_EQ(prefs.GetHighColor(), wxColour(250, 251, 252));
}
