// The render engines: colour to grey with an adjustment per colour channel,
// then grey to one bit per dot by one of three engines (correction,
// randomized and form rendering), each with its own black level, white level,
// brightness and contrast. The access library's image printing and the
// rendering plug-in's page conversion both call these, so a picture prints
// with the same dots whichever road it takes.
//
// Rasters are caller memory described by a pointer, a row pitch and a size;
// the functions never allocate per pixel and never keep a pointer. Every
// function may run on several threads at once on different rasters. The
// randomized engine draws from a generator that belongs to the calling thread
// (see NextRandomValue), so its dots depend on what the thread drew before.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/driver_settings.h"

namespace twl::render {

// Grey levels of the two users: image printing keeps 0..99, the rendering
// plug-in 0..100 (the palette of its grey page bitmap).
inline constexpr int kImageGreyLevels = 100;
inline constexpr int kPageGreyLevels = 101;
// The engines accept any number of grey levels in this range: at least
// black and white, and every value must fit in a byte.
inline constexpr int kMinGreyLevels = 2;
inline constexpr int kMaxGreyLevels = 256;

// Passed to PatternDot when no neighbourhood darkness is known.
inline constexpr int kNoNeighbourDarkness = 0xFFFF;

// Per-channel adjustments, percent -100..100 (other values are taken as the
// arithmetic gives them, see ColourToGrey).
struct ChannelAdjustments {
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
};

// The four levels of one engine. Black and white levels are darkness percents
// (0 white .. 100 black); brightness and contrast are -100..100.
struct EngineLevels {
  uint16_t black = 0;
  uint16_t white = 0;
  int32_t brightness = 0;
  int32_t contrast = 0;
};

// The engine that renders a stored engine number: 0, 1 and 2 are themselves;
// any other number (the settings normalisation keeps a negative one) renders
// with correction rendering, the engine of the built-in defaults.
RenderEngine EngineOfNumber(int32_t number);

// The settings record's channel adjustments, and the levels of the engine
// that EngineOfNumber picks for its engine number.
ChannelAdjustments AdjustmentsOf(const DriverSettings& settings);
EngineLevels LevelsOf(const DriverSettings& settings);

// Converts the first `width` pixels of `height` rows of a colour raster (byte
// 0 blue, 1 green, 2 red; a fourth byte of a 32-bit pixel is ignored) to grey
// values 0 (black) .. levels-1 (white). Each channel value c becomes
// c + a*c/255 (a < 0) or c + a*(255-c)/255 (a > 0), truncated to 8 bits; grey
// = (levels-1) * (sum/3) / 255. Returns false, writing nothing, for a null
// raster, a width or height of 0 or less, a pixel size other than 24 or 32
// bits, a level count outside kMinGreyLevels..kMaxGreyLevels, or a pitch
// shorter than a row of either raster.
bool ColourToGrey(const uint8_t* colour, size_t colour_pitch, int bits_per_pixel, uint8_t* grey,
                  size_t grey_pitch, int levels, int32_t width, int32_t height,
                  const ChannelAdjustments& adjustments);

// Converts a grey raster to dots with the engine that EngineOfNumber(engine)
// names. The dot raster holds one bit per pixel, most significant bit
// leftmost, a set bit a dot; it must be all zero where the picture lies,
// since only dots are written. Correction rendering overwrites the grey
// raster with its diffused values as it goes; the other engines only read it.
// Returns false, writing nothing, for a null raster, a width or height of 0
// or less, a level count outside kMinGreyLevels..kMaxGreyLevels, or a pitch
// shorter than a row of either raster; and false, with the rasters partly
// written, when no memory is left for the engine's row buffers.
bool GreyToMono(uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch, int32_t width,
                int32_t height, int32_t engine, const EngineLevels& engine_levels);

// One decision of the randomized engine for darkness `v` (0 white .. 100
// black). Draws one value from the thread's generator when v lies strictly
// between the white and the black level, none otherwise.
bool RandomDot(int v, const EngineLevels& engine_levels);

// One decision of the form engine for darkness `v` at column x, row y, with
// `m` the darkest darkness of the pixel's 7 x 7 neighbourhood or
// kNoNeighbourDarkness. Pure.
bool PatternDot(int v, int m, int x, int y, const EngineLevels& engine_levels);

// The next value (0..32767) of the calling thread's generator. Each thread's
// generator starts at the same state and is never seeded otherwise, so a
// picture renders the same dots on a fresh thread.
uint16_t NextRandomValue();

}  // namespace twl::render
