/*
 * Maps stored settings to engine arguments and hands a grey raster to one of three engines.
 * LevelsOf and GreyToMono both pass the engine number through EngineOfNumber, so levels and engine
 * agree for the same stored number. GreyToMono checks the raster arguments once, and the engines
 * index rows relying on that.
 */
#include "Twl-Api/render_engines.h"

#include <new>

#include "Twl-Api/render_kernels.h"

namespace twl::render {

RenderEngine EngineOfNumber(int32_t number) {
  switch (number) {
    case kRenderRandomized: return kRenderRandomized;
    case kRenderFormRendering: return kRenderFormRendering;
    default: return kRenderCorrection;
  }
}

ChannelAdjustments AdjustmentsOf(const DriverSettings& settings) {
  return {settings.Rgb2GscRedAdjustment, settings.Rgb2GscGreenAdjustment, settings.Rgb2GscBlueAdjustment};
}

EngineLevels LevelsOf(const DriverSettings& settings) {
  // The mapped number is the array index: a stored -1 or 7 reads the correction entries instead of
  // running past the arrays.
  const int engine = EngineOfNumber(settings.Gsc2MonRenderEngine);
  return {settings.Gsc2MonBlackLevel[engine], settings.Gsc2MonWhiteLevel[engine], settings.Gsc2MonBrightness[engine],
          settings.Gsc2MonContrast[engine]};
}

bool GreyToMono(uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch, int32_t width,
                int32_t height, int32_t engine, const EngineLevels& engine_levels) {
  if (dots == nullptr || !internal::RasterArgumentsValid(grey, grey_pitch, levels, width, height)) return false;
  // Rounded up to whole bytes: 9 pixels need 2.
  if (dot_pitch < (static_cast<size_t>(width) + 7) / 8) return false;
  // The engines' row buffers and tables come from the heap; without them
  // the conversion fails here rather than in the caller.
  try {
    // No default is needed, since EngineOfNumber returns one of these three.
    switch (EngineOfNumber(engine)) {
      case kRenderCorrection:
        internal::RenderCorrection(grey, grey_pitch, levels, dots, dot_pitch, width, height, engine_levels);
        break;
      case kRenderRandomized:
        internal::RenderRandomized(grey, grey_pitch, levels, dots, dot_pitch, width, height, engine_levels);
        break;
      case kRenderFormRendering:
        internal::RenderForm(grey, grey_pitch, levels, dots, dot_pitch, width, height, engine_levels);
        break;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace twl::render
