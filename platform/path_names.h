// Paths as text.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// "folder/name": the name alone in an empty folder (the current one), "/name"
// in "/".
std::string Joined(const std::string& folder, const std::string& name);

// The path without trailing "/" characters; a lone "/" stays.
std::string WithoutTrailingSlash(std::string_view path);

// Where the extension of the path's last name begins: its last dot, unless
// that is the name's first character (".build" and "a/.hello" have none);
// the path's length when it has no extension.
size_t ExtensionStart(std::string_view path);

// The path with the extension of its last name replaced; an empty extension
// removes it. Every name derived from another (an object, a flash image, a
// kept text) is made so.
std::string ChangeExtension(std::string_view path, std::string_view extension);

}  // namespace pelmora
