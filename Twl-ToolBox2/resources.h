// The second tool box's own dialog templates and pictures, kept apart from
// the calling program's resources so their numbers never meet: template 300
// (progress dialog), template 301 (about box) and its two pictures.
// Filled on first use; safe to read from any thread afterwards.
#pragma once

#include "platform/ui/dialog_template.h"

namespace twl::tb2 {

inline constexpr int kProgressTemplate = 300;
inline constexpr int kAboutTemplate = 301;

// Controls of the progress dialog.
inline constexpr int kPhaseBox0 = 3000;  // 3000..3009: one tick box per phase
inline constexpr int kPhaseCount = 10;
inline constexpr int kCloseButton = 3010;
inline constexpr int kStatusText = 3011;
inline constexpr int kOverallBar = 3012;
inline constexpr int kPhaseBar = 3013;

// Controls of the about box.
inline constexpr int kAboutVersionLine = 3013;
inline constexpr int kAboutBuildText = 3014;
inline constexpr int kAboutModuleName = 3015;
inline constexpr int kAboutCopyright = 3016;
inline constexpr int kAboutAuthor = 3017;
inline constexpr int kAboutProductName = 3018;
inline constexpr int kAboutProductVersion = 3019;
inline constexpr int kAboutBanner = 304;
inline constexpr int kAboutMakersMark = 303;
inline constexpr int kBannerBitmap = 310;
inline constexpr int kMakersMarkBitmap = 311;

const platform::ui::ResourceSet& Resources();

}  // namespace twl::tb2
