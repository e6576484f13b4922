// The recognitions of the engine manager on the fake plug-in: the calls of
// one zone and of the zone reading, the engine's and the caller's field
// scripts, the refusals and the failures.
#include <memory>
#include <string>
#include <vector>

#include "engines/recognition_test_util.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_types.h"
#include "platform/datetime/clock.h"
#include "testing/basic_test_util.h"
#include "testing/utf16_test_util.h"

namespace vx::test {
namespace {

const std::u16string kImage = u"/images/page 1.tif";
// Four different numbers, so that two sides swapped on the way to the engine would show in the
// "120|" line.
const TRect kArea{10, 20, 300, 400};

// Under a fixed clock, so that the elapsed time reads "(0ms)".
class Recognition : public RecognitionTest {
 protected:
  // The base fixture is set up first, under the clock that was there before; the fixed clock
  // covers the test body.
  void SetUp() override {
    RecognitionTest::SetUp();
    clock_ = std::make_unique<vx::ScopedClock>(std::make_shared<vx::FixedClock>(1700000000000));
  }
  // The base fixture is torn down while the clock is still fixed, and the clock is released last.
  void TearDown() override {
    RecognitionTest::TearDown();
    clock_.reset();
  }

  // Held by pointer so that SetUp and TearDown decide when the fixed clock begins and ends, not
  // the fixture's constructor and destructor.
  std::unique_ptr<vx::ScopedClock> clock_;
};

TEST_F(Recognition, OneZoneSendsTheZoneAndAnswersTheEngineText) {
  TvxEngineManager& m = manager();
  const int32_t id = add_recognition(u"Reco1", u"answer200=Total: 5,00");
  ASSERT_GE(id, 0) << u8(m.Message.get());
  // Counted after the engine was added, so that the comparison below sees just the calls of the
  // recognition.
  const size_t first = log_lines().size();
  // Old content must not survive: the recognition clears the text first and then stores the answer
  // to code 200.
  std::u16string text = u"old";
  ASSERT_TRUE(m.ExecuteRecognition(id, kImage, kArea, vxLU_Twips, "", text)) << u8(m.Message.get());
  EXPECT_EQ(u8(text), "Total: 5,00");
  EXPECT_EQ(u8(m.Message.get()), "successfully recognized (0ms)");
  // The order matters: configuration (110), unit (112) and area (120) have to reach the engine
  // before code 200 hands over the image and brings back the text.
  const std::vector<std::string> expected = {"110|" + u8(engine_config(u"answer200=Total: 5,00")), "112|vxLU_Twips",
                                             "120|10,20,300,400", "200|/images/page 1.tif"};
  EXPECT_EQ(lines_from(first), expected);

  // The other units by their member names.
  for (TvxLengthUnit unit : {vxLU_Pixel, vxLU_mm, vxLU_Inch}) {
    const size_t before = log_lines().size();
    // The caller's script " " is trimmed to nothing and so is not run. The area has a negative
    // left side to show that the sign is passed on.
    ASSERT_TRUE(m.ExecuteRecognition(id, kImage, TRect{-1, 0, 7, 8}, unit, " ", text));
    const std::vector<std::string> lines = lines_from(before);
    // Stops the test here when calls are missing, as the next lines index into the list.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "112|" + TvxTypes::EnumToStr(unit, false, false));
    EXPECT_EQ(lines[2], "120|-1,0,7,8");
  }
}

TEST_F(Recognition, FieldScriptsPostProcessTheText) {
  TvxEngineManager& m = manager();
  // Each script appends its own mark, so the result shows the order: "T" from the engine, "T-e"
  // after the engine's script, "T-e-c" after the caller's.
  const int32_t both = add_recognition(u"Both", u"answer200=T", u"RecoResult := RecoResult + '-e';");
  // A script of blanks counts as no script.
  const int32_t none = add_recognition(u"None", u"answer200=T", u"  ");
  // The engine's script has the common script functions; the caller's has
  // only RecoResult (and the engine's run-time library).
  const int32_t library = add_recognition(u"Library", u"answer200=T", u"RecoResult := EncodeBase64(RecoResult);");
  ASSERT_GE(both, 0);
  ASSERT_GE(none, 0);
  ASSERT_GE(library, 0);
  // In the last row the engine's script turns "T" into its Base64 form "VA==" and the caller's
  // script then puts brackets around that, giving "[VA==]". The "\r\n" row shows that line breaks
  // alone are no script either.
  struct Case {
    int32_t id;
    std::string caller_script;
    std::string text;
  } cases[] = {
      {both, "RecoResult := RecoResult + '-c';", "T-e-c"},          {both, "", "T-e"},
      {none, "RecoResult := UpperCase(RecoResult + '-c');", "T-C"}, {none, "\r\n", "T"},
      {library, "RecoResult := '[' + RecoResult + ']';", "[VA==]"},
  };
  for (const Case& c : cases) {
    std::u16string text;
    EXPECT_TRUE(m.ExecuteRecognition(c.id, kImage, kArea, vxLU_Pixel, c.caller_script, text))
        << c.caller_script << ": " << u8(m.Message.get());
    EXPECT_EQ(u8(text), c.text) << c.caller_script;
  }

  // The by-name form runs the engine's script only.
  std::u16string text;
  // The engine was added as "Both"; blanks around the name and its case do not matter for the
  // lookup.
  EXPECT_TRUE(m.ExecuteRecognition(u" both ", kImage, kArea, vxLU_Pixel, text)) << u8(m.Message.get());
  EXPECT_EQ(u8(text), "T-e");
  EXPECT_EQ(u8(m.Message.get()), "successfully recognized (0ms)");

  // The caller's engine does not know the common script functions.
  EXPECT_FALSE(m.ExecuteRecognition(none, kImage, kArea, vxLU_Pixel, "RecoResult := EncodeBase64('a');", text));
  // The answer to code 200 is stored before the scripts run, and a failing script does not clear
  // it, so the caller gets false together with the engine's text.
  EXPECT_EQ(u8(text), "T");
  // Only the function's name is looked for, because the rest of the text is worded by the script
  // engine.
  EXPECT_NE(m.Message.get().find(u"EncodeBase64"), std::u16string::npos) << u8(m.Message.get());
  // The engine's has the engine manager's reduced variant of them.
  const int32_t reduced = add_recognition(u"Reduced", u"answer200=T", u"RecoResult := GetFileAttribute('/');");
  EXPECT_FALSE(m.ExecuteRecognition(reduced, kImage, kArea, vxLU_Pixel, "", text));
  EXPECT_NE(m.Message.get().find(u"GetFileAttribute"), std::u16string::npos) << u8(m.Message.get());
}

TEST_F(Recognition, ZoneReadingCutsEachAnswerIntoFourNumbersAndTheText) {
  TvxEngineManager& m = manager();
  const int32_t id = add_recognition(u"Zones", u"answer300=3;zone0=x,1,2,3,Total: 5,00;zone1=plain;zone2=10,20,30,40,");
  ASSERT_GE(id, 0) << u8(m.Message.get());
  const size_t first = log_lines().size();
  // Starts with one entry, which the reading must replace and not append to.
  TvxSCOZones zones(1);
  ASSERT_TRUE(m.ExecuteSCORecognition(id, kImage, zones)) << u8(m.Message.get());
  EXPECT_EQ(u8(m.Message.get()), "successfully recognized (0ms)");
  // In "x,1,2,3,Total: 5,00" the part that is no number reads as -1, and the text is what follows
  // the fourth comma, so its own comma stays. "plain" has no commas and is text as a whole, with a
  // zero rectangle. "10,20,30,40," leaves an empty text.
  const std::vector<TvxSCOZone> expected = {
      {0, TRect{-1, 1, 2, 3}, u"Total: 5,00"}, {0, TRect{0, 0, 0, 0}, u"plain"}, {0, TRect{10, 20, 30, 40}, u""}};
  ASSERT_EQ(zones.size(), expected.size());
  for (size_t i = 0; i < zones.size(); ++i) {
    EXPECT_EQ(zones[i].Page, 0) << i;
    EXPECT_EQ(zones[i].Rect, expected[i].Rect) << i;
    EXPECT_EQ(u8(zones[i].Text), u8(expected[i].Text)) << i;
  }
  const std::vector<std::string> lines = lines_from(first);
  // Skips the first line, the call 110 with the configuration. What remains is the image (250),
  // the question for the count (300) and one call 310 per zone, with the index counted from 0.
  const std::vector<std::string> calls(lines.begin() + 1, lines.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"250|/images/page 1.tif", "300|", "310|0", "310|1", "310|2"}));
}

