// The QZ diagnostic tool's resources: the main dialog (template 102), the
// thirteen page templates (103 to 115), the program icons (128 large, 129
// small) and the picture of the main dialog (bitmap 132), with the ids of
// every control that the tool addresses. The page tables here are what both
// the templates and the redraw of the pages are built from, so a control
// cannot be laid out under one id and filled under another.
//
// Threads: RegisterResources runs once on the user-interface thread before
// the first dialog; reading afterwards is safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "toolkit/answers/block_decoders.h"
#include "toolkit/answers/record_decoders.h"

namespace twl::dit {

// Templates, icons and pictures.
inline constexpr int kMainTemplate = 102;
inline constexpr int kLargeIcon = 128;
inline constexpr int kSmallIcon = 129;
inline constexpr int kLogoBitmap = 132;

// The main dialog's controls.
inline constexpr int kPrinterList = 1000;
inline constexpr int kConnectionText = 1002;
inline constexpr int kTabControl = 1169;
inline constexpr int kReportButton = 1380;
inline constexpr int kPrintInfoButton = 1038;
inline constexpr int kExitButton = 2;
inline constexpr int kLogoPicture = 1003;

// The pages in tab order.
inline constexpr size_t kPageCount = 13;
enum Tab : int {
  kTabInfo = 0,
  kTabStatus = 1,
  kTabSensors = 2,
  kTabFlash = 3,
  kTabPresenter = 4,
  kTabLifeCycle = 5,
  kTabPrintTest = 6,
  kTabMarkTest = 7,
  kTabSensorInfo = 8,
  kTabRecordedData = 9,
  kTabMemory = 10,
  kTabRecording = 11,
  kTabTickets = 12,
};
struct PageEntry {
  std::string_view title;
  int template_id;
};
inline constexpr std::array<PageEntry, kPageCount> kPages = {{
    {"Printer Info", 104},
    {"Printer Status", 103},
    {"Printer Sensors", 105},
    {"Flash Memory", 106},
    {"Presenter Unit", 107},
    {"Life Cycle", 110},
    {"Print Test", 109},
    {"Mark Test", 111},
    {"Sensor Information", 112},
    {"Recorded Data", 108},
    {"Memory Information", 113},
    {"Recording Information", 114},
    {"Recorded Tickets", 115},
}};

// Printer Info: part number, serial number, date of manufacturing,
// configuration, sensor and feature codes, firmware part number, version,
// build date and patch code.
inline constexpr std::array<int, 10> kInfoValues = {1025, 1027, 1046, 1028, 1029, 1030, 1047, 1031, 1048, 1135};

// Printer Status.
inline constexpr int kStatusBits = 1079;
// In the order of answers::kStatusLabels (bit order); "PRINTER READY" is 1104.
inline constexpr std::array<int, answers::kStatusLabelCount> kStatusLabelIds = {
    1105, 1095, 1080, 1133, 1134, 1102, 1082, 1131, 1100, 1103, 1086, 1084,
    1083, 1114, 1085, 1104, 1081, 1132, 1087, 1088, 1106, 1107, 1108};
inline constexpr int kStateNumber = 1089;
inline constexpr int kStateText = 1090;
inline constexpr int kErrorValue = 1091;
inline constexpr std::array<int, answers::kErrorKindCount> kErrorKindIds = {1092, 1093, 1137};
inline constexpr std::array<int, answers::kErrorPhaseCount> kErrorPhaseIds = {
    1101, 1094, 1096, 1097, 1098, 1099, 1138, 1139, 1141, 1142, 1143, 1144, 1145};

// Printer Sensors: the analog line, then per row value, type, measure and
// voltage: head temperature, board voltage, then the ten sensors in record
// order.
inline constexpr int kAnalogInputs = 1079;
inline constexpr std::array<std::array<int, 4>, 12> kSensorRowIds = {{
    {1049, 1102, 1050, 1051},
    {1052, 1103, 1053, 1054},
    {1055, 1104, 1056, 1057},
    {1058, 1105, 1059, 1060},
    {1061, 1106, 1062, 1063},
    {1064, 1107, 1065, 1066},
    {1067, 1108, 1068, 1069},
    {1070, 1109, 1071, 1072},
    {1073, 1110, 1074, 1075},
    {1076, 1111, 1077, 1078},
    {1080, 1112, 1081, 1082},
    {1083, 1113, 1084, 1085},
}};

// Flash Memory: information, checksum and status of the six areas.
inline constexpr std::array<std::array<int, 3>, 6> kFlashRowIds = {{
    {1112, 1115, 1113},
    {1119, 1121, 1120},
    {1122, 1124, 1123},
    {1125, 1127, 1126},
    {1128, 1130, 1129},
    {1131, 1132, 1133},
}};

// Presenter Unit.
inline constexpr int kPresenterType = 1293;
inline constexpr int kPresenterStatus = 1294;
inline constexpr std::array<int, answers::kPresenterLabelCount> kPresenterLabelIds = {
    1303, 1304, 1305, 1295, 1296, 1297, 1298, 1302, 1307, 1306};
inline constexpr int kPresenterStateNumber = 1299;
inline constexpr int kPresenterStateText = 1300;
inline constexpr std::array<int, 4> kPresenterCountIds = {1026, 1027, 1028, 1029};

// Life Cycle and Recorded Data: time powered, distance stepped, distance
// burned, paper transported, system starts, hard resets, paper cuts, paper
// loads; Recorded Data adds burned below 0, above 50 and above 70 degrees,
// presenter, paper and cutter jams, flash and eeprom writes.
inline constexpr std::array<int, 8> kLifeCycleIds = {1184, 1177, 1173, 1186, 1170, 1172, 1178, 1179};
inline constexpr std::array<int, 8> kRecordedExtraIds = {1174, 1175, 1176, 1171, 1180, 1181, 1183, 1182};

// Print Test and Mark Test.
inline constexpr int kSpeedTrackbar = 1188;
inline constexpr int kSpeedText = 1187;
inline constexpr int kDensityTrackbar = 1189;
inline constexpr int kDensityText = 1190;
inline constexpr int kTimeoutTrackbar = 1195;
inline constexpr int kTimeoutText = 1196;
inline constexpr int kDelayTrackbar = 1308;
inline constexpr int kDelayText = 1307;
inline constexpr int kSelectFileButton = 1040;
inline constexpr int kPeriodicButton = 1191;
inline constexpr int kSingleButton = 1192;
inline constexpr int kFormCountTrackbar = 1192;  // on the Mark Test page
inline constexpr int kFormCountText = 1191;
inline constexpr int kMarkTestButton = 1310;
// The mark test result: print counter, status, length, page counter, page
// length, mark detected, offset, mark length, lowest reading, threshold,
// highest reading.
inline constexpr std::array<int, 11> kMarkResultIds = {1315, 1311, 1316, 1312, 1313, 1309,
                                                        1314, 1026, 1027, 1028, 1029};

// Sensor Information: configuration, applied current and measured voltage of
// the paper entry, paper exit and presenter exit sensors; the samples.
inline constexpr std::array<std::array<int, 3>, 3> kSensorCurrentIds = {{
    {1314, 1317, 1339},
    {1315, 1340, 1341},
    {1316, 1342, 1343},
}};
inline constexpr std::array<int, 16> kEntrySampleIds = {1311, 1318, 1321, 1322, 1323, 1324, 1325, 1326,
                                                         1313, 1320, 1329, 1330, 1331, 1332, 1333, 1338};
inline constexpr std::array<int, 4> kExitSampleIds = {1312, 1319, 1327, 1328};
inline constexpr std::array<int, 4> kPresenterSampleIds = {1350, 1351, 1352, 1353};

// Memory Information: Heap #1-#4, Heap #1 to #4, Stack.
inline constexpr std::array<int, answers::kMemoryUsageRowCount> kMemoryIds = {1363, 1367, 1368, 1373, 1374, 1375};

// Recording Information.
inline constexpr int kRecordingCapacity = 1381;
inline constexpr int kWriteCycleLimit = 1382;
inline constexpr std::array<int, 3> kRecordingAreaIds = {1383, 1384, 1385};

// Recorded Tickets: the ticket trackbar and its text, then the sixteen
// values in page order.
inline constexpr int kTicketTrackbar = 1401;
inline constexpr int kTicketText = 1402;
inline constexpr std::array<int, 16> kTicketIds = {1386, 1387, 1388, 1389, 1390, 1391, 1400, 1392,
                                                    1393, 1398, 1394, 1395, 1396, 1397, 1403, 1399};

// What the first-edition tool's resources change: the caption, the file
// button beside "Print &Info", the number of pages (the first ones of the
// table above) and the rows of the flash page.
struct FlashRow {
  std::string_view name;
  std::array<int, 3> ids;  // information, checksum, status
};
struct ResourceEdition {
  std::string_view caption;
  int file_button;
  std::string_view file_button_text;
  size_t page_count;
  std::array<FlashRow, 6> flash_rows;
};
// The QZ tool's.
const ResourceEdition& QzResources();

// Adds the templates, icons and picture of `edition` to the program's
// resources; a program registers one edition.
void RegisterResources(const ResourceEdition& edition);
// The QZ tool's (once).
void RegisterResources();

}  // namespace twl::dit
