// Simulated Win32 platform: registry in memory, files on disk, and the
// input-method manager, message boxes and version queries as scripted.
#include "simcontrol.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Flags read by static initialisers of other units stay constant-initialised.
constinit bool g_nt = true;
constinit bool g_dbcs = true;
constinit DWORD g_last_error = 0;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
  }
};

struct Key {
  std::map<std::string, std::shared_ptr<Key>, NoCase> subkeys;
  std::map<std::string, sim::Value, NoCase> values;
  bool deleted = false;
};

struct OpenKey {
  std::shared_ptr<Key> key;
  bool machine;
  bool writable;
};

struct State {
  std::string current_dir, system_dir;
  bool system_dir_fails = false;
  bool deny_machine_write = false;
  bool ime_fails = false;
  bool unload_fails = false;
  std::shared_ptr<Key> machine = std::make_shared<Key>(), user = std::make_shared<Key>();
  std::map<ULONG_PTR, OpenKey> keys;
  std::set<ULONG_PTR> files, finds;
  ULONG_PTR next_handle = 0x1000;
  std::map<std::string, DWORD> locks;
  std::vector<int> answers;
  std::vector<sim::Box> boxes;
  std::map<std::string, DWORD, NoCase> layouts;
  std::vector<DWORD> unloaded;
};

State& S() {
  static State state;
  return state;
}

bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// A Windows path as a path on disk: "\" becomes "/" (never inside a
// double-byte character) and relative names start at the current directory.
std::string Native(const std::string& path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    unsigned char c = path[i];
    if (IsLead(c) && i + 1 < path.size()) {
      out += path[i];
      out += path[++i];
    } else {
      out += c == '\\' ? '/' : char(c);
    }
  }
  if (out.empty() || out[0] != '/') out = S().current_dir + "/" + out;
  return fs::path(out).lexically_normal().string();
}

std::vector<std::string> SplitKeyPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(path);
  while (std::getline(in, part, '\\'))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

bool IsRoot(HKEY key) { return key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE; }

OpenKey* Resolve(HKEY key) {
  static OpenKey root;
  if (IsRoot(key)) {
    root = {key == HKEY_LOCAL_MACHINE ? S().machine : S().user, key == HKEY_LOCAL_MACHINE,
            true};
    return &root;
  }
  auto it = S().keys.find(ULONG_PTR(key));
  return it == S().keys.end() ? nullptr : &it->second;
}

std::shared_ptr<Key> Walk(std::shared_ptr<Key> key, const std::string& path, bool create) {
  for (const std::string& part : SplitKeyPath(path)) {
    auto it = key->subkeys.find(part);
    if (it == key->subkeys.end()) {
      if (!create) return nullptr;
      it = key->subkeys.emplace(part, std::make_shared<Key>()).first;
    }
    key = it->second;
  }
  return key;
}

std::shared_ptr<Key> RootKey(HKEY root) { return root == HKEY_LOCAL_MACHINE ? S().machine : S().user; }

HANDLE NewHandle(std::set<ULONG_PTR>& table) {
  ULONG_PTR h = S().next_handle += 4;
  table.insert(h);
  return HANDLE(h);
}

LONG Fail(LONG error) {
  g_last_error = DWORD(error);
  return error;
}

BOOL FailFalse(LONG error) {
  Fail(error);
  return FALSE;
}

DWORD LockError(const std::string& native) {
  auto it = S().locks.find(native);
  return it == S().locks.end() ? 0 : it->second;
}

bool ReadOnly(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

constexpr std::int64_t kEpochDiff = 11644473600LL;  // seconds from 1601 to 1970

}  // namespace

// ---- Control ------------------------------------------------------------

