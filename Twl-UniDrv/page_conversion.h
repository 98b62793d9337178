// The render engines applied to a page's bitmaps with the printer's
// settings: the colour bitmap to the grey bitmap with the record's channel
// adjustments, and the grey bitmap to the dot bitmap with the record's engine
// and that engine's levels. Geometry comes from the bitmaps' headers, so a
// trimmed page converts only its kept rows.
//
// Safe from any thread on distinct bitmaps; the randomized engine draws from
// the calling thread's generator.
#pragma once

#include "Twl-UniDrv/page_bitmap.h"
#include "common/driver_settings.h"

namespace twl::unidrv {

// False when the two bitmaps differ in width or height or are not the kinds
// named; a height of 0 converts nothing and succeeds.
bool ColourToGreyPage(const PageBitmap& colour, PageBitmap& grey, const DriverSettings& settings);
bool GreyToMonoPage(PageBitmap& grey, PageBitmap& dots, const DriverSettings& settings);

}  // namespace twl::unidrv
