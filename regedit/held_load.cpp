/*
 * Lends the load a callback that appends to the local result, valid only until this function
 * returns.
 */
#include "regedit/held_load.h"

HeldLoad RunHeldLoad(RegisterLoad load, ChipDevice& chip, const std::string& path, LogRoute* log,
                     WriteJournal* journal) {
    HeldLoad held;
    held.ok = load(
        chip, path, log, [&held](const std::string& text) { held.messages.push_back(text); },
        journal);
    return held;
}
