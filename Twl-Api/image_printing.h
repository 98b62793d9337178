// Image printing: a picture file becomes the dot lines that a printer of the
// product line prints, rendered exactly as the printer driver would render it,
// with the printer's own grey conversion and render engine. The access
// library's image-printing export reads the parameters, builds the stream and
// sends it over the caller's channel in one write; the stream holds dot lines
// and repeat commands only, so the caller frames it with whatever density,
// speed, cut or presenter commands it wants.
//
// Safe from any thread. The randomized engine draws from the calling thread's
// generator, so a picture renders the same dots only on a fresh thread.
#pragma once

#include <cstdint>
#include <vector>

#include "Twl-Api/render_engines.h"
#include "Twl-Api/twl_api.h"

namespace twl::api {

// Dots of a printer head line; columns of a wider picture are dropped, the
// picture is never scaled.
inline constexpr uint32_t kImageMaxDots = 640;

// Rows of one run that one repeat-command buffer (100 bytes, twenty
// commands of 255 rows) carries; longer runs take several buffers.
inline constexpr uint32_t kRepeatBufferBytes = 100;
inline constexpr uint32_t kRepeatRowsPerBuffer = 5100;

// How a picture is turned into dots: the channel adjustments of the grey
// conversion, the render engine's number as the settings record stores it,
// and the levels it renders with.
struct ImagePrintParameters {
  render::ChannelAdjustments adjustments;
  int32_t engine = 0;
  render::EngineLevels levels;
};

// No channel adjustments, correction rendering, black level 90, white level
// 10, brightness and contrast 0.
ImagePrintParameters DefaultImagePrintParameters();

// The parameters of the named printer's settings record: its channel
// adjustments and engine number and, when that number is 0, 1 or 2, that
// engine's four levels (the default levels otherwise, which the correction
// engine then renders with). The defaults when the name is null or empty,
// the printer cannot be opened, or its record cannot be read. The record is
// read as the tool box reads it, so an unusable stored record gives the
// driver's INI defaults; nothing is written back but the INI file's action
// key, as every reader of the record does.
ImagePrintParameters ReadImagePrintParameters(const char* printer_name);

// Loads the picture at `path` (a path of this machine, in any format the
// picture loader decodes), renders its left kImageMaxDots columns from the
// top row down with `parameters` (laid on white paper where the picture is
// not opaque), and replaces `stream` with the commands
// that print it: each distinct row as a dot line, followed by repeat
// commands for the identical rows that follow it.
// On failure returns false with `stream` empty and the thread last error:
// kApiErrorInvalidArgument for a null or empty path, or a picture whose
// pixel format is not 24 or 32 bits per pixel; the picture loader's error
// for a file that cannot be read or decoded; kErrorNotEnoughMemory when the
// rasters or the stream cannot be had.
bool BuildImageCommandStream(const char* path, const ImagePrintParameters& parameters, std::vector<uint8_t>& stream);

}  // namespace twl::api
