#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SampleData.h"

// The screens' layouts that the sample-data generator writes from one description: each screen for
// every mode, its elements placed from the screen's edges and middle.
namespace {

// A sheet of three boxes and an icon with its dimmed copy, two modes and the buttons' states.
const std::string kHead = "sheet s.tga size 32 16\n"              // line 1
                          "box panel at 0 0 size 8 4 colour 1 2 3\n"
                          "box b0 at 10 0 size 4 4 colour 1 2 3\n"
                          "box b1 at 16 0 size 4 4 colour 1 2 3\n"
                          "box b2 at 22 0 size 4 4 colour 1 2 3\n" // line 5
                          "ink # 9 9 9\n"
                          "icon arrow at 0 8 dim 8 8\n"
                          "##\n"
                          "#.\n"
                          "modes 640x480 800x600\n"                // line 10
                          "buttons b0 b1 b2 label 10 3\n"
                          "screen menu script main font sans\n";   // line 12

// Returns the bytes generated for path. A path not made records a test failure and yields an empty
// string, so the comparison that uses it fails too.
std::string Made(const std::vector<DataGen::GeneratedFile>& files, const std::string& path)
{
    for (const DataGen::GeneratedFile& f : files)
        if (f.path == path)
            return f.bytes;
    ADD_FAILURE() << path << " was not made";
    return "";
}

}  // namespace

TEST(ScreenLayouts, EachScreenIsWrittenForEveryModeFromItsEdgesAndMiddle)
{
    std::vector<DataGen::GeneratedFile> files;
    std::string error;
    // Elements after "from centre-100 middle-50" are placed from the screen's middle: the panel,
    // two repeated buttons, two text rows and an edit box. The dimmed mark is placed from the
    // bottom-right corner.
    ASSERT_TRUE(DataGen::GenerateSampleData(kHead + "from centre-100 middle-50\n"
                                                    "window panel at 0 0 picture panel size 200 100\n"
                                                    "button go# at 20 30 size 160 24 label l_go# says ui_go repeat 2 step 0 30\n"
                                                    "text row# at 5 5 repeat 2 step 0 20 first 3\n"
                                                    "edit name at 10 80 length 8 holds Ace\n"
                                                    "from right-20 bottom-10\n"
                                                    "window mark at 0 0 picture arrow dim hidden\n"
                                                    "cursor picture arrow\n",
                                            files, error))
        << error;
    // The sheet plus one layout for each of the two modes makes three files.
    ASSERT_EQ(files.size(), 3u) << "the sheet and one layout for each mode";
    // Every layout starts with this header: the notice, the screen's script, the sheet with its
    // size, and the light line.
    const std::string head = "// Made by datagen from the screens' description in data-src: edit that, not this file.\n"
                             "main\ns.tga,32,16\nlight,off,0,0,1,1,1,1\n";
    // One button's expected text has a line for each state, using the boxes b0, b1 and b2 in turn.
    // Its label follows, placed 10 right and 3 down from the button, and says ui_go.
    const auto button = [](const std::string& name, int x, int y) {
        std::string out = "button\n";
        for (const char* state : {"10,0,4,4", "16,0,4,4", "22,0,4,4"})
            out += name + " " + std::to_string(x) + "," + std::to_string(y) + ",160,24," + state + "\n";
        return out + "text\nl_" + name + " sans," + std::to_string(x + 10) + "," + std::to_string(y + 3) + ",ui_go\n";
    };
    // At 640x480, centre-100 is 220 and middle-50 is 190, so the panel at 0 0 lands at 220,190.
    // go1 lands at 240,220, and go2 one step of 30 lower at 250. The rows are numbered from 3, the
    // edit box lands at 230,270 and the mark at 640-20, 480-10 = 620,470.
    EXPECT_EQ(Made(files, "Data/Interface/menu640.int"),
              head + "window\npanel 220,190,200,100,0,0,8,4\n" + button("go1", 240, 220) + button("go2", 240, 250) +
                  "text\nrow3 sans,225,195,\ntext\nrow4 sans,225,215,\n"
                  "textedit\nname 230,270,sans,8,Ace\n"
                  "window\nmark 620,470,2,2,8,8,2,2,false\n"
                  "window\ncursor 0,0,2,2,0,8,2,2\n");
    // At 800x600 the same anchors give 400-100, 300-50 = 300,250 for the panel and 800-20, 600-10
    // = 780,590 for the mark.
    const std::string wide = Made(files, "Data/Interface/menu800.int");
    EXPECT_NE(wide.find("panel 300,250,200,100,"), std::string::npos) << wide;
    EXPECT_NE(wide.find("mark 780,590,"), std::string::npos) << wide;
}

