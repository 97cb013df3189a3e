// Where the user's rendezvous files live: the files through which the
// user's own processes find one another (the instance lock, the instance
// socket), and the check that a folder is the user's alone.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace win {

// Whether `folder` is a real folder (not a link) owned by `user` and open to
// nobody else: nobody but the user can have put anything in it, or can still.
bool IsPrivateFolderOfUser(const std::string& folder, uid_t user);
// Makes `folder` with mode 0700 when it is missing (the folder above must
// exist) and tells whether it then is a private folder of `user`. A folder
// that was there already is taken as it is, never opened up or taken over.
bool MakePrivateFolder(const std::string& folder, uid_t user);

// $TMPDIR when it names an absolute folder in which the user may make
// files; empty otherwise (unset, relative, missing, not a folder, closed to
// the user, on a read-only mount).
std::string UsableTempFolder();

// The user's private folder for their own passing files, in the first of
// these folders that is private to the user (IsPrivateFolderOfUser):
//   - "tamblin-<uid>" in `parent`, made when missing;
//   - "Tamblin" in the user's configuration folder, made when missing: a
//     place no other user can have made first, for when someone did make
//     the one in `parent`.
// Nothing else is made on the way, so a start that meets another user's
// folder leaves nothing behind. Empty when neither is private to the user.
std::string PrivateUserFolderIn(const std::string& parent);

// A path for the rendezvous file <stem><suffix>: in $XDG_RUNTIME_DIR when
// it names an absolute folder private to the user, else in
// PrivateUserFolderIn of the temporary folder (UsableTempFolder, else
// /tmp). A folder that another user made, or that is open to others, could
// hold a lock or a socket of theirs, and let a second instance run. Empty
// when none of them is private to the user. A folder where the path would
// be longer than `longest` bytes is passed over as well (a socket's address
// holds little more than 100). The environment is read on every call.
std::string UserRuntimePath(const std::string& stem, const std::string& suffix,
                            size_t longest = std::string::npos);

}  // namespace win
