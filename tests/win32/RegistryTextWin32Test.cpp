// Texts in the real registry: code page 950 text is stored as its characters,
// as other versions of the program store and read it; other bytes are stored
// so that they read back unchanged.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/Constants.h"
#include "platform/Registry.h"
#include "platform/win32/Wide.h"
#include "support/Fixtures.h"

namespace ravo {
namespace {

std::wstring StoredWide(const wchar_t* name) {
  HKEY key = nullptr;
  std::wstring text;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tranmoor\\Ravo", 0, KEY_READ, &key) != ERROR_SUCCESS) return text;
  DWORD size = 0;
  RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size);
  text.resize(size / sizeof(wchar_t));
  RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size);
  RegCloseKey(key);
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

TEST(RegistryTextWin32, CodePageTextIsStoredAsBeforeAndAnyBytesReadBackUnchanged) {
  test::ClearSettings();
  Registry registry;
  registry.SetRoot(RegistryRoot::CurrentUser);
  ASSERT_TRUE(registry.OpenKey(std::string(kKeyPath), true));
  const struct {
    std::string bytes;
    std::wstring stored;  // empty: not code page 950 text, stored in a form of our own
  } cases[] = {
      {"alpha|team,beta|", L"alpha|team,beta|"},
      {"\xb3\x5c\xa5\x5c|", L"\x8a31\x529f|"},  // a second byte "\"
      {"\xa4\xa4,member|", L"\x4e2d,member|"},
      {"gr\xc3\xbc\xc3\x9f|", L""},           // UTF-8 "grüß"
      {"\xe4\xb8\xad,member|", L""},          // UTF-8 "中": a lead byte before ","
      {"x\xa4", L""},                         // a lead byte at the end
      {"\xa4", L""},
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(registry.WriteString("Hosts", c.bytes));
    EXPECT_EQ(registry.ReadString("Hosts"), c.bytes) << c.bytes;
    const std::wstring stored = StoredWide(L"Hosts");
    if (!c.stored.empty()) {
      EXPECT_EQ(stored, c.stored) << c.bytes;
      EXPECT_EQ(stored, Cp950ToWide(c.bytes)) << c.bytes;
    }
  }
  // A name read as its characters by the other program: "," stays a separator.
  registry.WriteString("Hosts", "\xe4\xb8\xad,member|");
  const std::wstring stored = StoredWide(L"Hosts");
  EXPECT_NE(stored.find(L",member|"), std::wstring::npos);
  registry.CloseKey();
  test::ClearSettings();
}

}  // namespace
}  // namespace ravo
