#include "myregistry.h"

#include <cstring>
#include <vector>

namespace {

// Fixed for the run before the main block starts. On a DBCS system of the
// NT family the longest-subkey figure may count characters where bytes are
// needed, so name buffers are doubled there.
const bool kDbcs = GetSystemMetrics(SM_DBCSENABLED) != 0;

DWORD QueryPlatformId() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) ? info.dwPlatformId : 0;
}
const DWORD kPlatformId = QueryPlatformId();

// The names of the subkeys of `key`, in index order. A name with a NUL in it
// cannot be opened by name (cut there, it would name this key again, or a
// sibling): it is left out.
std::vector<std::string> Subkeys(HKEY key) {
  std::vector<std::string> names;
  DWORD count = 0, longest = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return names;
  if (kDbcs && kPlatformId == VER_PLATFORM_WIN32_NT) longest *= 2;
  std::vector<char> name(longest + 1);
  for (DWORD index = 0; index < count; ++index) {
    DWORD length = DWORD(name.size());
    if (RegEnumKeyExA(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        length > 0 && !std::memchr(name.data(), 0, length))
      names.emplace_back(name.data(), length);
  }
  return names;
}

}  // namespace

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::CloseKey() {
  if (current_key) RegCloseKey(current_key);
  current_key = nullptr;
  current_path.clear();
}

void TRegistry::SelectRoot(HKEY root) {
  if (root == root_key) return;
  CloseKey();
  root_key = root;
}

HKEY TRegistry::BaseKey(const std::string& path, std::string& relative) const {
  bool absolute = !path.empty() && path[0] == '\\';
  relative = absolute ? path.substr(1) : path;
  return absolute || !current_key ? root_key : current_key;
}

bool TRegistry::OpenKey(const std::string& path) {
  std::string relative;
  HKEY base = BaseKey(path, relative);
  HKEY opened;
  if (RegOpenKeyExA(base, relative.c_str(), 0, access, &opened) != ERROR_SUCCESS) return false;
  std::string new_path = base == current_key ? current_path + "\\" + relative : relative;
  CloseKey();
  current_key = opened;
  current_path = new_path;
  return true;
}

bool TRegistry::HasValue(const std::string& name) {
  DWORD type = 0, size = 0;
  return RegQueryValueExA(current_key, name.c_str(), nullptr, &type, nullptr, &size) ==
         ERROR_SUCCESS;
}

std::string TRegistry::ReadText(const std::string& name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(current_key, name.c_str(), nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      size == 0)
    return "";
  // Sized by the data, not by a terminator: a stored string need not have one.
  std::string data(size, '\0');
  RegQueryValueExA(current_key, name.c_str(), nullptr, &type,
                   reinterpret_cast<BYTE*>(data.data()), &size);
  if (type == REG_SZ || type == REG_EXPAND_SZ) data.resize(std::strlen(data.c_str()));
  return data;
}

void TRegistry::WriteText(const std::string& name, const std::string& text) {
  RegSetValueExA(current_key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 DWORD(text.size() + 1));
}

bool TRegistry::RemoveValue(const std::string& name) {
  return RegDeleteValueA(current_key, name.c_str()) == ERROR_SUCCESS;
}

void TRegistry::MoveValue(const std::string& old_name, const std::string& new_name) {
  if (!HasValue(old_name) || HasValue(new_name)) return;
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(current_key, old_name.c_str(), nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      size == 0)
    return;
  std::vector<BYTE> data(size, 0);
  RegQueryValueExA(current_key, old_name.c_str(), nullptr, &type, data.data(), &size);
  RemoveValue(old_name);
  bool kept = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_BINARY || type == REG_DWORD;
  RegSetValueExA(current_key, new_name.c_str(), 0, kept ? type : REG_NONE, data.data(), size);
}

std::vector<std::string> TRegistry::KeyNames() { return current_key ? Subkeys(current_key) : std::vector<std::string>{}; }

bool TRegistry::RemoveKey(const std::string& path) {
  std::string relative;
  HKEY base = BaseKey(path, relative);
  HKEY opened;
  if (RegOpenKeyExA(base, relative.c_str(), 0, access, &opened) == ERROR_SUCCESS) {
    // The subkeys are removed through relative paths, so the key being
    // removed is the open key meanwhile.
    HKEY saved = current_key;
    current_key = opened;
    const std::vector<std::string> names = Subkeys(opened);
    for (auto name = names.rbegin(); name != names.rend(); ++name) RemoveKey(*name);
    current_key = saved;
    RegCloseKey(opened);
  }
  return RegDeleteKeyA(base, relative.c_str()) == ERROR_SUCCESS;
}
