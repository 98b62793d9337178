/*
 * Checks how a printer's device mode is produced, merged and validated, and what a driver's
 * capability lists answer. The fixture installs the driver, adds a printer and keeps a handle
 * open. Tests fetch a device mode as raw bytes through Properties, edit it through a typed view of
 * the same bytes, and pass it back to DocumentProperties to see which values survive the merge.
 * The capability test needs no device mode: it asks by printer name, then replaces the driver's
 * data file to see a refusal.
 */
#include "platform/spooler/device_mode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/spooler/printers.h"
#include "platform/spooler/tests/spooler_fixture.h"

namespace platform::spooler {
namespace {

using testing::kPrinterName;

// The first byte behind the public structure, where the driver's private part begins. Because at()
// checks the index, a buffer holding only the public part throws instead of being read past its
// end.
uint8_t& DevicePrivateByte(std::vector<uint8_t>& bytes) { return bytes.at(sizeof(DeviceMode)); }

class DeviceModeTest : public testing::SpoolerTest {
 protected:
  // The driver goes in before the printer, since a printer cannot be added for an unknown driver.
  // The handle has full access, which the test that stores a device mode with SetPrinter relies
  // on.
  void SetUp() override {
    InstallDriver();
    AddTestPrinter();
    printer_ = ScopedPrinter(kPrinterName, PrinterAccess::kFull);
    ASSERT_TRUE(printer_);
  }

  // Asks twice, first for the size and then for the content. Without an input the result is the
  // printer's current default. A failed size query gives an empty vector, so callers check the
  // size before they take a typed view of it.
  std::vector<uint8_t> Properties(const DeviceMode* input = nullptr, uint32_t mode = kDmOutBuffer) {
    // With mode 0 and no output buffer, the call returns the number of bytes needed, public and
    // private part together.
    const int32_t size = DocumentProperties(printer_.get(), kPrinterName, nullptr, nullptr, 0);
    EXPECT_GT(size, 0);
    if (size <= 0) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    EXPECT_EQ(
        DocumentProperties(printer_.get(), kPrinterName, reinterpret_cast<DeviceMode*>(bytes.data()), input, mode),
        kIdOk);
    return bytes;
  }

  // The reference points into the vector's own storage, so edits change the bytes, and it is
  // dangling once the vector is reallocated or destroyed. The vector must not be empty.
  static DeviceMode& Public(std::vector<uint8_t>& bytes) { return *reinterpret_cast<DeviceMode*>(bytes.data()); }

  ScopedPrinter printer_;
};

TEST_F(DeviceModeTest, TheDriversDefaultHasTheFixedLayoutAndThePrivatePartOfTheModelData) {
  const std::vector<uint8_t> bytes = Properties();
  // 128 public bytes plus 24 private ones make 152.
  ASSERT_EQ(bytes.size(), 128u + 24u);
  // Golden bytes of the public part's head and of the private part.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), kPrinterName);
  // The name fills the first 32 bytes. The 28 bytes from offset 32 up to 60 are numbers stored low
  // byte first, so 0x80, 0x00 reads as 128 and 0xCB, 0x00 as 203.
  const std::vector<uint8_t> head(bytes.begin() + 32, bytes.begin() + 60);
  const std::vector<uint8_t> expected_head = {
      0x01, 0x04,  // layout version
      0x01, 0x00,  // driver version (model data)
      0x80, 0x00,  // public size 128
      0x18, 0x00,  // private size 24
      0x13, 0x3F,
      0x01, 0x00,  // fields: orientation, paper, scale, copies, source, quality, colour, duplex, y-res, form
      0x01, 0x00,  // portrait
      0x00, 0x01,  // paper 256, the first listed
      0x00, 0x00,
      0x00, 0x00,  // no length or width of its own
      0x64, 0x00,  // scale 100
      0x01, 0x00,  // one copy
      0x0F, 0x00,  // bin 15, the default
      0xCB, 0x00,  // 203 dpi
  };
  EXPECT_EQ(head, expected_head);
  EXPECT_EQ(bytes[60], 1) << "monochrome";
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 68), "M37: 80mm x 3000mm");
  const std::vector<uint8_t> private_part(bytes.begin() + 128, bytes.end());
  EXPECT_EQ(private_part, (std::vector<uint8_t>{0x18, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0,
                                                0,    0, 0, 0, 0,    0,    0,    0,    0, 0, 0, 0}));
  EXPECT_TRUE(IsValidDeviceMode(bytes.data(), bytes.size()));
  // The sizes declared inside the structure must fit the bytes given: 128 + 24 needs 152, so 151
  // are refused.
  EXPECT_FALSE(IsValidDeviceMode(bytes.data(), bytes.size() - 1));
}

