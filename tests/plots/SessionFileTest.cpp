// The curves kept between runs: written whole or not at all, read back exactly, a damaged file
// refused as a whole.

#include "plots/PlotFile.h"
#include "plots/SessionFile.h"

#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#if ! JUCE_WINDOWS
# include "support/FileSizeLimit.h"
#endif

using namespace curvix;

namespace
{
/** A curve as a sweep leaves it: measured points with gaps, the first one the reference. */
PlotData sweptCurve (float scale, int count, int gapEvery)
{
    PlotData curve;

    // Frequencies rise from 40 Hz by a tenth of a decade every ten points, 100 points per decade,
    // so point 100 sits at 400 Hz. Values climb by 1 % of scale per point, except that indices 3,
    // 3 + gapEvery, 3 + 2·gapEvery and so on get 0.0f; with gapEvery 17 those are 3, 20, 37. A
    // gapEvery of 0 or less gives no such points.
    for (int i = 0; i < count; ++i)
        curve.addPoint (40.0f * std::pow (10.0f, (float) i / 100.0f), (gapEvery > 0 && i % gapEvery == 3) ? 0.0f : scale * (1.0f + 0.01f * (float) i));

    return curve;
}

Session twoSlotsAndALiveCurve()
{
    Session session;
    // Slots 0 and 2 are filled and slots 1 and 3 keep their defaults, so the round trip covers
    // filled and empty slots alike.
    auto& first = session.slots[0];
    first.filled = true;
    // The name holds an en dash, quotes, angle brackets and an ampersand, all of which the XML
    // text must escape and read back unchanged.
    first.name = juce::String::fromUTF8 ("Tele neck \xe2\x80\x93 \"cover\" <on> & more");
    first.uuid = "0b3f1c2a-8e4d-4c1b-9a7e-2f6d5c4b3a21";
    first.data = sweptCurve (0.1f, 240, 17);

    // The third slot is hidden and has no name, so the hidden flag and an empty name must also
    // survive the round trip.
    auto& third = session.slots[2];
    third.filled = true;
    third.hidden = true;
    third.uuid = "d1c2b3a4-0000-4111-8222-333344445555"; // unnamed
    third.data = sweptCurve (0.02f, 60, 0);

    session.live = sweptCurve (0.3f, 270, 9);
    // The point keeps only its frequency and loses its measured values, which leaves an unmeasured
    // point inside the live curve's range.
    session.live.points.getReference (200) = PlotPoint {session.live.points[200].frequency}; // not yet measured
    return session;
}

void expectSameCurve (const PlotData& a, const PlotData& b, const char* what)
{
    // ASSERT only returns from this helper, but that is enough to keep the loop below from
    // indexing past the shorter curve.
    ASSERT_EQ (a.points.size(), b.points.size()) << what;
    EXPECT_EQ (a.firstValid, b.firstValid) << what;
    EXPECT_EQ (a.lastValid, b.lastValid) << what;

    for (int i = 0; i < a.points.size(); ++i)
    {
        const auto& p = a.points.getReference (i);
        const auto& q = b.points.getReference (i);
        EXPECT_EQ (p.frequency, q.frequency) << what << " point " << i;
        // NaN never compares equal, so points are first matched on whether db is NaN. rms and db
        // are then compared exactly, only where db is measured, which means the written text must
        // reproduce each float bit for bit.
        EXPECT_EQ (std::isnan (p.db), std::isnan (q.db)) << what << " point " << i;

        if (! std::isnan (p.db))
        {
            EXPECT_EQ (p.rms, q.rms) << what << " point " << i;
            EXPECT_EQ (p.db, q.db) << what << " point " << i;
        }
    }
}

struct SessionFileTest : ::testing::Test
{
    // Each test gets a fresh folder, and TearDown deletes it, so no test sees another test's
    // session file.
    void SetUp() override
    {
        folder = testsupport::makeTestFolder ("curvix-session");
        ASSERT_TRUE (folder.isDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};
} // namespace

TEST_F (SessionFileTest, WhatIsKeptComesBackExactly)
{
    const auto file = folder.getChildFile (sessionFileName);
    const auto kept = twoSlotsAndALiveCurve();
    ASSERT_TRUE (writeSessionFile (file, kept).wasOk());

    const auto read = readSessionFile (file);
    ASSERT_EQ (read.status, SessionRead::Status::read) << read.problem;

    // Every slot is compared, including the unfilled ones, so an empty slot must come back empty
    // and not be filled with stray data.
    for (int i = 0; i < Session::numSlots; ++i)
    {
        const auto& a = kept.slots[(size_t) i];
        const auto& b = read.session.slots[(size_t) i];
        EXPECT_EQ (a.filled, b.filled) << "slot " << i;
        EXPECT_EQ (a.name, b.name) << "slot " << i;
        EXPECT_EQ (a.uuid, b.uuid) << "slot " << i;
        EXPECT_EQ (a.hidden, b.hidden) << "slot " << i;
        expectSameCurve (a.data, b.data, "slot");
    }

    expectSameCurve (kept.live, read.session.live, "live");

    // Each curve is kept as a plot file holds it: a slot's plot element is a plot file.
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    const auto* slot = xml->getChildByName ("slot");
    ASSERT_NE (slot, nullptr);
    ASSERT_NE (slot->getChildByName ("plot"), nullptr);
    // The slot's plot element is parsed as a standalone plot file, which proves a session stores
    // each curve in the same form a plot file holds it.
    const auto asPlotFile = readPlotFileText (slot->getChildByName ("plot")->toString());
    ASSERT_TRUE (asPlotFile.has_value());
    EXPECT_EQ (asPlotFile->name, kept.slots[0].name);
    EXPECT_EQ (asPlotFile->data.points.size(), kept.slots[0].data.points.size());
}

TEST_F (SessionFileTest, NoFileIsAnEmptySessionWithoutComplaint)
{
    const auto read = readSessionFile (folder.getChildFile (sessionFileName));
    // A missing file has its own status and an empty problem, so a first run is not reported as an
    // error.
    EXPECT_EQ (read.status, SessionRead::Status::missing);
    EXPECT_TRUE (read.problem.isEmpty());

    for (const auto& slot : read.session.slots)
        EXPECT_FALSE (slot.filled);

    EXPECT_FALSE (read.session.live.hasData());
}

TEST_F (SessionFileTest, ADamagedFileIsRefusedWholeAndSaysWhy)
{
    // Each damaged case is made from this good text by a targeted replace. juce::String::replace
    // changes every occurrence, so the "40.0" cases alter the first point of every curve.
    const auto good = createSessionText (twoSlotsAndALiveCurve());

    struct Case
    {
        const char* what;
        juce::String text;
    };

    // Setting index 2 to 4 reaches past the four slots, while setting it to 0 gives slot 0 twice.
    // A first point at 99999 Hz lies above the points that follow it.
    const Case cases[] = {
        {"empty", ""},
        {"cut short", good.substring (0, good.length() / 2)},
        {"not XML", "curves: 4"},
        {"a plot file", createPlotFileText ("p", "u", sweptCurve (0.1f, 10, 0))},
        {"a newer version", good.replace ("version=\"1\"", "version=\"2\"")},
        {"no version", good.replace ("version=\"1\"", "")},
        {"a slot out of range", good.replace ("index=\"2\"", "index=\"4\"")},
        {"a slot given twice", good.replace ("index=\"2\"", "index=\"0\"")},
        {"a point without frequency", good.replace ("<pt f=\"40.0\"", "<pt")},
        {"points out of order", good.replace ("<pt f=\"40.0\"", "<pt f=\"99999.0\"")},
        {"a slot without its plot", "<session version=\"1\"><slot index=\"0\"/></session>"},
        {"a document type", "<!DOCTYPE session [<!ENTITY a \"x\">]><session version=\"1\"/>"},
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (sessionFileName);
        ASSERT_TRUE (file.replaceWithText (c.text, false, false, "\n"));
        const auto read = readSessionFile (file);
        EXPECT_EQ (read.status, SessionRead::Status::damaged) << c.what;
        EXPECT_TRUE (read.problem.isNotEmpty()) << c.what;

        // Refusing the file whole means no slot keeps data from the part read before the damage
        // was found.
        for (const auto& slot : read.session.slots)
            EXPECT_FALSE (slot.filled) << c.what;

        EXPECT_FALSE (read.session.live.hasData()) << c.what;
    }

    // Bytes that are no text, and a folder where the file should be.
    const auto file = folder.getChildFile (sessionFileName);
    // These bytes include 0xff, 0xfe and a NUL, so they are not valid UTF-8 text.
    const char bytes[] = {'<', 's', (char) 0xff, (char) 0xfe, 0, 1};
    ASSERT_TRUE (file.replaceWithData (bytes, sizeof (bytes)));
    EXPECT_EQ (readSessionFile (file).status, SessionRead::Status::damaged);
    // A directory at the file's path must read as damaged, not as missing.
    ASSERT_TRUE (file.deleteFile() && file.createDirectory());
    EXPECT_EQ (readSessionFile (file).status, SessionRead::Status::damaged);
}

TEST_F (SessionFileTest, ADamagedFileIsKeptBesideUnderAnotherName)
{
    const auto file = folder.getChildFile (sessionFileName);
    ASSERT_TRUE (file.replaceWithText ("damaged"));
    // The damaged file is moved aside, not copied: the new name has ".damaged" appended, the
    // content is unchanged and the original path no longer exists.
    const auto kept = keepDamagedSessionFile (file);
    EXPECT_EQ (kept.getFileName(), juce::String (sessionFileName) + ".damaged");
    EXPECT_EQ (kept.loadFileAsString(), "damaged");
    EXPECT_FALSE (file.exists());
}

#if ! JUCE_WINDOWS
TEST_F (SessionFileTest, AFailedWriteKeepsThePreviousSession)
{
    const auto file = folder.getChildFile (sessionFileName);
    const auto previous = twoSlotsAndALiveCurve();
    ASSERT_TRUE (writeSessionFile (file, previous).wasOk());
    const auto before = file.loadFileAsString();

    {
        // A nearly full disk: files may grow to 4 kB at most.
        const FileSizeLimit nearlyFullDisk (4096);
        // The limit applies only inside this block, so the checks after it read the file without
        // restriction.
        Session larger = previous;
        larger.slots[3].filled = true;
        // A fourth slot of 270 points makes the text larger than the 4 kB limit, so the write has
        // to stop partway.
        larger.slots[3].data = sweptCurve (0.5f, 270, 0);
        const auto result = writeSessionFile (file, larger);
        ASSERT_TRUE (result.failed()) << "the short write is reported";
        EXPECT_TRUE (result.getErrorMessage().contains (file.getFullPathName())) << result.getErrorMessage();
    }

    // The earlier file is unchanged byte for byte, and the folder holds only that one non-hidden
    // file, so the failed write leaves no partial or temporary file behind.
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (readSessionFile (file).status, SessionRead::Status::read);
}
#endif

TEST_F (SessionFileTest, AnImpedanceKeepsItsKindAndPhasesAndAResponseIsWrittenAsBefore)
{
    // A pickup's impedance at a few frequencies: |Z| in rms, arg Z in the phase.
    const std::array<std::array<float, 3>, 4> impedance {{{40.0f, 8203.6f, 7.6f}, {1000.0f, 28836.4f, 73.48f}, {2980.0f, 760000.0f, -3.2f}, {9000.0f, 36000.0f, -88.1f}}};
    Session kept = twoSlotsAndALiveCurve();
    // This text is taken before any impedance is added, so it stands for a session of responses
    // only.
    const auto responseText = createSessionText (kept);

    auto& slot = kept.slots[1];
    slot.filled = true;
    slot.kind = CurveKind::impedance;
    slot.name = "humbucker";

    for (const auto& [hz, ohms, degrees] : impedance)
    {
        slot.data.addPoint (hz, ohms);
        // addPoint takes only a frequency and a value, so the phase is set on the point just
        // appended.
        slot.data.points.getReference (slot.data.points.size() - 1).phase = degrees;
    }

    kept.liveKind = CurveKind::impedance;
    kept.live = slot.data;

    // The responses' elements stay as they were: only the impedance's carry a kind and phases.
    const auto text = createSessionText (kept);
    // The responses-only text has no kind or phase attributes, and slot 0 keeps its old element;
    // only the impedance slot and the live curve gain a kind.
    EXPECT_FALSE (responseText.contains ("kind=") || responseText.contains ("phase="));
    EXPECT_TRUE (text.contains ("<slot index=\"0\" hidden=\"0\">"));
    EXPECT_TRUE (text.contains ("<slot index=\"1\" hidden=\"0\" kind=\"impedance\">"));
    EXPECT_TRUE (text.contains ("<live kind=\"impedance\">"));

    const auto read = readSessionText (text);
    ASSERT_EQ (read.status, SessionRead::Status::read) << read.problem;
    EXPECT_EQ (read.session.liveKind, CurveKind::impedance);
    EXPECT_EQ (read.session.slots[0].kind, CurveKind::response);
    EXPECT_EQ (read.session.slots[1].kind, CurveKind::impedance);
    // A response's phase is not stored, so it reads back as NaN even though the slot's curve came
    // from sweptCurve.
    EXPECT_TRUE (std::isnan (read.session.slots[0].data.points[0].phase)) << "a response keeps no phase in the session";

    // Both the impedance slot and the live curve must keep their exact values and every phase in
    // degrees.
    for (const auto* curve : {&read.session.slots[1].data, &read.session.live})
    {
        expectSameCurve (*curve, slot.data, "impedance");

        for (int i = 0; i < curve->points.size(); ++i)
            EXPECT_EQ (curve->points[i].phase, impedance[(size_t) i][2]) << i;
    }

    // A session from before impedance curves is all responses; a kind this version does not
    // know refuses the session whole.
    EXPECT_EQ (readSessionText (responseText).session.slots[0].kind, CurveKind::response);
    EXPECT_EQ (readSessionText (responseText).session.liveKind, CurveKind::response);
    // An unknown kind marks the whole session damaged instead of falling back to a response.
    EXPECT_EQ (readSessionText (text.replace ("kind=\"impedance\"", "kind=\"admittance\"")).status, SessionRead::Status::damaged);
}
