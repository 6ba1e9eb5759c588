// The preprocessor library's exported functions (libEmbrith.so), called by the
// toolchain driver by name: Preprocess_Init, Preprocess_Option for each
// setting, Preprocess_File for each source, Preprocess_Exit. Strings are 8-bit.
#pragma once

#define EMBRITH_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Option codes of Preprocess_Option.
enum {
  kPreprocessSystemInclude = 0,  // a system include folder (the toolkit's)
  kPreprocessInclude = 1,        // an include folder (-I)
  kPreprocessForcedHeader = 2,   // a header read before every source
  kPreprocessDefine = 5,         // name or name=value (-D)
  kPreprocessUndefine = 6,       // name (-U)
  kPreprocessDependencyList = 7  // the file that receives the dependency list
};

// Forgets every setting. 0.
EMBRITH_API int Preprocess_Init(void);

// Adds one setting, in order. 0, or -1 for an unknown code or no text.
EMBRITH_API int Preprocess_Option(int code, const char* text);

// Preprocesses the input into the output file, in the form the compiler
// reads (#line markers). The number of errors; 0 leaves the output complete.
// Diagnostics go to standard error.
EMBRITH_API int Preprocess_File(const char* input, const char* output);

// Forgets every setting. 0.
EMBRITH_API int Preprocess_Exit(void);

#ifdef __cplusplus
}

// How the names of the preprocessor's work folders in the temporary folder
// begin.
constexpr char kPreprocessorWorkPrefix[] = "kcpp";
#endif
