// Twl-UploadTool: sends a binary upload file (firmware, fonts, images, ticket
// validation data) to a printer of the product line, shows the printer's
// information answer, prints its information page and resets it.
#include "Twl-UploadTool/upload_tool_app.h"

int main(int argc, char** argv) {
  twl::upload_tool::CTwlUploadToolApp application;
  return application.Run(argc, argv);
}