// LastRecoResult keeps its value from zone to zone within one reading. The first zone gives "" +
// "|" + "a" = "|a", the second "|a" + "|" + "b" = "|a|b". If the variables were reset for each
// zone, the second would read "|b"; if they outlived the reading, the second run would not start
// with "|a".
TEST_F(Recognition, ZoneReadingRunsTheCompiledScriptOncePerZone) {
  TvxEngineManager& m = manager();
  const int32_t id = add_recognition(u"Zones", u"answer300=2;zone0=a;zone1=1,2,3,4,b",
                                     u"LastRecoResult := LastRecoResult + '|' + RecoResult; "
                                     u"RecoResult := LastRecoResult;");
  ASSERT_GE(id, 0) << u8(m.Message.get());
  for (int run = 0; run < 2; ++run) {  // the variables start afresh with every reading
    TvxSCOZones zones;
    ASSERT_TRUE(m.ExecuteSCORecognition(id, kImage, zones)) << u8(m.Message.get());
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(u8(zones[0].Text), "|a");
    EXPECT_EQ(u8(zones[1].Text), "|a|b");
    EXPECT_EQ(zones[1].Rect, (TRect{1, 2, 3, 4}));
  }
}

// The script changes the text before it sets StopReco, which shows what each form leaves behind
// when it is stopped.
TEST_F(Recognition, AStopOfTheEngineScriptFailsBothForms) {
  TvxEngineManager& m = manager();
  const int32_t id = add_recognition(u"Stop", u"answer200=T;answer300=2;zone0=a",
                                     u"RecoResult := RecoResult + '!'; StopReco := True; StopMsg := 'no';");
  ASSERT_GE(id, 0) << u8(m.Message.get());
  std::u16string text;
  // The caller's script would set the text to "caller"; the "T!" below proves that it does not run
  // after a stop, while the engine script's own change is kept.
  EXPECT_FALSE(m.ExecuteRecognition(id, kImage, kArea, vxLU_Twips, "RecoResult := 'caller';", text));
  EXPECT_EQ(u8(m.Message.get()), "processing stopped by engine script!");
  EXPECT_EQ(u8(text), "T!");
  TvxSCOZones zones;
  EXPECT_FALSE(m.ExecuteSCORecognition(id, kImage, zones));
  // The zone reading puts StopMsg in parentheses, where the single-zone form above leaves it out.
  EXPECT_EQ(u8(m.Message.get()), "processing stopped by engine script (no)!");
  // The list already has the announced two entries when the first zone's script stops the reading,
  // but that zone's text was not stored yet.
  ASSERT_EQ(zones.size(), 2u);
  EXPECT_EQ(u8(zones[0].Text), "");
}