TEST_F(DeviceModeTest, MergingTakesWhatTheDriverOffersInPlace) {
  std::vector<uint8_t> mode = Properties();
  ASSERT_FALSE(mode.empty());
  // The merge writes over this same structure, so the wanted values are gone after the call and
  // only the merged ones can be read.
  DeviceMode& wanted = Public(mode);
  // What the vendor setup asks for: bin, colour, form; the paper number comes from the form.
  wanted.fields = kDmPaperSize | kDmDefaultSource | kDmColor | kDmFormName;
  wanted.default_source = 1;
  wanted.color = kColorMonochrome;
  // The default form name is longer than the one copied in next; clearing the array first leaves
  // none of its tail behind the new terminator.
  std::memset(wanted.form_name, 0, sizeof wanted.form_name);
  std::strcpy(wanted.form_name, "M37: 80mm x 200mm");
  // Contradicts the form name on purpose: 256 is the 3000mm paper, while the named 200mm form is
  // paper 257. The result shows which of the two wins.
  wanted.paper_size = 256;
  wanted.orientation = 7;  // not named in the fields: ignored however odd
  DevicePrivateByte(mode) = 0x5A;
  // Input and output are the same buffer.
  ASSERT_EQ(DocumentProperties(printer_.get(), nullptr, &wanted, &wanted, kDmInBuffer | kDmOutBuffer), kIdOk);
  const DeviceMode& merged = Public(mode);
  EXPECT_EQ(merged.default_source, 1);
  // The form name decided: the 256 passed in gave way to the number of the named paper.
  EXPECT_EQ(merged.paper_size, 257);
  EXPECT_STREQ(merged.form_name, "M37: 80mm x 200mm");
  // The orientation bit was not set in the fields, so the 7 was never looked at and the base's
  // portrait stands.
  EXPECT_EQ(merged.orientation, kOrientationPortrait);
  EXPECT_EQ(DevicePrivateByte(mode), 0x5A) << "a private part of the driver's kind is taken";

  // Values the driver does not offer do not fail the call. Each falls back to the base on its own:
  // bin 99 becomes 15, paper 4 becomes 256 and 0 copies become 1, while the valid landscape in the
  // same request is taken.
  std::vector<uint8_t> odd = Properties();
  DeviceMode& unknown = Public(odd);
  // The form name is left out of the fields here, so the paper number has to stand for itself.
  unknown.fields = kDmDefaultSource | kDmPaperSize | kDmOrientation | kDmCopies;
  unknown.default_source = 99;  // no such bin
  unknown.paper_size = 4;       // no such paper
  unknown.orientation = kOrientationLandscape;
  unknown.copies = 0;  // impossible
  ASSERT_EQ(DocumentProperties(printer_.get(), nullptr, &unknown, &unknown, kDmInBuffer | kDmOutBuffer), kIdOk);
  EXPECT_EQ(Public(odd).default_source, 15);
  EXPECT_EQ(Public(odd).paper_size, 256);
  EXPECT_EQ(Public(odd).orientation, kOrientationLandscape);
  EXPECT_EQ(Public(odd).copies, 1);
}

