/*
 * Turns a folder of page files into the encrypted page bundle. ListPageFolder walks the folder
 * tree and splits what it finds into servable files and the rest, sorting each list.
 * PackPageFolder then reads every servable file whole and hands them all to WriteResourcePak, so a
 * file that cannot be read stops the pack before any bundle is written.
 */
#include "web/pak/page_folder_packer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "web/pak/resource_pak_format.h"
#include "web/pak/resource_pak_writer.h"

namespace fs = std::filesystem;

namespace {

// Checks the size against the bundle limit before reading. The number of bytes read must then
// match the size reported first, so a file whose length changed during the read fails instead of
// going in cut short.
bool ReadWholeFile(const fs::path& path, std::string* contents, std::string* error) {
  std::error_code code;
  const uintmax_t size = fs::file_size(path, code);
  if (code) {
    *error = "cannot read " + path.string() + ": " + code.message();
    return false;
  }
  // Checked before reading, so that a stray huge file fails fast.
  if (size > kMaxResourcePakMemberSize) {
    *error = "larger than the bundle allows: " + path.string();
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (in.is_open()) {
    contents->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (!in.is_open() || in.bad() || contents->size() != size) {
    *error = "cannot read " + path.string();
    return false;
  }
  return true;
}

}  // namespace

bool ListPageFolder(const std::string& folder, PageFolderListing* listing, std::string* error) {
  listing->served.clear();
  listing->skipped.clear();
  const fs::path root(folder);
  std::error_code code;
  fs::recursive_directory_iterator it(root, code);
  // An error from the walk lands in code and ends the loop; it is reported after the loop.
  for (; !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
    std::error_code type_code;
    // Only real folders are passed over here. A symbolic link to a folder is not, and
    // is_regular_file is false for it, so it ends up in skipped.
    if (it->is_directory(type_code) && !it->is_symlink(type_code)) continue;
    const std::string name = it->path().lexically_relative(root).generic_string();
    if (it->is_regular_file(type_code) && IsServedPageName(name)) {
      listing->served.push_back(name);
    } else {
      listing->skipped.push_back(name);
    }
  }
  if (code) {
    *error = "cannot list " + folder + ": " + code.message();
    return false;
  }
  // Sorting makes the member order, and so the bundle's bytes, independent of the order in which
  // the file system lists entries.
  std::sort(listing->served.begin(), listing->served.end());
  std::sort(listing->skipped.begin(), listing->skipped.end());
  return true;
}

bool PackPageFolder(const std::string& folder, const std::string& output_path,
                    const std::string& password, std::vector<std::string>* skipped,
                    std::string* error) {
  PageFolderListing listing;
  if (!ListPageFolder(folder, &listing, error)) return false;
  std::vector<PakMember> members;
  members.reserve(listing.served.size());
  for (const std::string& name : listing.served) {
    PakMember member;
    member.name = name;
    if (!ReadWholeFile(fs::path(folder) / name, &member.data, error)) return false;
    members.push_back(std::move(member));
  }
  if (!WriteResourcePak(output_path, members, password, error)) return false;
  *skipped = std::move(listing.skipped);
  return true;
}
