#include "plots/PlotUuid.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

namespace
{
/** The xorshift128+ state, one pair for the whole process; all zero until seeded. */
std::uint64_t s0 = 0;
std::uint64_t s1 = 0;

constexpr const char* randomDevicePath = "/dev/urandom";

/** One xorshift128+ draw (shifts 23, 18 and 5). */
std::uint64_t nextRandom() noexcept
{
    auto x = s0;
    const auto y = s1;
    s0 = y;
    x ^= x << 23;
    s1 = x ^ y ^ (x >> 18) ^ (y >> 5);
    return s1 + y;
}

/** Reads exactly 16 bytes from the file into the two state words; false when that fails. */
bool readSeedFromFile (const char* path, std::uint64_t& first, std::uint64_t& second)
{
    if (path == nullptr)
        return false;

    auto* file = std::fopen (path, "rb");

    if (file == nullptr)
        return false;

    unsigned char bytes[16] = {};
    const auto numRead = std::fread (bytes, 1, sizeof (bytes), file);
    std::fclose (file);

    if (numRead != sizeof (bytes))
        return false;

    std::memcpy (&first, bytes, 8);
    std::memcpy (&second, bytes + 8, 8);
    return true;
}

/** The splitmix64 finaliser: spreads every input bit over the whole word. */
std::uint64_t mix (std::uint64_t value) noexcept
{
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

/** Entropy for when the random device cannot be read: the standard library's random
    device if it works, the clocks, the process and thread, and the addresses the
    system chose for this run, folded into the current state.
*/
void seedFromFallbackEntropy()
{
    std::uint64_t fromDevice[2] = {};

    try
    {
        std::random_device device;
        fromDevice[0] = (static_cast<std::uint64_t> (device()) << 32) ^ device();
        fromDevice[1] = (static_cast<std::uint64_t> (device()) << 32) ^ device();
    }
    catch (...)
    {
        // No random device either; the other sources below still differ between runs.
    }

    static int addressInThisRun = 0;
    const int addressOnThisStack = 0;

    const std::uint64_t sources[] =
        {
            fromDevice[0],
            fromDevice[1],
            static_cast<std::uint64_t> (juce::Time::getHighResolutionTicks()),
            static_cast<std::uint64_t> (juce::Time::currentTimeMillis()),
            static_cast<std::uint64_t> (std::chrono::steady_clock::now().time_since_epoch().count()),
            static_cast<std::uint64_t> (std::chrono::system_clock::now().time_since_epoch().count()),
            static_cast<std::uint64_t> (std::hash<std::thread::id>() (std::this_thread::get_id())),
            static_cast<std::uint64_t> (reinterpret_cast<std::uintptr_t> (&addressInThisRun)),
            static_cast<std::uint64_t> (reinterpret_cast<std::uintptr_t> (&addressOnThisStack)),
            static_cast<std::uint64_t> (juce::Random::getSystemRandom().nextInt64()),
        };

    auto first = s0;
    auto second = s1;

    for (auto source : sources)
    {
        first = mix (first ^ source);
        second = mix (second + first);
    }

    s0 = first;
    s1 = second;
}

/** An all-zero state would give the same uuid forever; any other state is fine. */
void avoidZeroState() noexcept
{
    if (s0 == 0 && s1 == 0)
    {
        s0 = 0x9e3779b97f4a7c15ULL;
        s1 = 0xbf58476d1ce4e5b9ULL;
    }
}
} // namespace

//==============================================================================
void seedUuidGenerator()
{
    seedUuidGenerator (randomDevicePath);
}

void seedUuidGenerator (const char* path)
{
    std::uint64_t first = 0, second = 0;

    if (readSeedFromFile (path, first, second) && (first != 0 || second != 0))
    {
        s0 = first;
        s1 = second;
        return;
    }

    seedFromFallbackEntropy();
    avoidZeroState();
}

juce::String generateUuid()
{
    if (s0 == 0 && s1 == 0)
        seedUuidGenerator();

    unsigned char bytes[16];
    const std::uint64_t draws[2] = {nextRandom(), nextRandom()};

    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<unsigned char> (draws[i / 8] >> (8 * (i % 8)));

    static constexpr const char* pattern = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
    static constexpr const char* hexDigits = "0123456789abcdef";

    char text[37] = {};
    int nibbleIndex = 0;

    for (int i = 0; i < 36; ++i)
    {
        const auto c = pattern[i];

        if (c == 'x' || c == 'y')
        {
            const auto byte = bytes[nibbleIndex / 2];
            const auto nibble = (nibbleIndex % 2 == 0) ? (byte & 0x0f) : (byte >> 4);
            ++nibbleIndex;
            text[i] = (c == 'x') ? hexDigits[nibble] : hexDigits[8 + (nibble & 3)];
        }
        else
        {
            text[i] = c;
        }
    }

    return juce::String (text, 36);
}
