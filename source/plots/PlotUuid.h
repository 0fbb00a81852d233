#pragma once

#include <juce_core/juce_core.h>

/** Seeds the plot uuid generator from the system's random device, "/dev/urandom".

    Call it once before the first uuid is needed (the editor does so when it opens). When
    the random device cannot be read, the generator is seeded from other entropy (the
    standard library's random device, clocks, addresses), so that uuids still differ from
    each other and from those of earlier runs. Message thread only.
*/
void seedUuidGenerator();

/** Seeds the plot uuid generator from the first 16 bytes of the given file.

    The bytes fill the generator's two 64-bit words in native byte order. When the file
    cannot be opened or holds fewer than 16 bytes, or when the bytes are all zero (a state
    from which the generator would produce the same uuid forever), the generator is seeded
    from other entropy instead. Message thread only.
*/
void seedUuidGenerator (const char* path);

/** Returns a new uuid for a stored curve: 36 lowercase characters of the form
    xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx, where y is one of 8, 9, a or b.

    A curve is registered in the plot view under its uuid, so two curves must never share
    one; every capture and every loaded plot file takes a new uuid. If the generator has not
    been seeded yet, it is seeded first. Message thread only.
*/
juce::String generateUuid();
