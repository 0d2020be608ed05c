#pragma once

// Where a converted file goes: the input's path with its last four
// characters replaced by an extension of four characters, so that
// "photo.png" and "photo.PNG" both become "photo.tga" and "a.jpeg" becomes
// "a..tga". Nothing checks which characters are replaced, but they never
// reach beyond the file's own name: where the last four characters would
// take in a folder separator or the whole name, the extension is appended
// instead, so "data/x" becomes "data/x.tga", never "da.tga" in the folder
// above.

#include <cstddef>

// The output-path buffer of the batch loop, terminating zero included.
inline constexpr size_t OUTPUT_PATH_CAPACITY = 3260;

// The characters replaced at the end of the input path.
inline constexpr size_t OUTPUT_PATH_SUFFIX_LENGTH = 4;

inline constexpr const char* OUTPUT_EXTENSION_TGA = ".tga";
inline constexpr const char* OUTPUT_EXTENSION_BMP = ".bmp";

inline constexpr int OUTPUT_PATH_OK = 0;
inline constexpr int OUTPUT_PATH_TOO_SHORT = 1;  // an empty path: no file name to extend
inline constexpr int OUTPUT_PATH_TOO_LONG = 2;   // the path and its zero do not fit the buffer

// Derives the output path into buffer (capacity bytes). extension must be
// OUTPUT_PATH_SUFFIX_LENGTH characters long. On any result other than
// OUTPUT_PATH_OK the buffer holds an empty string: a path that does not fit
// is never cut to a shorter name that some other file may have.
int OutputPathFor(const char* inputPath, const char* extension, char* buffer, size_t capacity);