TEST(ScreenLayouts, LayoutsThatCannotBeWrittenSayWhy)
{
    // Each case pairs a description with the only message that GenerateSampleData may report for
    // it.
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"text t at 0 0\n", "line 1: text outside a screen"},
        {"sheet s.tga size 8 8\nbox b at 0 0 size 2 2 colour 1 2 3\nscreen menu script main font sans\n",
         "line 3: a screen comes after its sheet and the modes"},
        {"modes 640*480\n", "line 1: a mode is <width>x<height>, from 320x200 to 4096x4096: '640*480'"},
        {"modes 640x480 640x400\n", "line 1: two modes of width 640 would write the same layouts"},
        {kHead + "window w at 0 0 picture nope\n", "line 13: the sheet s.tga has no part 'nope'"},
        {kHead + "window w at 0 0 picture panel dim\n", "line 13: the sheet s.tga has no dimmed copy of part 'panel'"},
        {kHead + "window w at 0 0\n", "line 13: a window shows a picture: window ... picture <part>"},
        {kHead + "from right-10 top\nwindow w at 0 0 picture panel size 20 4\n", "line 14: w lies outside the 640x480 screen"},
        {kHead + "from centre middle\nbutton b at 0 0 size 40 24 label l_b\nbutton c at 0 260 size 40 24\n",
         "line 15: c lies outside the 640x480 screen"},
        {kHead + "button a at 0 0 size 9 9\nwindow a at 20 20 picture panel\n",
         "line 14: the screen menu has two elements named a"},
        {kHead + "text row# at 0 0\n",
         "line 13: a repeated element has '#' in its name, where its number goes, and only a repeated one"},
        {kHead + "text row at 0 0 repeat 2 step 0 10\n",
         "line 13: a repeated element has '#' in its name, where its number goes, and only a repeated one"},
        {kHead + "text row#a# at 0 0 repeat 2 step 0 10\n",
         "line 13: a text name is lower-case letters, digits, '_' and at most one '#': 'row#a#'"},
        {kHead + "text Row at 0 0\n", "line 13: a text name is lower-case letters, digits, '_' and at most one '#': 'Row'"},
        {kHead + "text t at 0 0 says a,b\n", "line 13: a strings key holds no ',' or '\"': 'a,b'"},
        {kHead + "from center middle\n",
         "line 13: not a place: 'center' (left, centre or right, with an offset such as centre-100)"},
        {kHead + "from left bottom+x\n",
         "line 13: not a place: 'bottom+x' (top, middle or bottom, with an offset such as middle-100)"},
        {kHead + "cursor picture arrow\ncursor picture arrow\n", "line 14: the screen menu has two cursors"},
        {kHead + "edit e at 0 0\n", "line 13: an edit box gives the length of its text"},
        {kHead + "button b at 0 0\n", "line 13: a button gives its size"},
        {kHead + "text t at 0 0 hidden\n", "line 13: unknown key 'hidden' for text"},
        {"sheet s.tga size 8 8\nbox b at 0 0 size 2 2 colour 1 2 3\nmodes 640x480\nscreen m script main font sans\n"
         "button b at 0 0 size 9 9\n",
         "line 5: a button needs the buttons' pictures given before it"},
        {kHead.substr(0, kHead.rfind("screen")) + "screen menu script main\n",
         "line 12: a screen names its script and its texts' font"},
    };
    // Each case gets fresh files and a fresh error, so nothing from an earlier case can reach its
    // checks.
    for (const Case& c : cases) {
        std::vector<DataGen::GeneratedFile> files;
        std::string error;
        EXPECT_FALSE(DataGen::GenerateSampleData(c.text, files, error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
        // A failing description writes nothing, not even the sheet.
        EXPECT_TRUE(files.empty());
    }
}
