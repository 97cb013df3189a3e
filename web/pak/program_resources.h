// Pages built into the program file itself, the "tbres://res/..." host.
// The name table holds one entry, "index.html" with id 0, and id 0 means
// "not found", while the program carries no such resources at all: every
// lookup finds nothing, so that host never delivers content.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The resource type under which such pages would be stored.
inline constexpr int kProgramResourceType = 256;

// The id of `name` in the name table (compared byte for byte), 0 when the
// name is not in it.
int GetResourceId(const std::string& name);

// The bytes of resource `id`: false, with `*size` 0 and `*data` null, for
// every id, since the program holds none.
bool LoadBinaryResource(int id, size_t* size, const void** data);

// The bytes of the resource called `name`, or nothing.
std::optional<std::string> GetResourceReader(const std::string& name);

// Copies the bytes of the resource called `name` into `*bytes` and answers
// true; answers false, leaving `*bytes` alone, when it is not found.
bool GetResourceString(const std::string& name, std::string* bytes);
