// tamblin-pak: packs the pages folder into the page bundle at build time.
//
//   tamblin-pak <pages folder> <output file>
//
// Only files the client can serve (html, js, css, png, jpg, gif) are packed;
// the others are named on standard error and left out. The same pages give
// the same bundle, byte for byte. Exit status: 0 packed, 1 failed (an
// existing bundle is then left as it was), 2 wrong arguments.
#include <iostream>
#include <string>
#include <vector>

#include "web/pak/page_folder_packer.h"
#include "web/pak/resource_pak_format.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tamblin-pak <pages folder> <output file>\n";
    return 2;
  }
  std::vector<std::string> skipped;
  std::string error;
  if (!PackPageFolder(argv[1], argv[2], kResourcePakPassword, &skipped, &error)) {
    std::cerr << "tamblin-pak: " << error << "\n";
    return 1;
  }
  for (const std::string& name : skipped) {
    std::cerr << "tamblin-pak: left out, not a served type: " << name << "\n";
  }
  return 0;
}
