// Deleting a key only when it is empty: apart from the rest of the registry
// access, since it asks the key itself rather than the open key.
#include <windows.h>

#include "platform/Registry.h"
#include "platform/win32/Wide.h"

namespace ravo {

// RegDeleteKeyW also deletes a key that still holds values: the key is asked first.
bool Registry::DeleteKeyIfEmpty(const std::string& path) {
  const HKEY root = root_ == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  std::size_t start = 0;
  while (start < path.size() && path[start] == '\\') ++start;
  const std::wstring wide = Cp950ToWide(path.substr(start));
  if (wide.empty()) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, wide.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD subkeys = 0, values = 0;
  const LONG asked = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                      nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (asked != ERROR_SUCCESS || subkeys != 0 || values != 0) return false;
  return RegDeleteKeyW(root, wide.c_str()) == ERROR_SUCCESS;
}

}  // namespace ravo
