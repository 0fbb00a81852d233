#include <gtest/gtest.h>

#include "plots/PlotUuid.h"

#include <set>

namespace
{
/** True when the text has the uuid form xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx. */
::testing::AssertionResult hasUuidForm (const juce::String& uuid)
{
    if (uuid.length() != 36)
        return ::testing::AssertionFailure() << uuid << " has length " << uuid.length();

    for (int i = 0; i < 36; ++i)
    {
        const auto c = uuid[i];
        bool ok;

        if (i == 8 || i == 13 || i == 18 || i == 23)
            ok = c == '-';
        else if (i == 14)
            ok = c == '4';
        else if (i == 19)
            ok = c == '8' || c == '9' || c == 'a' || c == 'b';
        else
            ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');

        if (! ok)
            return ::testing::AssertionFailure() << uuid << " has '" << (char) c << "' at " << i;
    }

    return ::testing::AssertionSuccess();
}

/** A file holding the given 16 seed bytes, removed again when the test ends. */
struct SeedFile
{
    explicit SeedFile (std::initializer_list<juce::uint8> bytes)
    {
        const std::vector<juce::uint8> data (bytes);
        EXPECT_TRUE (file.getFile().replaceWithData (data.data(), data.size()));
    }

    juce::TemporaryFile file;
    juce::String pathText {file.getFile().getFullPathName()};
};
} // namespace

TEST (PlotUuid, KnownSeedsGiveTheExpectedUuids)
{
    // Expected values were worked out separately from the xorshift128+ recurrence
    // (shifts 23, 18, 5), the bytes laid out least significant first and read low nibble first.
    struct Case
    {
        std::initializer_list<juce::uint8> seed;
        const char* first;
        const char* second;
    };

    const Case cases[] =
        {
            {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f},
             "8818b541-d25e-4f79-9e02-55657bc4db91",
             "42749169-912e-4f05-a643-ac1f24f01bf8"},
            // s0 = 1, s1 = 0: the first draw is 0x800021, which shows the nibble order directly.
            {{0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
             "12000800-0000-4000-8140-040100000000",
             "02424010-0004-4000-8125-400100004000"},
        };

    for (const auto& c : cases)
    {
        SeedFile seed (c.seed);
        seedUuidGenerator (seed.pathText.toRawUTF8());
        EXPECT_EQ (generateUuid(), juce::String (c.first));
        EXPECT_EQ (generateUuid(), juce::String (c.second));
    }
}

TEST (PlotUuid, ManyUuidsAllHaveTheFormAndDiffer)
{
    seedUuidGenerator();

    std::set<juce::String> seen;
    std::set<juce::juce_wchar> variantDigits;
    std::set<juce::juce_wchar> randomDigits;

    for (int i = 0; i < 2000; ++i)
    {
        const auto uuid = generateUuid();
        ASSERT_TRUE (hasUuidForm (uuid));
        EXPECT_TRUE (seen.insert (uuid).second) << "repeated " << uuid;
        variantDigits.insert (uuid[19]);
        randomDigits.insert (uuid[i % 8]);
    }

    // Every variant digit and every hex digit turns up: the nibbles really are random.
    EXPECT_EQ (variantDigits.size(), 4u);
    EXPECT_EQ (randomDigits.size(), 16u);
}

TEST (PlotUuid, UuidsDifferWhenTheRandomDeviceCannotBeRead)
{
    const auto tempDirectory = juce::File::getSpecialLocation (juce::File::tempDirectory);
    SeedFile tooShort ({0x01, 0x02, 0x03});
    SeedFile allZero ({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    SeedFile known ({0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f});

    // Unopenable, unreadable (a directory), too short, and the all-zero seed, from which the
    // generator would give the same uuid forever.
    const juce::String badPaths[] =
        {
            tempDirectory.getNonexistentChildFile ("no-random-device", ".bin").getFullPathName(),
            tempDirectory.getFullPathName(),
            tooShort.pathText,
            allZero.pathText,
        };

    seedUuidGenerator (known.pathText.toRawUTF8());
    std::set<juce::String> seen {generateUuid()};

    for (const auto& path : badPaths)
    {
        SCOPED_TRACE (path);

        // Twice from one and the same known state: keeping that state would repeat the known
        // sequence, so each seeding must bring fresh entropy of its own.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            seedUuidGenerator (known.pathText.toRawUTF8());
            seedUuidGenerator (path.toRawUTF8());

            const auto first = generateUuid();
            const auto second = generateUuid();
            EXPECT_TRUE (hasUuidForm (first));
            EXPECT_TRUE (hasUuidForm (second));
            EXPECT_NE (first, second);
            EXPECT_TRUE (seen.insert (first).second) << "attempt " << attempt << " repeated " << first;
        }
    }

    seedUuidGenerator (nullptr);
    EXPECT_NE (generateUuid(), generateUuid());
}

TEST (PlotUuid, ReseedingFromTheSameBytesRepeatsTheSequence)
{
    SeedFile seed ({0xde, 0xad, 0xbe, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x10, 0x32, 0x54, 0x76});

    seedUuidGenerator (seed.pathText.toRawUTF8());
    const juce::String firstRun[] = {generateUuid(), generateUuid(), generateUuid()};

    seedUuidGenerator (seed.pathText.toRawUTF8());

    for (const auto& expected : firstRun)
        EXPECT_EQ (generateUuid(), expected);

    EXPECT_NE (firstRun[0], firstRun[1]);
    EXPECT_NE (firstRun[1], firstRun[2]);
}
