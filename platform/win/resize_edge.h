// The window edge a resize hit-test code grabs.
#pragma once

namespace win {

// In the order of GDK's window edges, so that the value converts directly.
enum class ResizeEdge {
  kNorthWest,
  kNorth,
  kNorthEast,
  kWest,
  kEast,
  kSouthWest,
  kSouth,
  kSouthEast,
};

// False for codes that resize nothing (client, caption, anything else).
bool ResizeEdgeForHitCode(int hit_code, ResizeEdge* edge);

}  // namespace win
