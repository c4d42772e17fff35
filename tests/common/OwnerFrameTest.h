#ifndef QUILLFEN_TESTS_COMMON_OWNERFRAMETEST_H
#define QUILLFEN_TESTS_COMMON_OWNERFRAMETEST_H

#include <gtest/gtest.h>

#include <wx/frame.h>

#include "tests/common/EventPump.h"

// A shown frame for the windows under test to belong to, as the main window owns them;
// destroyed at the end with everything it owns.
class OwnerFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner = new wxFrame(nullptr, wxID_ANY, "owner");
        owner->Show();
    }
    void TearDown() override { EXPECT_TRUE(DestroyAndWait(owner)); }

    wxFrame* owner = nullptr;
};

#endif