TEST_F(DeviceModeTest, APrintersOwnDeviceModeIsTheBaseAndForeignPrivatePartsAreNotTaken) {
  std::vector<uint8_t> own = Properties();
  // Bin 1 and the private byte 0x77 both differ from the driver's defaults, so the later checks
  // can tell the printer's own device mode from the driver's.
  Public(own).default_source = 1;
  DevicePrivateByte(own) = 0x77;
  std::vector<uint8_t> level2(4096);
  uint32_t needed = 0;
  ASSERT_TRUE(GetPrinter(printer_.get(), 2, level2.data(), static_cast<uint32_t>(level2.size()), &needed));
  // This copies the structure only. Its strings still point into level2, which therefore has to
  // stay alive until SetPrinter returns.
  PrinterInfo2 info = *reinterpret_cast<const PrinterInfo2*>(level2.data());
  info.device_mode = &Public(own);
  ASSERT_TRUE(SetPrinter(printer_.get(), 2, &info, 0));

  // A device mode of another driver: bigger private part.
  std::vector<uint8_t> foreign(128 + 40, 0xAB);
  // The public part is copied from a valid device mode and then declares 40 private bytes, which
  // matches the 168 bytes of the buffer. The input is thus well formed and differs only in the
  // size of its private part.
  std::memcpy(foreign.data(), own.data(), 128);
  Public(foreign).driver_extra = 40;
  Public(foreign).fields = kDmCopies;
  Public(foreign).copies = 3;
  const std::vector<uint8_t> merged = Properties(&Public(foreign), kDmInBuffer | kDmOutBuffer);
  // The output keeps the size of this printer's driver, 152 bytes, whatever the size of the input.
  ASSERT_EQ(merged.size(), own.size());
  // Three sources meet in one result: the bin comes from the printer's stored device mode, the
  // copies from the input, and the private byte stays 0x77 because the foreign 0xAB bytes are
  // dropped.
  EXPECT_EQ(reinterpret_cast<const DeviceMode*>(merged.data())->default_source, 1);
  EXPECT_EQ(reinterpret_cast<const DeviceMode*>(merged.data())->copies, 3);
  EXPECT_EQ(merged[128], 0x77);

  // A zeroed block declares no sizes at all, so it is refused as input, unlike a valid structure
  // with odd values in it. Failures return a negative number and leave the reason in the last
  // error.
  uint8_t garbage[128] = {};
  std::vector<uint8_t> out(merged.size());
  EXPECT_LT(DocumentProperties(printer_.get(), nullptr, reinterpret_cast<DeviceMode*>(out.data()),
                               reinterpret_cast<const DeviceMode*>(garbage), kDmInBuffer | kDmOutBuffer),
            0);
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  // Asking for output without giving a buffer is an error; only mode 0 may go without one.
  EXPECT_LT(DocumentProperties(printer_.get(), nullptr, nullptr, nullptr, kDmOutBuffer), 0);
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  EXPECT_LT(DocumentProperties(nullptr, kPrinterName, nullptr, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
}

TEST_F(DeviceModeTest, CapabilitiesListTheModelsBinsAndPapers) {
  // Without an output buffer the call only counts the entries, which tells the caller how large an
  // array to bring.
  EXPECT_EQ(DeviceCapabilities(kPrinterName, "COM1:", kDcBins, nullptr, nullptr), 2);
  uint16_t bins[2] = {};
  ASSERT_EQ(DeviceCapabilities(kPrinterName, "COM1:", kDcBins, bins, nullptr), 2);
  EXPECT_EQ(bins[0], 1);
  EXPECT_EQ(bins[1], 15);
  char bin_names[2][kBinNameSize];
  // The filler makes visible which bytes the call writes: the unused end of a name must come back
  // as zeros and not as 0x55.
  std::memset(bin_names, 0x55, sizeof bin_names);
  ASSERT_EQ(DeviceCapabilities(kPrinterName, nullptr, kDcBinNames, bin_names, nullptr), 2);
  // The whole slot is compared: 11 characters and 13 zeros fill its 24 bytes.
  EXPECT_EQ(std::string(bin_names[1], kBinNameSize), std::string("M37 DEFAULT") + std::string(13, '\0'));

  uint16_t papers[2] = {};
  ASSERT_EQ(DeviceCapabilities(kPrinterName, nullptr, kDcPapers, papers, nullptr), 2);
  EXPECT_EQ(papers[0], 256);
  EXPECT_EQ(papers[1], 257);
  char paper_names[2][kPaperNameSize];
  ASSERT_EQ(DeviceCapabilities(kPrinterName, nullptr, kDcPaperNames, paper_names, nullptr), 2);
  EXPECT_STREQ(paper_names[0], "M37: 80mm x 3000mm");
  // A zero in the last byte of the slot means the name ends within it and can be read as a C
  // string.
  EXPECT_EQ(paper_names[0][kPaperNameSize - 1], '\0');
  PaperExtent sizes[2] = {};
  ASSERT_EQ(DeviceCapabilities(kPrinterName, nullptr, kDcPaperSize, sizes, nullptr), 2);
  // Extents are in tenths of a millimetre, so the 80mm x 200mm paper reads 800 by 2000.
  EXPECT_EQ(sizes[1].width, 800);
  EXPECT_EQ(sizes[1].length, 2000);

  // Here -1 marks a failure, and the last error separates an unknown capability from an unknown
  // printer.
  EXPECT_EQ(DeviceCapabilities(kPrinterName, nullptr, 99, nullptr, nullptr), -1);
  EXPECT_EQ(GetLastError(), kErrorNotSupported);
  EXPECT_EQ(DeviceCapabilities("Nobody's Printer", nullptr, kDcBins, nullptr, nullptr), -1);
  EXPECT_EQ(GetLastError(), kErrorInvalidPrinterName);

  // Driver data that breaks the format answers nothing rather than garbage.
  PutDriverFile(testing::kDataFile, "model-data 1\nbin 0 \"broken\"\n");
  // The same question was answered with 2 above, so the replaced data file is noticed without
  // installing the driver again.
  EXPECT_EQ(DeviceCapabilities(kPrinterName, nullptr, kDcBins, nullptr, nullptr), -1);
  EXPECT_EQ(GetLastError(), kErrorInvalidData);
}

}  // namespace
}  // namespace platform::spooler
