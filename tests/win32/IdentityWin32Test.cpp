// The administrator rule over a token's groups: the Administrators group counts
// only enabled and not for deny only.  Wine's user is always an elevated
// administrator, so the filtered token of user account control is built here.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "platform/Identity.h"
#include "platform/win32/TokenGroups.h"

namespace ravo {
namespace {

// Owns one SID under the NT authority, built from `count` subauthorities taken from `first` and
// `second` in that order, and frees it on destruction; copying is deleted so no two objects free
// the same SID.
class WellKnownSid {
 public:
  WellKnownSid(DWORD first, DWORD second, BYTE count) {
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    AllocateAndInitializeSid(&ntAuthority, count, first, second, 0, 0, 0, 0, 0, 0, &sid_);
  }
  ~WellKnownSid() { FreeSid(sid_); }
  WellKnownSid(const WellKnownSid&) = delete;
  WellKnownSid& operator=(const WellKnownSid&) = delete;
  PSID Get() const { return sid_; }

 private:
  PSID sid_ = nullptr;
};

// A TOKEN_GROUPS with room for the given groups.
struct Groups {
  // TOKEN_GROUPS already declares one Groups slot, so sizing for the header plus every entry
  // leaves a spare slot; two entries give sizeof(TOKEN_GROUPS) + 2 * sizeof(SID_AND_ATTRIBUTES),
  // and an empty list still yields a valid header with GroupCount 0.
  explicit Groups(const std::vector<SID_AND_ATTRIBUTES>& entries)
      : buffer(sizeof(TOKEN_GROUPS) + entries.size() * sizeof(SID_AND_ATTRIBUTES)) {
    auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buffer.data());
    groups->GroupCount = static_cast<DWORD>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) groups->Groups[i] = entries[i];
  }
  const TOKEN_GROUPS& Get() const { return *reinterpret_cast<const TOKEN_GROUPS*>(buffer.data()); }
  // Holds only the SID pointers copied from the entries, so the WellKnownSid objects must outlive
  // each Groups built from them.
  std::vector<BYTE> buffer;
};

TEST(IdentityWin32, AdministratorsCountOnlyEnabledAndNotForDenyOnly) {
  const WellKnownSid admins(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 2);
  const WellKnownSid users(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 2);
  constexpr DWORD kOn = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
  const struct {
    const char* name;
    std::vector<SID_AND_ATTRIBUTES> groups;
    bool admin;
  } cases[] = {
      {"elevated: enabled", {{users.Get(), kOn}, {admins.Get(), kOn | SE_GROUP_OWNER}}, true},
      {"filtered token: deny only", {{users.Get(), kOn}, {admins.Get(), SE_GROUP_USE_FOR_DENY_ONLY}}, false},
      {"enabled but also deny only", {{admins.Get(), SE_GROUP_ENABLED | SE_GROUP_USE_FOR_DENY_ONLY}}, false},
      {"present, not enabled", {{admins.Get(), SE_GROUP_MANDATORY}}, false},
      {"another group enabled", {{users.Get(), kOn}}, false},
      {"no groups", {}, false},
  };
  // Each case gets its own buffer, and its name tags any failure.
  for (const auto& c : cases) {
    const Groups groups(c.groups);
    EXPECT_EQ(win32::GroupsGrantAdministrators(groups.Get()), c.admin) << c.name;
  }
}

TEST(IdentityWin32, AgreesWithTheSystemsMembershipTest) {
  const WellKnownSid admins(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 2);
  BOOL member = FALSE;
  // With a null token, CheckTokenMembership checks the caller's own token and counts only enabled,
  // not deny-only groups, so UserIsAdmin must reach the same answer for this process.
  ASSERT_TRUE(CheckTokenMembership(nullptr, admins.Get(), &member));
  EXPECT_EQ(UserIsAdmin(), member != FALSE);
}

}  // namespace
}  // namespace ravo