// A failing call is reported in two layers: the text of recognition_call with the code, then the
// message that the call itself left in Message.
TEST_F(Recognition, FailuresAnswerFalseWithTheirText) {
  TvxEngineManager& m = manager();
  // 4294967296 is 2 to the power of 32. Cut down to 32 bits it would become 0 and pass as a valid
  // count without zones, so it has to be refused as it was sent.
  struct Case {
    std::u16string engine, config, script;
    bool zones;  // the zone reading, else one zone
    std::string message;
  } cases[] = {
      {u"Count", u"answer300=abc", u"", true, "recognition engine returned an invalid zone count (abc)"},
      {u"Negative", u"answer300=-2", u"", true, "recognition engine returned an invalid zone count (-2)"},
      {u"Huge", u"answer300=4294967296", u"", true, "recognition engine returned an invalid zone count (4294967296)"},
      {u"Fail200", u"fail=200", u"", false,
       "recognition engine library returned an error (200) - Exception - engine library returned an error (200 - "
       "fake failure 200)"},
      {u"Fail250", u"fail=250", u"", true,
       "recognition engine library returned an error (250) - Exception - engine library returned an error (250 - "
       "fake failure 250)"},
      {u"Fail310", u"answer300=1;fail=310", u"", true,
       "recognition engine library returned an error (310) - Exception - engine library returned an error (310 - "
       "fake failure 310)"},
      // A run-time error's text names its position, as a compile error's does.
      {u"Raises", u"answer300=1", u"raise Exception.Create('bad zone');", true, "bad zone (line 1, column 1)"},
  };
  for (const Case& c : cases) {
    const int32_t id = add_recognition(c.engine, c.config, c.script);
    // Adding the engine succeeds although it is set up to fail, because the fake refuses just the
    // code named by "fail=".
    ASSERT_GE(id, 0) << u8(c.engine) << ": " << u8(m.Message.get());
    if (c.zones) {
      TvxSCOZones zones;
      EXPECT_FALSE(m.ExecuteSCORecognition(id, kImage, zones)) << u8(c.engine);
    } else {
      std::u16string text;
      EXPECT_FALSE(m.ExecuteRecognition(id, kImage, kArea, vxLU_Twips, "", text)) << u8(c.engine);
    }
    EXPECT_EQ(u8(m.Message.get()), c.message) << u8(c.engine);
  }

  // A count of 0 reads no zone.
  const int32_t empty = add_recognition(u"Empty", u"answer300=0");
  // Starts with two entries, so an empty list afterwards shows that the reading cleared it.
  TvxSCOZones zones(2);
  EXPECT_TRUE(m.ExecuteSCORecognition(empty, kImage, zones));
  EXPECT_TRUE(zones.empty());

  // A script that does not compile gives the script engine's error text,
  // before any zone is read.
  const int32_t broken = add_recognition(u"Broken", u"answer200=T;answer300=1;zone0=a", u"RecoResult := ;");
  std::u16string text;
  EXPECT_FALSE(m.ExecuteRecognition(broken, kImage, kArea, vxLU_Twips, "", text));
  EXPECT_NE(m.Message.get().find(u"(line 1, column"), std::u16string::npos) << u8(m.Message.get());
  // The single-zone form runs the script after code 200, so the engine's text is there although
  // the script never compiled.
  EXPECT_EQ(u8(text), "T");
  const size_t first = log_lines().size();
  EXPECT_FALSE(m.ExecuteSCORecognition(broken, kImage, zones));
  EXPECT_NE(m.Message.get().find(u"(line 1, column"), std::u16string::npos) << u8(m.Message.get());
  EXPECT_EQ(lines_from(first).size(), 3u);  // 110, 250 and 300: no 310

  // The by-name form of an engine the store does not have.
  EXPECT_FALSE(m.ExecuteRecognition(u"Nope", kImage, kArea, vxLU_Twips, text));
  // The expected text ends with the platform, so it fits a Linux64 run and has to be adapted for
  // another one.
  EXPECT_EQ(u8(m.Message.get()),
            "error downloading engine from database (engine \"/velmo/Engines/Recognition/Nope/\" not found "
            "(Linux64))");
}

