/*
 * Two guarded steps between a page's bitmaps: each checks that source and target have the expected
 * kinds and the same size, then passes their rows, pitches and levels to a render engine. The grey
 * bitmap is the target of the first step and the source of the second, so the colour step has to
 * run before the dot step.
 */
#include "Twl-UniDrv/page_conversion.h"

#include "Twl-Api/render_engines.h"

namespace twl::unidrv {
namespace {

bool SameGeometry(const PageBitmap& a, const PageBitmap& b) {
  return a.width() == b.width() && a.height() == b.height();
}

}  // namespace

bool ColourToGreyPage(const PageBitmap& colour, PageBitmap& grey, const DriverSettings& settings) {
  if (colour.kind() != PageBitmapKind::kColour || grey.kind() != PageBitmapKind::kGrey) return false;
  if (!SameGeometry(colour, grey)) return false;
  // Kinds and sizes are compared first, so even a page without rows fails when its bitmaps
  // disagree.
  if (colour.height() <= 0) return true;
  return render::ColourToGrey(colour.rows(), colour.pitch(), colour.bits_per_pixel(), grey.rows(), grey.pitch(),
                              render::kPageGreyLevels, colour.width(), colour.height(),
                              render::AdjustmentsOf(settings));
}

bool GreyToMonoPage(PageBitmap& grey, PageBitmap& dots, const DriverSettings& settings) {
  if (grey.kind() != PageBitmapKind::kGrey || dots.kind() != PageBitmapKind::kDots) return false;
  if (!SameGeometry(grey, dots)) return false;
  if (grey.height() <= 0) return true;
  return render::GreyToMono(grey.rows(), grey.pitch(), render::kPageGreyLevels, dots.rows(), dots.pitch(),
                            grey.width(), grey.height(), settings.Gsc2MonRenderEngine, render::LevelsOf(settings));
}

}  // namespace twl::unidrv
