// Packs a folder of pages into the page bundle.
#pragma once

#include <string>
#include <vector>

struct PageFolderListing {
  // Paths relative to the folder, '/' between folders, in byte order.
  std::vector<std::string> served;   // files the bundle can serve
  std::vector<std::string> skipped;  // everything else that is not a folder
};

// Walks `folder` and everything below it (symbolic links to folders are not
// followed). False, with a message in `*error`, when the folder or a folder
// below it cannot be read.
bool ListPageFolder(const std::string& folder, PageFolderListing* listing, std::string* error);

// Writes every servable file under `folder` into a bundle at `output_path`
// (see WriteResourcePak), named by its path relative to the folder and
// encrypted with `password`. Files of other types (a README, say) are left
// out and named in `*skipped`. False, with a message in `*error` and any
// existing bundle left as it was, when a file cannot be read or the members
// are refused.
bool PackPageFolder(const std::string& folder, const std::string& output_path,
                    const std::string& password, std::vector<std::string>* skipped,
                    std::string* error);
