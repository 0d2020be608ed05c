/*
 * Builds the text of a message line from what happened to one file. CliFailureLine picks the path
 * to name and the reason from outcome.result, and hands a failed load to DecoderReason, which goes
 * by the decoder's code. Where a path may be something other than a plain file, the file system is
 * asked after the failure, so the words describe what stands there at that moment. Nothing is
 * printed here; the strings go back to the caller.
 */
#include "app/cli/cli_messages.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/platform_error.h"
#include "png/png_decoder.h"

namespace {

std::string SystemText(int code) {
  char text[256];
  PlatformErrorText(code, text, sizeof text);
  return text;
}

// A file the decoder could not take as PNG: is it one at all? Read again
// only on this failure path, to tell the two apart.
bool StartsWithSignature(const std::string& path) {
  static constexpr unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  unsigned char head[8] = {};
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  const size_t n = fread(head, 1, sizeof head, file);
  fclose(file);
  return n == sizeof head && memcmp(head, SIGNATURE, sizeof head) == 0;
}

// The decoder's code is looked at first; failedStep only splits the codes that mean different
// things at different steps. A pair with no text of its own, such as code 0 at another step than
// BATCH_STEP_BITMAP, falls through to the hexadecimal line at the end.
std::string DecoderReason(const BatchFileOutcome& outcome, const std::string& input) {
  switch (outcome.decoderError) {
    case PNG_ERROR_FILE_IO: {
      // What the path is says more than the call that failed on it: a
      // FIFO, device or socket is refused before it is read.
      std::error_code code;
      // With an error_code, status reports trouble through the type instead of throwing: not_found
      // or none, which both pass on to the system's text below. It follows links, so a link to a
      // folder counts as a folder.
      const auto type = std::filesystem::status(input, code).type();
      if (type == std::filesystem::file_type::directory) return SystemText(PlatformIsFolderError());
      if (type != std::filesystem::file_type::regular &&
          type != std::filesystem::file_type::not_found &&
          type != std::filesystem::file_type::none) {
        return "not a regular file";
      }
      if (outcome.systemError != 0) return SystemText(outcome.systemError);
      return "couldn't read the file";
    }
    case PNG_ERROR_OUT_OF_MEMORY:
      return "not enough memory";
    case PNG_ERROR_CORRUPT:
      if (outcome.failedStep == BATCH_STEP_LOAD) {
        // A file shorter than eight bytes, or one that can't be opened again, also gets "not a PNG
        // file".
        return StartsWithSignature(input) ? "damaged or truncated PNG header" : "not a PNG file";
      }
      return "corrupt or truncated image data";
    case PNG_ERROR_UNSUPPORTED:
      return "unsupported PNG chunk or format";
    case PNG_ERROR_BITMAP:
      return "couldn't create bitmap: image too large or not enough memory";
    case 0:
      // The rows failed to unfilter: a filter type the format does not have.
      if (outcome.failedStep == BATCH_STEP_BITMAP) return "corrupt image data (bad row filter)";
      break;
    default:
      break;
  }
  char text[64];
  snprintf(text, sizeof text, "decoder error 0x%X", outcome.decoderError);
  return text;
}

}  // namespace

std::string CliErrorLine(const std::string& path, const std::string& why) {
  return "Error: '" + path + "': " + why + ".";
}

std::string CliFailureLine(const BatchFileOutcome& outcome, const std::string& input,
                           const std::string& output, const std::string& earlierInput) {
  switch (outcome.result) {
    case BATCH_FILE_NOT_LOADED:
      return CliErrorLine(input, DecoderReason(outcome, input));
    case BATCH_FILE_NOT_IMPORTED:
      return CliErrorLine(input, std::to_string(outcome.bitCount) + " bit file instead of 32 bit");
    case BATCH_FILE_OUT_OF_MEMORY:
      return CliErrorLine(input, "not enough memory");
    case BATCH_FILE_PATH_TOO_SHORT:
    case BATCH_FILE_PATH_TOO_LONG:
      return CliErrorLine(input, "no usable output name");
    case BATCH_FILE_OVERWRITES_INPUT:
      return CliErrorLine(input, "output would overwrite the input file");
    case BATCH_FILE_WRITE_FAILED: {
      // The size test comes first because size() - 4 would wrap around for a shorter name. The
      // ending is compared with its case, so "a.bmp" gives BMP and "a.BMP" gives TGA.
      const std::string kind =
          output.size() >= 4 && output.compare(output.size() - 4, 4, ".bmp") == 0 ? "BMP" : "TGA";
      std::string why = "couldn't write " + kind + " file";
      std::error_code code;
      // Unlike status, symlink_status does not follow a link, so without a system error a link at
      // the output path is named as not a regular file, whatever it points to.
      const auto type = std::filesystem::symlink_status(output, code).type();
      if (outcome.systemError != 0) {
        why += ": " + SystemText(outcome.systemError);
      } else if (type == std::filesystem::file_type::directory) {
        // A folder in the way is refused before any call could fail.
        why += ": " + SystemText(PlatformIsFolderError());
      } else if (type != std::filesystem::file_type::regular &&
                 type != std::filesystem::file_type::not_found &&
                 type != std::filesystem::file_type::none) {
        why += ": not a regular file";
      }
      return CliErrorLine(output, why);
    }
    case BATCH_FILE_TOO_LARGE:
      return CliErrorLine(input, outcome.beyondPixelLimit ? "more pixels than --max-pixels allows"
                                                          : "wider or higher than 32767 pixels");
    case BATCH_FILE_SAME_OUTPUT:
      return CliErrorLine(input, "same output file '" + output + "' as '" + earlierInput + "'");
    default:
      return CliErrorLine(input, "not converted");
  }
}

std::string CliWrittenLine(const std::string& input, const std::string& output) {
  return "'" + input + "' -> '" + output + "'";
}