namespace sim {

void Reset(const std::string& current_dir, const std::string& system_dir) {
  S() = State();
  S().current_dir = current_dir;
  S().system_dir = system_dir;
  g_nt = true;
  g_dbcs = true;
  g_last_error = 0;
  RegMakeKey(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Keyboard Layouts");
  RegMakeKey(HKEY_CURRENT_USER, "Keyboard Layout\\Preload");
}

void SetCurrentDirectory(const std::string& dir) { S().current_dir = dir; }
void SetSystemDirectory(const std::string& dir) { S().system_dir = dir; }
void SetSystemDirectoryFails(bool fails) { S().system_dir_fails = fails; }
void SetNtFamily(bool nt) { g_nt = nt; }
void DenyMachineWrite(bool deny) { S().deny_machine_write = deny; }
void SetImeFails(bool fails) { S().ime_fails = fails; }
void SetUnloadFails(bool fails) { S().unload_fails = fails; }
void LockFile(const std::string& path, DWORD error) { S().locks[Native(path)] = error; }
void QueueAnswer(int answer) { S().answers.push_back(answer); }
const std::vector<Box>& Boxes() { return S().boxes; }
const std::vector<DWORD>& Unloaded() { return S().unloaded; }

int OpenHandles() { return int(S().keys.size() + S().files.size() + S().finds.size()); }

void RegMakeKey(HKEY root, const std::string& path) { Walk(RootKey(root), path, true); }

void RegPut(HKEY root, const std::string& path, const std::string& name, DWORD type,
            const std::string& data) {
  Walk(RootKey(root), path, true)->values[name] = {type, data};
}

void RegPutText(HKEY root, const std::string& path, const std::string& name,
                const std::string& text) {
  RegPut(root, path, name, REG_SZ, text + '\0');
}

bool RegKeyExists(HKEY root, const std::string& path) {
  return Walk(RootKey(root), path, false) != nullptr;
}

std::optional<Value> RegGet(HKEY root, const std::string& path, const std::string& name) {
  auto key = Walk(RootKey(root), path, false);
  if (!key) return std::nullopt;
  auto it = key->values.find(name);
  if (it == key->values.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> RegValueNames(HKEY root, const std::string& path) {
  std::vector<std::string> names;
  if (auto key = Walk(RootKey(root), path, false))
    for (const auto& [name, value] : key->values) names.push_back(name);
  return names;
}

std::vector<std::string> RegSubkeys(HKEY root, const std::string& path) {
  std::vector<std::string> names;
  if (auto key = Walk(RootKey(root), path, false))
    for (const auto& [name, sub] : key->subkeys) names.push_back(name);
  return names;
}

}  // namespace sim

// ---- Registry -------------------------------------------------------------

LONG RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD, REGSAM access, PHKEY result) {
  OpenKey* base = Resolve(key);
  if (!base) return Fail(ERROR_INVALID_HANDLE);
  if (base->key->deleted) return Fail(ERROR_KEY_DELETED);
  auto found = Walk(base->key, sub_key ? sub_key : "", false);
  if (!found) return Fail(ERROR_FILE_NOT_FOUND);
  bool writable = (access & ~DWORD(KEY_READ)) != 0;
  if (writable && base->machine && S().deny_machine_write) return Fail(ERROR_ACCESS_DENIED);
  ULONG_PTR h = S().next_handle += 4;
  S().keys[h] = {found, base->machine, writable};
  *result = HKEY(h);
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (IsRoot(key)) return ERROR_SUCCESS;
  return S().keys.erase(ULONG_PTR(key)) ? ERROR_SUCCESS : Fail(ERROR_INVALID_HANDLE);
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD data_size) {
  OpenKey* open = Resolve(key);
  if (!open) return Fail(ERROR_INVALID_HANDLE);
  if (open->key->deleted) return Fail(ERROR_KEY_DELETED);
  auto it = open->key->values.find(name ? name : "");
  if (it == open->key->values.end()) return Fail(ERROR_FILE_NOT_FOUND);
  const sim::Value& value = it->second;
  if (type) *type = value.type;
  if (data) {
    if (!data_size) return Fail(ERROR_INVALID_PARAMETER);
    if (*data_size < value.data.size()) {
      *data_size = DWORD(value.data.size());
      return Fail(ERROR_MORE_DATA);
    }
    std::memcpy(data, value.data.data(), value.data.size());
  }
  if (data_size) *data_size = DWORD(value.data.size());
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data,
                    DWORD data_size) {
  OpenKey* open = Resolve(key);
  if (!open) return Fail(ERROR_INVALID_HANDLE);
  if (!open->writable) return Fail(ERROR_ACCESS_DENIED);
  if (open->key->deleted) return Fail(ERROR_KEY_DELETED);
  open->key->values[name ? name : ""] = {type, std::string(reinterpret_cast<const char*>(data),
                                                           data ? data_size : 0)};
  return ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY key, LPCSTR name) {
  OpenKey* open = Resolve(key);
  if (!open) return Fail(ERROR_INVALID_HANDLE);
  if (!open->writable) return Fail(ERROR_ACCESS_DENIED);
  return open->key->values.erase(name ? name : "") ? ERROR_SUCCESS : Fail(ERROR_FILE_NOT_FOUND);
}

LONG RegQueryInfoKeyA(HKEY key, LPSTR, LPDWORD class_size, LPDWORD, LPDWORD sub_keys,
                      LPDWORD max_sub_key_len, LPDWORD max_class_len, LPDWORD values,
                      LPDWORD max_value_name_len, LPDWORD max_value_len,
                      LPDWORD security_descriptor_size, FILETIME* last_write_time) {
  OpenKey* open = Resolve(key);
  if (!open) return Fail(ERROR_INVALID_HANDLE);
  if (open->key->deleted) return Fail(ERROR_KEY_DELETED);
  DWORD longest_key = 0, longest_name = 0, longest_value = 0;
  for (const auto& [name, sub] : open->key->subkeys) longest_key = std::max(longest_key, DWORD(name.size()));
  for (const auto& [name, value] : open->key->values) {
    longest_name = std::max(longest_name, DWORD(name.size()));
    longest_value = std::max(longest_value, DWORD(value.data.size()));
  }
  if (class_size) *class_size = 0;
  if (sub_keys) *sub_keys = DWORD(open->key->subkeys.size());
  if (max_sub_key_len) *max_sub_key_len = longest_key;
  if (max_class_len) *max_class_len = 0;
  if (values) *values = DWORD(open->key->values.size());
  if (max_value_name_len) *max_value_name_len = longest_name;
  if (max_value_len) *max_value_len = longest_value;
  if (security_descriptor_size) *security_descriptor_size = 0;
  if (last_write_time) *last_write_time = {};
  return ERROR_SUCCESS;
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD, LPSTR,
                   LPDWORD, FILETIME*) {
  OpenKey* open = Resolve(key);
  if (!open) return Fail(ERROR_INVALID_HANDLE);
  if (index >= open->key->subkeys.size()) return Fail(ERROR_NO_MORE_ITEMS);
  const std::string& found = std::next(open->key->subkeys.begin(), index)->first;
  if (*name_size < found.size() + 1) return Fail(ERROR_MORE_DATA);
  std::memcpy(name, found.c_str(), found.size() + 1);
  *name_size = DWORD(found.size());
  return ERROR_SUCCESS;
}

LONG RegDeleteKeyA(HKEY key, LPCSTR sub_key) {
  OpenKey* base = Resolve(key);
  if (!base) return Fail(ERROR_INVALID_HANDLE);
  if (base->machine && S().deny_machine_write) return Fail(ERROR_ACCESS_DENIED);
  std::vector<std::string> parts = SplitKeyPath(sub_key ? sub_key : "");
  if (parts.empty()) return Fail(ERROR_ACCESS_DENIED);
  std::string leaf = parts.back();
  parts.pop_back();
  std::shared_ptr<Key> parent = base->key;
  for (const std::string& part : parts) {
    auto it = parent->subkeys.find(part);
    if (it == parent->subkeys.end()) return Fail(ERROR_FILE_NOT_FOUND);
    parent = it->second;
  }
  auto it = parent->subkeys.find(leaf);
  if (it == parent->subkeys.end()) return Fail(ERROR_FILE_NOT_FOUND);
  if (!it->second->subkeys.empty()) return Fail(ERROR_ACCESS_DENIED);  // leaves only
  it->second->deleted = true;
  parent->subkeys.erase(it);
  return ERROR_SUCCESS;
}

// ---- Files and system -----------------------------------------------------

DWORD GetLastError() { return g_last_error; }
void SetLastError(DWORD error) { g_last_error = error; }

namespace {
// Copies `text` when it fits with its NUL; otherwise returns the size needed.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
  if (size < text.size() + 1) return DWORD(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return DWORD(text.size());
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

bool SameNoCase(const std::string& a, const std::string& b) {
  return !NoCase()(a, b) && !NoCase()(b, a);
}
}  // namespace

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  return CopyOut(S().current_dir, buffer, size);
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
  if (S().system_dir_fails) return FailFalse(ERROR_ACCESS_DENIED);
  return CopyOut(S().system_dir, buffer, size);
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_text, LPSTR buffer,
                               DWORD size, LPCSTR file_name) {
  if (size == 0) return 0;
  std::string result = default_text ? default_text : "";
  std::ifstream in(Native(file_name), std::ios::binary);
  std::string line;
  bool in_section = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      std::size_t end = line.find(']');
      in_section = end != std::string::npos && SameNoCase(Trim(line.substr(1, end - 1)), section);
      continue;
    }
    std::size_t eq = line.find('=');
    if (!in_section || eq == std::string::npos || !SameNoCase(Trim(line.substr(0, eq)), key))
      continue;
    result = Trim(line.substr(eq + 1));
    if (result.size() >= 2 && (result[0] == '"' || result[0] == '\'') &&
        result.back() == result[0])
      result = result.substr(1, result.size() - 2);
    break;
  }
  result.resize(std::min<std::size_t>(result.size(), size - 1));
  std::memcpy(buffer, result.c_str(), result.size() + 1);
  return DWORD(result.size());
}

