// File > Save Current Image beyond the view's own PNG: SVG and PDF with shapes and text, a
// size in millimetres at a dpi, the furniture around the map, and the choices kept for the
// next time.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "app/SaveImageDialog.h"
#include "prefs/RememberedImage.h"
#include "prefs/RememberedPrefs.h"
#include "tests/app/LoadFixture.h"

namespace {

// Reads in binary so the comparisons see the exact bytes written. A file that cannot be opened
// gives an empty string rather than an error, so a save that wrote nothing shows up in the checks
// that look for content.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class SaveFigureTest : public LoadingTest {
protected:
    // The answer has to be in place before the menu command, which asks for the file name while it
    // runs. Options set in prompts->chooseOptions stay in force for later calls until they are
    // replaced.
    void SaveAs(const std::string& name) {
        prompts->saveAnswer = wxString::FromUTF8(folder.File(name));
        Menu(ID_SAVE_IMAGE);
    }
};

}  // namespace

TEST_F(SaveFigureTest, SavesVectorFiguresAndMillimetreSizesWithTheFurniture) {
    // Saving also records the choices, so the configuration home points into the test's own
    // folder.
    ScopedConfigHome config(folder.Path());
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    Viewer* viewer = window->GetViewer();
    Toggle(Box(1, 1));
    Toggle(Box(16, 1));
    ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk(); }));
    prompts->chooseOptions = [](ImageChoices& choices) {
        choices.title = true;
        // The angle brackets test escaping and the rest is non-ASCII UTF-8. The letter d is
        // spelled \x64 because a hex escape takes every hex digit that follows: a plain d after
        // \xB3 would be read as part of that escape.
        choices.titleText = wxString::FromUTF8("Plot <A> \xC5\x81\xC3\xB3\x64\xC5\xBA");
        choices.scaleBar = true;
        choices.northArrow = true;
        choices.legend = true;
        choices.legendAnswered = true;
    };
    SaveAs("view.svg");
    const std::string svg = ReadAll(folder.File("view.svg"));
    // The brackets must arrive as entities, while the UTF-8 bytes go through unchanged.
    EXPECT_NE(svg.find(">Plot &lt;A&gt; \xC5\x81\xC3\xB3\x64\xC5\xBA</text>"), std::string::npos) << "the title";
    EXPECT_NE(svg.find("id=\"legend\""), std::string::npos);
    EXPECT_NE(svg.find("id=\"scale-bar\""), std::string::npos);
    EXPECT_NE(svg.find("id=\"north-arrow\""), std::string::npos);
    EXPECT_NE(svg.find("<circle"), std::string::npos) << "stems";
    // An embedded raster would also look right in a viewer, so its absence is what shows that the
    // layers were drawn as shapes.
    EXPECT_EQ(svg.find("<image"), std::string::npos);
    EXPECT_EQ(prompts->legendAsked, 0) << "the options answered the legend";

    SaveAs("view.pdf");
    // The chooser set for the SVG still applies here; only the name differs.
    EXPECT_EQ(ReadAll(folder.File("view.pdf")).compare(0, 5, "%PDF-"), 0);

    prompts->chooseOptions = [](ImageChoices& choices) {
        choices.millimetres = true;
        choices.widthMm = 80;
        choices.heightMm = 60;
        choices.dpi = 150;
        choices.legendAnswered = true;
    };
    SaveAs("print.png");
    wxImage print;
    ASSERT_TRUE(print.LoadFile(wxString::FromUTF8(folder.File("print.png")), wxBITMAP_TYPE_PNG));
    // Millimetres become pixels by mm / 25.4 * dpi, with a fraction rounded up: 80 / 25.4 * 150 =
    // 472.4 gives 473, and 60 / 25.4 * 150 = 354.3 gives 355.
    EXPECT_EQ(print.GetSize(), wxSize(473, 355));
}

// What was chosen is offered again next time (the pixel size is always the view's), and the
// settings file keeps it between runs.
TEST_F(SaveFigureTest, RemembersTheLastChoices) {
    ScopedConfigHome config(folder.Path());
    ASSERT_TRUE(Load(NewPlot("plot.db")));
    Viewer* viewer = window->GetViewer();
    Toggle(Box(1, 1));
    ASSERT_TRUE(SpinUntil([viewer] { return viewer->GetBitmap().IsOk(); }));
    prompts->chooseOptions = [](ImageChoices& choices) {
        choices.millimetres = true;
        choices.widthMm = 90;
        choices.heightMm = 70;
        choices.dpi = 200;
        choices.northArrow = true;
        choices.title = true;
        choices.titleText = "Kept";
        choices.legendAnswered = true;
    };
    SaveAs("first.pdf");
    // With no chooser the offered choices stay as the program filled them in, so the checks below
    // see what it remembered and not what a callback wrote.
    prompts->chooseOptions = nullptr;
    prompts->optionsAnswer = false;  // cancelled: nothing is written
    SaveAs("second.png");
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(folder.File("second.png"))));
    const ImageChoices& offered = prompts->offeredChoices;
    EXPECT_TRUE(offered.millimetres);
    EXPECT_DOUBLE_EQ(offered.widthMm, 90);
    EXPECT_DOUBLE_EQ(offered.heightMm, 70);
    EXPECT_DOUBLE_EQ(offered.dpi, 200);
    EXPECT_TRUE(offered.northArrow);
    // The first save left the scale bar alone, so remembering must not switch it on.
    EXPECT_FALSE(offered.scaleBar);
    EXPECT_EQ(offered.titleText, "Kept");
    EXPECT_EQ(wxSize(offered.width, offered.height), viewer->GetBitmap().GetSize());
    EXPECT_TRUE(offered.legendOffered);

    ImageChoices read;
    // A fresh object filled from the file alone shows that the choices reached the disk and not
    // just the running window.
    LoadImageChoices(read, RememberedPrefsFile());
    EXPECT_TRUE(read.millimetres);
    EXPECT_EQ(read.titleText, "Kept");
}

// The dialog shows the choices it is given and hands back what its controls hold; a legend
// the view has not is neither offered nor asked for.
TEST_F(SaveFigureTest, DialogRoundTripsItsChoices) {
    ImageChoices given;
    given.width = 640;
    given.height = 480;
    given.millimetres = true;
    given.widthMm = 100;
    given.dpi = 600;
    given.scaleBar = true;
    // Asking for a legend while none is offered is deliberate: the box must be disabled all the
    // same.
    given.legend = true;
    given.legendOffered = false;
    SaveImageDialog dialog(window, given);
    EXPECT_TRUE(dialog.MillimetresButton()->GetValue());
    EXPECT_FALSE(dialog.LegendBox()->IsEnabled());
    EXPECT_TRUE(dialog.Dpi()->IsEnabled());
    ImageChoices back = dialog.Choices();
    EXPECT_TRUE(back.legendAnswered);
    EXPECT_TRUE(back.scaleBar);
    EXPECT_DOUBLE_EQ(back.widthMm, 100);
    EXPECT_DOUBLE_EQ(back.dpi, 600);
    // The pixel size survives the round trip even while millimetres are selected.
    EXPECT_EQ(back.width, 640);
    // SetValue on a radio button or check box sends no event, so the second Choices() call must
    // take its answer from the controls' current state.
    dialog.PixelsButton()->SetValue(true);
    dialog.TitleBox()->SetValue(true);
    dialog.TitleText()->SetValue("T");
    back = dialog.Choices();
    EXPECT_FALSE(back.millimetres);
    EXPECT_TRUE(back.title);
    EXPECT_EQ(back.titleText, "T");
}