TEST_F(Recognition, RefusesBadIdsAndOtherKindsWithoutCallingTheEngine) {
  TvxEngineManager& m = manager();
  const int32_t conversion = add_engine(u"Conv1", u"");
  const int32_t reco = add_recognition(u"Reco1", u"answer200=T");
  ASSERT_GE(conversion, 0);
  ASSERT_GE(reco, 0);
  // One past the last valid id, as ids are indexes into Engines: with two engines, 0 and 1 are
  // valid and 2 is refused.
  const int32_t beyond = static_cast<int32_t>(m.Engines.size());
  struct Case {
    int32_t id;
    std::string message;
  } cases[] = {
      {beyond, "bad engineid selected"}, {-1, "bad engineid selected"}, {conversion, "wrong engine type selected"}};
  // Counted after both engines were added, so that a call made for a refused id would show as an
  // extra line at the end.
  const size_t lines = log_lines().size();
  for (const Case& c : cases) {
    // A refused id must clear the old text as well, because the clearing comes before the id is
    // checked. The zone list below is tested in the same way.
    std::u16string text = u"old";
    EXPECT_FALSE(m.ExecuteRecognition(c.id, kImage, kArea, vxLU_Twips, "RecoResult := 'x';", text)) << c.id;
    EXPECT_EQ(u8(m.Message.get()), c.message) << c.id;
    EXPECT_EQ(u8(text), "") << c.id;
    TvxSCOZones zones(1);
    EXPECT_FALSE(m.ExecuteSCORecognition(c.id, kImage, zones)) << c.id;
    EXPECT_EQ(u8(m.Message.get()), c.message) << c.id;
    EXPECT_TRUE(zones.empty()) << c.id;
  }
  EXPECT_EQ(log_lines().size(), lines);
}

}  // namespace
}  // namespace vx::test
