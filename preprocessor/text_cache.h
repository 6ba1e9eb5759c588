// Preprocessed texts kept between builds, in the user's cache folder.
//
// A text is kept only when it can depend on nothing but what its key covers:
// the preprocessor's identity, this library's, the arguments, the locale and
// the bytes of the input and of the forced headers. Whether it does is asked
// of the preprocessor (text_probe.h), on copies of exactly the bytes the key
// was made of; the text must be the one the copies give, name no other file
// in its line markers, and the run must have printed nothing. The run-time
// source of every build is such a text. A "no" of the preprocessor is kept
// too, so that it is not asked again.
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
// With `copies` (a new file's path for each file), every file's bytes are
// also written to its copy as they are read: the copies then hold exactly
// the bytes the key covers. A copy that cannot be written gives no key.
TextKey MakeTextKey(const std::string& identities, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& files,
                    const std::vector<std::string>& copies = {});

enum class KeptAnswer {
  kNone,         // nothing is kept for the key (or what is, is damaged)
  kText,         // its text
  kNotKeepable,  // the preprocessor found that its text may not be kept
};

// What the folder keeps for the key; the text with kText.
KeptAnswer FindKeptText(const pelmora::UserFolder& folder, const TextKey& key, ConvertedText& text);

// Whether the line markers of the text name the key's files only.
bool NamesKeyFilesOnly(const TextKey& key, const ConvertedText& text);

// Keeps the text under the key. Failures are silent: the next build makes
// the text again.
void KeepText(const pelmora::UserFolder& folder, const TextKey& key, const ConvertedText& text);

// Keeps that the key's text may not be kept.
void KeepNotKeepable(const pelmora::UserFolder& folder, const TextKey& key);

}  // namespace embrith
