// The names by which the page knows replay files. The page, and every
// message to it, holds UTF-8 text only, while a Linux file name may hold any
// bytes; a path that is not UTF-8 is shown with U+FFFD in place of each bad
// sequence, and that name is remembered for the file, so that the page's
// requests on the row reach the file it stands for.
#pragma once

#include <string>

// The name the page knows the file at `file_path` by: the path itself when
// it is well-formed UTF-8; otherwise its bad sequences replaced by U+FFFD,
// with "~2", "~3"... before the extension when that name already stands for
// another file or names a file of its own. The name is remembered (any
// thread) and kept while its file is there, until a file comes to bear the
// name itself: the next naming of the file (a listing) then gives it
// another, so that one name never stands for two files. With `displaced`,
// a well-formed path whose name still stands for another file gives that
// file there (the page must list the folder anew), else nothing.
std::string ReplayPageName(const std::string& file_path, std::string* displaced = nullptr);

// The file a page's path stands for: the file ReplayPageName named so while
// that file is there, else the path itself.
std::string ReplayFileOfPageName(const std::string& page_path);
