/*
 * Reads and writes registry values through one open key at a time, under HKEY_LOCAL_MACHINE or
 * HKEY_CURRENT_USER as root_ selects. OpenKey must succeed before any value call: without an open
 * key, each value call gives false, nullopt, None or -1. Native owns the open HKEY and records
 * whether anything was written, so that CloseKey flushes only then. KeyExists, SubkeyNames and
 * DeleteKey open handles of their own by path and leave the open key alone. Names and text pass
 * through Cp950ToWide and WideToCp950; the string values use the Exact variants.
 */
#include <windows.h>

#include <vector>

#include "platform/Registry.h"
#include "platform/win32/Wide.h"

namespace ravo {

struct Registry::Native {
  HKEY key;
  bool written = false;  // something was written or deleted through this key
};

namespace {

HKEY RootHandle(RegistryRoot root) {
  // Any root other than LocalMachine maps to the current user's hive.
  return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::wstring W(const std::string& text) { return Cp950ToWide(text); }

// The path without leading separators: paths are always taken from the root.
std::wstring KeyPath(const std::string& path) {
  std::size_t start = 0;
  while (start < path.size() && path[start] == '\\') ++start;
  return W(path.substr(start));
}

struct RawValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// One call for the usual small value; a larger one is read again at the size
// the first call reported (and again should it grow in between).
bool Query(HKEY key, const std::string& name, RawValue& out) {
  const std::wstring wname = W(name);
  // The first try uses a 256-byte buffer.
  out.data.resize(256);
  for (;;) {
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(out.data.size());
    const LONG rc = RegQueryValueExW(key, wname.c_str(), nullptr, &type, out.data.data(), &size);
    if (rc == ERROR_MORE_DATA) {
      // On ERROR_MORE_DATA, size holds the byte count the value needs.
      out.data.resize(size);
      continue;
    }
    if (rc != ERROR_SUCCESS) return false;
    // The buffer shrinks to the bytes actually returned.
    out.data.resize(size);
    out.type = type;
    return true;
  }
}

// The writes mark the key for the flush at its close.
bool Set(Registry::Native& native, const std::string& name, DWORD type, const void* data, DWORD size) {
  // The mark is set before the call, so a failed write still flushes at close.
  native.written = true;
  return RegSetValueExW(native.key, W(name).c_str(), 0, type, static_cast<const BYTE*>(data), size) ==
         ERROR_SUCCESS;
}

bool Delete(Registry::Native& native, const std::string& name) {
  native.written = true;
  // Deleting a value that does not exist returns false, but still marks the key.
  return RegDeleteValueW(native.key, W(name).c_str()) == ERROR_SUCCESS;
}

}  // namespace

// Does nothing on Windows, where no registry state is kept in memory.
void ResetMemoryRegistry() {}

bool Registry::OpenKey(const std::string& path, bool canCreate) {
  // The previous key is closed, and flushed if it was written, even when the new open fails.
  CloseKey();
  HKEY key = nullptr;
  const std::wstring wpath = KeyPath(path);
  LONG rc;
  if (canCreate) {
    // RegCreateKeyExW also creates any missing keys along the path.
    rc = RegCreateKeyExW(RootHandle(root_), wpath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_ALL_ACCESS, nullptr, &key, nullptr);
  } else {
    rc = RegOpenKeyExW(RootHandle(root_), wpath.c_str(), 0, KEY_ALL_ACCESS, &key);
  }
  if (rc != ERROR_SUCCESS) return false;
  // The Native is owned here and freed in CloseKey.
  native_ = new Native{key};
  currentPath_ = path;
  return true;
}

// Closing flushes the key when anything was written through it: writes are
// not deferred.  A key that was only read has nothing to flush (and a flush
// is costly: it blocks the whole hive while it writes).
void Registry::CloseKey() {
  if (native_) {
    if (native_->written) RegFlushKey(native_->key);
    RegCloseKey(native_->key);
    delete native_;
    native_ = nullptr;
  }
  currentPath_.clear();
}

bool Registry::HasOpenKey() const { return native_ != nullptr; }

bool Registry::KeyExists(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(RootHandle(root_), KeyPath(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

std::vector<std::string> Registry::SubkeyNames(const std::string& path) {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExW(RootHandle(root_), KeyPath(path).c_str(), 0, KEY_ENUMERATE_SUB_KEYS, &key) != ERROR_SUCCESS) {
    return names;
  }
  for (DWORD index = 0;; ++index) {
    // 255 characters plus the terminating null.
    wchar_t name[256];  // the longest name of a key, and its end
    DWORD length = 256;
    // The loop ends at ERROR_NO_MORE_ITEMS or at any other error. length returns the name's length
    // without the null.
    if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(WideToCp950(std::wstring_view(name, length)));
  }
  RegCloseKey(key);
  return names;
}

bool Registry::DeleteKey(const std::string& path) {
  const std::wstring wpath = KeyPath(path);
  // An empty path would name the root itself, so it is refused.
  if (wpath.empty()) return false;
  RegDeleteTreeW(RootHandle(root_), wpath.c_str());
  // RegDeleteTreeW clears the key's subkeys and values so the key itself can then be deleted. A
  // key that is already gone also counts as success.
  return RegDeleteKeyW(RootHandle(root_), wpath.c_str()) == ERROR_SUCCESS || !KeyExists(path);
}

bool Registry::ValueExists(const std::string& name) {
  if (!native_) return false;
  // With no buffers, the query checks only whether the value exists.
  return RegQueryValueExW(native_->key, W(name).c_str(), nullptr, nullptr, nullptr, nullptr) ==
         ERROR_SUCCESS;
}

RegistryType Registry::ValueType(const std::string& name) {
  if (!native_) return RegistryType::None;
  DWORD type = 0;
  if (RegQueryValueExW(native_->key, W(name).c_str(), nullptr, &type, nullptr, nullptr) !=
      ERROR_SUCCESS) {
    return RegistryType::None;
  }
  switch (type) {
    case REG_SZ:
    // An expandable string counts as String; its contents are read unexpanded.
    case REG_EXPAND_SZ:
      return RegistryType::String;
    case REG_DWORD:
      return RegistryType::Integer;
    case REG_BINARY:
      return RegistryType::Binary;
    default:
      return RegistryType::Other;
  }
}

std::optional<std::string> Registry::ReadString(const std::string& name) {
  RawValue value;
  if (!native_ || !Query(native_->key, name, value)) return std::nullopt;
  if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return std::nullopt;
  // The byte count becomes a count of wchar_t. Trailing nulls are trimmed next, so 6 bytes holding
  // "ab" and a null become "ab".
  std::wstring text(reinterpret_cast<const wchar_t*>(value.data.data()),
                    value.data.size() / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return WideToCp950Exact(text);
}

std::optional<int> Registry::ReadInteger(const std::string& name) {
  RawValue value;
  if (!native_ || !Query(native_->key, name, value)) return std::nullopt;
  // Only a DWORD of exactly 4 bytes is accepted. 0xFFFFFFFF reads back as -1.
  if (value.type != REG_DWORD || value.data.size() != sizeof(DWORD)) return std::nullopt;
  DWORD number = 0;
  memcpy(&number, value.data.data(), sizeof number);
  return static_cast<int>(number);
}

std::optional<std::string> Registry::ReadBinary(const std::string& name) {
  RawValue value;
  if (!native_ || !Query(native_->key, name, value)) return std::nullopt;
  if (value.type != REG_BINARY) return std::nullopt;
  // The raw bytes are carried unchanged in a std::string.
  return std::string(value.data.begin(), value.data.end());
}

int Registry::DataSize(const std::string& name) {
  if (!native_) return -1;
  DWORD size = 0;
  if (RegQueryValueExW(native_->key, W(name).c_str(), nullptr, nullptr, nullptr, &size) !=
      ERROR_SUCCESS) {
    return -1;
  }
  // The size is in bytes; a missing value or no open key gives -1.
  return static_cast<int>(size);
}

bool Registry::WriteString(const std::string& name, const std::string& value) {
  if (!native_) return false;
  const std::wstring wide = Cp950ToWideExact(value);
  // The size includes the terminating null: "ab" is 3 wchar_t, which is 6 bytes.
  return Set(*native_, name, REG_SZ, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

bool Registry::WriteInteger(const std::string& name, int value) {
  if (!native_) return false;
  // A negative number is stored as its unsigned bit pattern: -1 becomes 0xFFFFFFFF, and
  // ReadInteger returns -1 again.
  const DWORD number = static_cast<DWORD>(value);
  return Set(*native_, name, REG_DWORD, &number, sizeof number);
}

bool Registry::WriteBinary(const std::string& name, const std::string& bytes) {
  if (!native_) return false;
  return Set(*native_, name, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
}

bool Registry::RenameValue(const std::string& oldName, const std::string& newName) {
  RawValue value;
  if (!native_ || !Query(native_->key, oldName, value)) return false;
  // The value is copied under the new name with its type kept, overwriting any value already
  // there. If this fails, the old value stays in place.
  if (!Set(*native_, newName, value.type, value.data.data(), static_cast<DWORD>(value.data.size()))) {
    return false;
  }
  // If the delete fails after the copy, both names hold the value and false is returned.
  return Delete(*native_, oldName);
}

// Without an open key the result is false and nothing is marked.
bool Registry::DeleteValue(const std::string& name) { return native_ && Delete(*native_, name); }

}  // namespace ravo
