// The "replay.details" member: the map's title, difficulty, thumbnail, map
// flag, match time and time-zone offset, and the list of players.
#pragma once

#include <cstddef>

#include "app/replay/replay_info.h"

// Decodes the member's bytes into the map fields and the player slots of
// `info`, each player into the slot of its place in the game's list (the
// first ten). Every field is found by its struct tag, so that fields the game
// leaves out (an absent working-set slot, say) or adds (more cache handles,
// fields of other builds) move nothing else. Texts are UTF-8 up to the first
// NUL byte, cut to their field's width; player numbers keep their low 32
// bits. A field whose value has another kind than expected is left as it
// was.
//
// Returns false when the bytes are not a whole details value: truncated,
// malformed, nested too deeply, or of an unknown type. What was decoded
// before that point stays stored.
bool DecodeReplayDetails(const void* data, size_t size, ReplayInfo* info);
