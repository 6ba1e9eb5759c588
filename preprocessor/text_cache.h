// Preprocessed texts kept between builds, in the user's cache folder.
//
// A text is kept only when it can depend on nothing but what its key covers:
// the preprocessor's identity, this library's, the arguments, the locale and
// the bytes of the input and of the forced headers. Whether it does is asked
// of the preprocessor (text_probe.h), on copies of exactly the bytes the key
// was made of, and the text kept is the one those copies give; it names no
// other file in its line markers, and the run printed nothing. The run-time
// source of every build is such a text. A "no" of the preprocessor is kept
// too, so that it is not asked again. The folder is bounded by size
// (cache_bound.h).
#pragma once

#include <string>
#include <vector>

#include "platform/user_folder.h"
#include "preprocessor/line_markers.h"

namespace embrith {

struct TextKey {
  std::string name;                   // the entry's file name; empty: not cacheable
  std::vector<std::string> files;     // the files the key covers, input first
  std::vector<std::string> contents;  // with a name: the bytes of each file that it covers
};

// The key of the text that the arguments (without the output) make of the
// files (the input, then the forced headers, as named in the arguments),
// each read once, whole. A file that is not a regular file, or is too large
// to keep a text of, gives no key.
TextKey MakeTextKey(const std::string& identities, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& files);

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
