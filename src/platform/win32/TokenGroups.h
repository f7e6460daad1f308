// The administrator rule over the groups of an access token.
#pragma once

#include <windows.h>

namespace ravo::win32 {

// True when the groups hold the local Administrators group (S-1-5-32-544)
// enabled and not for deny only: the answer CheckTokenMembership gives.  The
// filtered token of an administrator under user account control holds the
// group for deny only, and such a user is no administrator here.
bool GroupsGrantAdministrators(const TOKEN_GROUPS& groups);

}  // namespace ravo::win32
