// Preprocessed texts kept between builds, in the user's cache folder.
//
// A text is kept only when it can depend on nothing but what its key covers:
// the preprocessor's identity, this library's, the arguments, the locale and
// the bytes of the input and of the forced headers. Whether it does is asked
// of the preprocessor (text_probe.h); the text must name no other file in
// its line markers, and the run must have printed nothing. The run-time
// source of every build is such a text.
#pragma once

#include <string>
#include <vector>

#include "platform/user_folder.h"
#include "preprocessor/line_markers.h"

namespace embrith {

struct TextKey {
  std::string name;                // the entry's file name; empty: not cacheable
  std::vector<std::string> files;  // the files the key covers, input first
};

// The key of the text that the arguments (without the output) make of the
// files (the input, then the forced headers, as named in the arguments). A
// file that is not a regular file, or changes while it is read, gives no key.
TextKey MakeTextKey(const std::string& identities, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& files);

// The kept text of the key; false when there is none or it is damaged.
bool FindKeptText(const pelmora::UserFolder& folder, const TextKey& key, ConvertedText& text);

// Whether the line markers of the text name the key's files only.
bool NamesKeyFilesOnly(const TextKey& key, const ConvertedText& text);

// Keeps the text under the key. Failures are silent: the next build makes
// the text again.
void KeepText(const pelmora::UserFolder& folder, const TextKey& key, const ConvertedText& text);

}  // namespace embrith
