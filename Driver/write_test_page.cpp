// Writes a model's test page (Twl_M24.prn, Twl_M37.prn): one page in the
// framing the rendering plug-in gives a print file, so that the test page
// button can put the printer's own density, speed, cut and presenter values
// into it before it is sent.
//
//   write_test_page OUTPUT DOTS_PER_LINE
//
// The page shows a frame, a checkerboard band and a diagonal, so a person can
// see at once whether every dot of the head prints and the paper moves evenly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "common/printer_command_language.h"

namespace {

namespace pcl = twl::pcl;

constexpr int kLines = 320;      // 40 mm at 8 dots per mm
constexpr int kFrame = 8;        // dots
constexpr uint8_t kSpeed = 130;  // mm/s, the driver's default
constexpr uint8_t kPresentationTimeout = 30;

void PrintControl(std::vector<uint8_t>& out, uint8_t code, std::initializer_list<uint8_t> parameters) {
  out.insert(out.end(), {pcl::kEsc, pcl::kFamilyPrintControl, code, static_cast<uint8_t>(parameters.size())});
  out.insert(out.end(), parameters);
}

bool DotAt(int x, int y, int width) {
  if (x < kFrame || x >= width - kFrame || y < kFrame || y >= kLines - kFrame) return true;
  if (y >= 40 && y < 120) return ((x / 16) + (y / 16)) % 2 == 0;
  const int diagonal = (y - 120) * width / (kLines - 120);
  return y >= 120 && x >= diagonal - 4 && x < diagonal + 4;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_test_page OUTPUT DOTS_PER_LINE\n");
    return 2;
  }
  const int width = std::atoi(argv[2]);
  if (width <= 0 || width % 8 != 0 || width / 8 > static_cast<int>(pcl::kMaxDotLineBytes)) {
    std::fprintf(stderr, "write_test_page: %s is not a head width\n", argv[2]);
    return 2;
  }
  std::vector<uint8_t> page;
  PrintControl(page, pcl::kPcDensity, {0});
  // The speed's short form: 1B F0 01 01 s 00.
  page.insert(page.end(), {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcSpeed, 1, kSpeed, 0});
  const int bytes = width / 8;
  for (int y = 0; y < kLines; ++y) {
    page.insert(page.end(), {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcDotLine, static_cast<uint8_t>(bytes)});
    for (int byte = 0; byte < bytes; ++byte) {
      uint8_t value = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if (DotAt(byte * 8 + bit, y, width)) value |= static_cast<uint8_t>(0x80 >> bit);
      }
      page.push_back(value);
    }
  }
  // The page end the print monitor looks for, then the cut and the presenter.
  page.insert(page.end(), 10, pcl::kNul);
  page.push_back(pcl::kFormFeed);
  PrintControl(page, pcl::kPcEndOfPrint, {pcl::kCutFull});
  PrintControl(page, pcl::kPcPresenter, {4, kPresentationTimeout, 0, 0});
  PrintControl(page, pcl::kPcPresenter, {1, kPresentationTimeout, 0, 0});

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "write_test_page: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