HANDLE FindFirstFileA(LPCSTR name, WIN32_FIND_DATAA* data) {
  std::string native = Native(name);
  struct stat st;
  if (stat(native.c_str(), &st) != 0) {
    Fail(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = {};
  data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY
                           : ReadOnly(st)      ? FILE_ATTRIBUTE_READONLY
                                               : FILE_ATTRIBUTE_NORMAL;
  std::uint64_t ticks = std::uint64_t(std::int64_t(st.st_mtim.tv_sec) + kEpochDiff) * 10000000u +
                        std::uint64_t(st.st_mtim.tv_nsec / 100);
  data->ftLastWriteTime = {DWORD(ticks), DWORD(ticks >> 32)};
  data->nFileSizeLow = DWORD(st.st_size);
  std::snprintf(data->cFileName, MAX_PATH, "%s", fs::path(native).filename().c_str());
  return NewHandle(S().finds);
}

BOOL FindClose(HANDLE find) { return S().finds.erase(ULONG_PTR(find)) ? TRUE : FALSE; }

// The simulated machine keeps its local time in UTC.
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  *local = *utc;
  return TRUE;
}

BOOL FileTimeToDosDateTime(const FILETIME* time, WORD* dos_date, WORD* dos_time) {
  std::uint64_t ticks = (std::uint64_t(time->dwHighDateTime) << 32) | time->dwLowDateTime;
  std::time_t t = std::time_t(std::int64_t(ticks / 10000000u) - kEpochDiff);
  std::tm tm{};
  gmtime_r(&t, &tm);
  int year = tm.tm_year + 1900;
  if (year < 1980 || year > 2107) return FailFalse(ERROR_INVALID_PARAMETER);
  *dos_date = WORD(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *dos_time = WORD((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return TRUE;
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD, HANDLE) {
  std::string native = Native(name);
  struct stat st;
  DWORD error = disposition != OPEN_EXISTING        ? DWORD(ERROR_INVALID_PARAMETER)
                : stat(native.c_str(), &st) != 0    ? DWORD(ERROR_FILE_NOT_FOUND)
                : LockError(native)                 ? LockError(native)
                : S_ISDIR(st.st_mode)               ? DWORD(ERROR_ACCESS_DENIED)
                : (access & GENERIC_WRITE) && ReadOnly(st) ? DWORD(ERROR_ACCESS_DENIED)
                                                    : 0;
  if (error) {
    Fail(LONG(error));
    return INVALID_HANDLE_VALUE;
  }
  return NewHandle(S().files);
}

BOOL CloseHandle(HANDLE handle) { return S().files.erase(ULONG_PTR(handle)) ? TRUE : FALSE; }

BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL fail_if_exists) {
  std::string from = Native(existing), to = Native(target);
  struct stat st;
  DWORD error = stat(from.c_str(), &st) != 0 || S_ISDIR(st.st_mode) ? DWORD(ERROR_FILE_NOT_FOUND)
                : LockError(from) ? LockError(from)
                : LockError(to)   ? LockError(to)
                                  : 0;
  if (!error && stat(to.c_str(), &st) == 0)
    error = fail_if_exists || S_ISDIR(st.st_mode) || ReadOnly(st) ? DWORD(ERROR_ACCESS_DENIED) : 0;
  if (!error && !fs::is_directory(fs::path(to).parent_path())) error = ERROR_PATH_NOT_FOUND;
  std::error_code ec;
  if (!error && !fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec))
    error = ERROR_ACCESS_DENIED;
  if (error) return FailFalse(LONG(error));
  return TRUE;
}

BOOL DeleteFileA(LPCSTR name) {
  std::string native = Native(name);
  struct stat st;
  DWORD error = stat(native.c_str(), &st) != 0          ? DWORD(ERROR_FILE_NOT_FOUND)
                : LockError(native)                     ? LockError(native)
                : S_ISDIR(st.st_mode) || ReadOnly(st)   ? DWORD(ERROR_ACCESS_DENIED)
                : std::remove(native.c_str()) != 0      ? DWORD(ERROR_ACCESS_DENIED)
                                                        : 0;
  if (error) return FailFalse(LONG(error));
  return TRUE;
}

// Windows 8 (6.2, build 9200) for the NT family, Windows 98 (4.10) otherwise.
DWORD GetVersion() { return g_nt ? 0x23F00206u : 0xC0000A04u; }

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return FailFalse(ERROR_INVALID_PARAMETER);
  info->dwMajorVersion = g_nt ? 6 : 4;
  info->dwMinorVersion = g_nt ? 2 : 10;
  info->dwBuildNumber = g_nt ? 9200 : 2222;
  info->dwPlatformId = g_nt ? VER_PLATFORM_WIN32_NT : VER_PLATFORM_WIN32_WINDOWS;
  info->szCSDVersion[0] = 0;
  return TRUE;
}

// ---- Windows and keyboard layouts -----------------------------------------

int GetSystemMetrics(int index) { return index == SM_DBCSENABLED ? int(g_dbcs) : 0; }

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  S().boxes.push_back({caption ? caption : "", text ? text : "", type});
  if (!S().answers.empty()) {
    int answer = S().answers.front();
    S().answers.erase(S().answers.begin());
    return answer;
  }
  return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
}

int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, 1025, format, args);  // wsprintf writes at most 1024 chars
  va_end(args);
  return std::min(n, 1024);
}

BOOL UnloadKeyboardLayout(HKL layout) {
  if (S().unload_fails) return FALSE;
  S().unloaded.push_back(DWORD(ULONG_PTR(layout)));
  return TRUE;
}

// One layout per module, kept for the whole run; the first registration
// writes the module's layout key the way the system does.
HKL ImmInstallIMEA(LPCSTR ime_file, LPCSTR layout_text) {
  if (S().ime_fails) return nullptr;
  auto [it, added] = S().layouts.emplace(ime_file, 0xE0200804u + 0x10000u * DWORD(S().layouts.size()));
  if (added) {
    char id[16];
    std::snprintf(id, sizeof id, "%08X", it->second);
    std::string key = std::string("System\\CurrentControlSet\\Control\\Keyboard Layouts\\") + id;
    sim::RegPutText(HKEY_LOCAL_MACHINE, key, "Ime File", fs::path(Native(ime_file)).filename().string());
    sim::RegPutText(HKEY_LOCAL_MACHINE, key, "Layout Text", layout_text);
  }
  return HKL(ULONG_PTR(it->second));
}
