// The user-interface plug-in's own dialog templates and pictures: the eight
// device property pages (templates 104, 106, 108, 109, 110, 113, 114, 1125)
// with their control numbers, and the bitmaps they show (1005 on the
// synopsis, 108 for a beta module and 120 for a mismatch on the driver
// information). Kept in a resource set of the module, apart from the
// program that shows the pages.
//
// Filled on first use; safe to read from any thread afterwards.
#pragma once

#include "platform/ui/dialog_template.h"

namespace twl::ui_plugin {

// Templates, one per page.
inline constexpr int kSynopsisTemplate = 104;
inline constexpr int kPrinterSettingsTemplate = 106;
inline constexpr int kPaperControlTemplate = 108;
inline constexpr int kDriverInformationTemplate = 109;
inline constexpr int kEscapeCommandsTemplate = 110;
inline constexpr int kFeaturesTemplate = 113;
inline constexpr int kRenderSettingsTemplate = 114;
inline constexpr int kDriverOptionsTemplate = 1125;

// Bitmaps.
inline constexpr int kSynopsisBitmap = 1005;
inline constexpr int kBetaBitmap = 108;
inline constexpr int kErrorBitmap = 120;

// Page 104.
inline constexpr int kSynopsisPicture = 1000;

// Page 106.
inline constexpr int kDensityTrackbar = 1002;
inline constexpr int kSpeedTrackbar = 1003;
inline constexpr int kDensityLabel = 1072;
inline constexpr int kSpeedLabel = 1073;

// Page 108.
inline constexpr int kRemoveTrailingBlanksCheck = 1019;
inline constexpr int kMaxLengthCheck = 1021;
inline constexpr int kMaxLengthEdit = 1022;
inline constexpr int kInitiateFormFeedCheck = 1023;
inline constexpr int kReducedLengthEdit = 1025;
inline constexpr int kReducedLengthCheck = 1026;
inline constexpr int kCutEndOfPageCombo = 1076;
inline constexpr int kCutEndOfDocumentCombo = 1077;
inline constexpr int kPresentationTimeoutEdit = 1078;

// Page 110.
inline constexpr int kPrePrintEdit = 1011;
inline constexpr int kPostPrintEdit = 1014;

// Page 114 (1003 is also the speed trackbar of page 106: each page reacts
// only to its own controls).
inline constexpr int kRedTrackbar = 1003;
inline constexpr int kGreenTrackbar = 1004;
inline constexpr int kBlueTrackbar = 1005;
inline constexpr int kBlackLevelTrackbar = 1006;
inline constexpr int kWhiteLevelTrackbar = 1007;
inline constexpr int kBrightnessTrackbar = 1008;
inline constexpr int kContrastTrackbar = 1009;
inline constexpr int kRenderEngineCombo = 1010;
inline constexpr int kRedLabel = 1065;
inline constexpr int kGreenLabel = 1066;
inline constexpr int kBlueLabel = 1067;
inline constexpr int kBlackLevelLabel = 1068;
inline constexpr int kWhiteLevelLabel = 1069;
inline constexpr int kBrightnessLabel = 1070;
inline constexpr int kContrastLabel = 1071;

// Page 1125.
inline constexpr int kDataLoggingCombo = 1079;
inline constexpr int kMaxDataSizeEdit = 1080;
inline constexpr int kMaxLoggingTimeEdit = 1081;
inline constexpr int kLoggingDirectoryButton = 1082;

// Page 109: the release of each module and the two pictures. The model
// library's name shows this text until the page names the printer's own.
inline constexpr const char* kModelLibraryUnknownText = "(model)";
inline constexpr int kUserInterfaceRelease = 1058;
inline constexpr int kUniDriverRelease = 1063;
inline constexpr int kModelLibraryRelease = 1053;
inline constexpr int kModelLibraryFile = 1054;  // the printer's model library by name
inline constexpr int kPrintMonitorRelease = 1064;
inline constexpr int kToolBoxRelease = 1061;
inline constexpr int kApiRelease = 1059;
inline constexpr int kPluginRelease = 1066;
inline constexpr int kBetaPicture = 1057;
inline constexpr int kErrorPicture = 1060;

// Page 113.
inline constexpr int kPrintInfoButton = 1035;
inline constexpr int kResetSpoolerButton = 1036;
inline constexpr int kClearSpoolerButton = 1037;
inline constexpr int kTestPageButton = 1038;
inline constexpr int kResetPrinterButton = 1041;

const platform::ui::ResourceSet& Resources();

}  // namespace twl::ui_plugin
