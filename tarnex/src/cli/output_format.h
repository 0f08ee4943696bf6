// The output formats that --output-format names.
#pragma once

#include <string_view>

namespace tarnex::cli {

enum class OutputFormat { Jpg, Png, Webp, Bmp, Tiff };

/// The format's text, also the extension it gives an output path.
constexpr std::string_view output_format_text(OutputFormat format) {
  switch (format) {
    case OutputFormat::Jpg: return "jpg";
    case OutputFormat::Png: return "png";
    case OutputFormat::Webp: return "webp";
    case OutputFormat::Bmp: return "bmp";
    case OutputFormat::Tiff: return "tiff";
  }
  return "";
}

}  // namespace tarnex::cli
