// Small routines the sound code and the front end's screens share: a
// string-table lookup, a file list and a registry text read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// The string `id` of the program's string table, at most 255 characters;
// false (and `out` empty) when the table has no such string.
bool LoadResString(uint32_t id, std::string& out);

// Appends the names (without folder) of the files, not folders, that match
// the pattern: a folder, a slash and a file name with the wildcards "*" and
// "?", matched without letter case ("/opt/zev/Missions/*.dmo").  Names come
// in byte order, so a list made twice is the same list.
void ListFiles(std::vector<std::string>& out, const std::string& pattern);

// The text value `valueName` (null or empty: the key's default value) of the
// current user's key, at most `maxLength` characters; empty when the key or
// the value is missing.
std::string GetRegistryString(const std::string& key, const char* valueName, size_t maxLength);

} // namespace vesk
