// Fetching a file only when the server holds a newer one.
#pragma once

#include <memory>
#include <string>

#include "app/net/http_request.h"

namespace net {

// Downloads `request`'s target to `target_path` through `temp_path`, which
// must lie on the same file system (beside the target): the target is
// replaced, by a rename, only by a whole 200 response, and stays as it was
// on any failure; the temporary file is removed then.
//
// With `check_first`, the server is asked first whether the download is
// needed: with `use_if_modified_since`, by a GET with If-Modified-Since set
// to the target's modification time (a 304 answer means the target is
// current; without a target there is nothing to compare and the download
// goes ahead); otherwise by a HEAD, after which a target whose size and
// modification time match the answer's length and Last-Modified is current.
// A downloaded target then gets the server's Last-Modified time when one
// was given.
//
// True when the target is current or was replaced. `response`, when given,
// receives the last response.
bool DownloadFileIfModified(const std::shared_ptr<HttpRequest>& request,
                            const std::string& target_path, const std::string& temp_path,
                            bool check_first, std::shared_ptr<HttpResponse>* response,
                            bool use_if_modified_since);

}  // namespace net
