#include "kbinstall.h"

#include <cstring>
#include <vector>

#include "myregistry.h"

std::string SetupPath;
std::string ImeFile;
std::string MbFile;
std::string ImeName;
char SystemDir[MAX_PATH];
std::string ImeTarget;
std::string MbTarget;
std::string ResultText;

namespace {

const char* const kCaption = " Setup My IME ";
const char* const kLayoutsPath = "\\System\\CurrentControlSet\\Control\\Keyboard Layouts\\";
const char* const kPreloadPath = "\\Keyboard Layout\\Preload\\";
constexpr int kMaxPreload = 100;

const char* const kNoSystemDir = "无法取得 Windows 系统目录，不能安装或卸载。";
const char* const kNoRights = "安装失败：权限不够......";
const char* const kAlreadyInstalled = "系统中已安装有该输入法。";
const char* const kLocked =
    "安装失败：输入法文件已被锁定。请  \r\n关闭所有使用输入法文件的程序后再试。  \r\n"
    "如仍弹出本提示，请注销或重启计算机。";
const char* const kCancelled = "安装已取消！";
const char* const kCopyError = " Copy to %SystemDir% Error ";
const char* const kCopyFailure = "Error During Copy Files ";
const char* const kActivationFailed =
    "安装失败：激活输入法出错。请注销或重启计算机后再试。\r\n"
    "如果仍不能安装，试试删除多余的 Keyboard layouts ";
const char* const kInstalled = "安装成功。恭喜！";
const char* const kNotInstalled = "该输入法未安装或文件安装不全，不能正常卸载。";
const char* const kNoLayout = "未找到该输入法HKL，不能正常卸载。";
const char* const kNoPreload = "打开注册表（OpenKey）出错，不能卸载。";
const char* const kUnloadFailed = "卸载失败：注销输入法出错（右下角图标）";
const char* const kFilesLocked = "IME文件或MB文件可能被其它程序锁定，不能删除.";
const char* const kUninstalled = "卸载成功。";
const char* const kNotPlainName =
    "setup.log 中的 ImeFile 和 MbFile 只能是文件名，不能带路径或通配符。\r\n未作任何改动。";

// Only a user who may change the machine-wide layout list gets a key here.
bool MayChangeLayouts() {
  TRegistry reg;
  reg.SelectRoot(HKEY_LOCAL_MACHINE);
  return reg.OpenKey(kLayoutsPath);
}

// A module in use is held open without sharing by the programs using it.
enum class Lock { kFree, kLocked, kUnknown };

Lock ModuleLock() {
  HANDLE h = CreateFileA(ImeTarget.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return Lock::kFree;
  }
  DWORD error = GetLastError();
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? Lock::kLocked
                                                                          : Lock::kUnknown;
}

// Windows names a file by a path and expands wildcards in what it finds:
// a name from the settings must be one plain file name, kept as it is
// (trailing dots and blanks are dropped by the system, device names are no
// files).
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = name[i];
    if (c >= 0x81 && c <= 0xFE && i + 1 < name.size())
      ++i;  // a GBK trail byte may look like "\"
    else if (c < 0x20 || std::strchr("\\/:*?\"<>|", c))
      return false;
  }
  std::string stem = UpperAscii(name.substr(0, name.find('.')));
  for (const char* device : {"CON", "PRN", "AUX", "NUL"})
    if (stem == device) return false;
  return !(stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '1' && stem[3] <= '9');
}

// File names compare as Windows compares them: ASCII letters in either
// case, a GBK character as it is.
bool SameFileName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char c = a[i];
    if (c >= 0x81 && c <= 0xFE && i + 1 < a.size()) {
      if (a.compare(i, 2, b, i, 2) != 0) return false;
      ++i;
    } else if (UpperAscii(a.substr(i, 1)) != UpperAscii(b.substr(i, 1))) {
      return false;
    }
  }
  return true;
}

// Installing leaves the module's layout registered under the input
// method's name, its key naming the module file. Only then is the file of
// that name in the system directory ours to remove: any other file there
// that merely bears the name (named in a setup.log of someone else's) stays.
// Asked of the input-method manager instead, the system would register the
// file it is given.
bool RegisteredAsOurs() {
  TRegistry layouts;
  layouts.SelectRoot(HKEY_LOCAL_MACHINE);
  if (!layouts.OpenKey(kLayoutsPath)) return false;
  for (const std::string& id : layouts.KeyNames()) {
    TRegistry layout;
    layout.SelectRoot(HKEY_LOCAL_MACHINE);
    if (layout.OpenKey(kLayoutsPath + id) && layout.ReadText("Layout Text") == ImeName &&
        SameFileName(BareFileName(layout.ReadText("Ime File")), ImeFile))
      return true;
  }
  return false;
}

std::string PreloadEntry(int n) { return kPreloadPath + DecimalText(n); }

// Value form: values "1", "2", ... in the Preload key. The later entries
// move down one place over the removed one.
bool RemoveFromPreloadValues(TRegistry& reg, const std::string& layout_id) {
  for (int i = 1; i <= kMaxPreload; ++i) {
    if (!reg.HasValue(DecimalText(i))) return false;
    if (UpperAscii(reg.ReadText(DecimalText(i))) != layout_id) continue;
    reg.RemoveValue(DecimalText(i));
    for (int j = i + 1; j <= kMaxPreload && reg.HasValue(DecimalText(j)); ++j)
      reg.MoveValue(DecimalText(j), DecimalText(j - 1));
    return true;
  }
  return false;
}

// Subkey form: subkeys "1", "2", ... holding the id as default value. The
// texts of the later entries move down one place and the last subkey goes.
// A subkey that will not open ends the edit where it stands.
bool RemoveFromPreloadKeys(TRegistry& reg, const std::string& layout_id) {
  int n = 0;
  while (n < kMaxPreload && reg.OpenKey(PreloadEntry(n + 1))) ++n;
  for (int i = 1; i <= n; ++i) {
    if (!reg.OpenKey(PreloadEntry(i))) return false;
    if (UpperAscii(reg.ReadText("")) != layout_id) continue;
    if (i < n) {
      if (!reg.OpenKey(PreloadEntry(n))) return true;
      std::string carried = reg.ReadText("");
      reg.RemoveKey(PreloadEntry(n));
      for (int k = n; k > i; --k) {
        if (!reg.OpenKey(PreloadEntry(k - 1))) return true;
        std::string old = reg.ReadText("");
        reg.WriteText("", carried);
        carried = old;
      }
    } else {
      reg.RemoveKey(PreloadEntry(n));
    }
    return true;
  }
  return false;
}

}  // namespace

std::string Install(bool byCommand) {
  if (!MayChangeLayouts()) return kNoRights;
  if (IsExistingFile(ImeTarget)) {
    if (!byCommand) return kAlreadyInstalled;
    switch (ModuleLock()) {
      case Lock::kLocked:
        return kLocked;
      case Lock::kFree:
        if (MessageBoxA(nullptr, kAlreadyInstalled, kCaption, MB_YESNO) == IDNO) return kCancelled;
        break;
      case Lock::kUnknown:
        break;
    }
  }
  try {
    if (!CopyFileA(ImeFile.c_str(), ImeTarget.c_str(), FALSE)) return ImeFile + kCopyError;
    if (!CopyFileA(MbFile.c_str(), MbTarget.c_str(), FALSE)) return MbFile + kCopyError;
  } catch (...) {
    return kCopyFailure;
  }
  return ImmInstallIMEA(ImeTarget.c_str(), ImeName.c_str()) ? kInstalled : kActivationFailed;
}

std::string Uninstall() {
  if (!IsExistingFile(ImeTarget) || !IsExistingFile(MbTarget)) return kNotInstalled;
  if (!MayChangeLayouts()) return kNoRights;
  if (!RegisteredAsOurs()) return kNoLayout;
  // For a module already registered the system hands back its layout.
  HKL layout = ImmInstallIMEA(ImeTarget.c_str(), ImeName.c_str());
  if (!layout) return kNoLayout;
  const std::string layout_id = UpperAscii(HexText(DWORD(ULONG_PTR(layout))));

  bool found;
  {
    TRegistry reg;
    reg.SelectRoot(HKEY_CURRENT_USER);
    if (!reg.OpenKey(kPreloadPath)) return kNoPreload;
    bool nt_family = (GetVersion() & 0x80000000u) == 0;
    found = nt_family ? RemoveFromPreloadValues(reg, layout_id)
                      : RemoveFromPreloadKeys(reg, layout_id);
  }
  if (found && !UnloadKeyboardLayout(layout)) return kUnloadFailed;
  {
    TRegistry reg;
    reg.SelectRoot(HKEY_LOCAL_MACHINE);
    std::string path = kLayoutsPath + layout_id;
    if (!reg.OpenKey(path)) return kUnloadFailed;
    reg.RemoveKey(path);
  }
  try {
    if (!DeleteFileA(ImeTarget.c_str()) || !DeleteFileA(MbTarget.c_str())) return kFilesLocked;
  } catch (...) {
    return kFilesLocked;
  }
  return kUninstalled;
}

int kbinstall_main(int argc, char** argv) {
  // A current directory that cannot be had names no settings file.
  std::string current = CurrentDirectory();
  if (current.empty()) return 0;
  SetupPath = current + "\\setup.log";
  if (!IsExistingFile(SetupPath)) return 0;
  ImeFile = ReadSetupValue("ImePram", "ImeFile", "0", SetupPath);
  MbFile = ReadSetupValue("ImePram", "MbFile", "0", SetupPath);
  if (!IsPlainFileName(ImeFile) || !IsPlainFileName(MbFile)) {
    MessageBoxA(nullptr, kNotPlainName, kCaption, MB_ICONINFORMATION);
    return 0;
  }
  if (!IsExistingFile(ImeFile) || !IsExistingFile(MbFile)) return 0;
  ImeName = ReadSetupValue("ImePram", "ImeName", "0", SetupPath);
  if (ImeName == "0" || ImeName.empty()) return 0;

  UINT length = GetSystemDirectoryA(SystemDir, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    MessageBoxA(nullptr, kNoSystemDir, kCaption, MB_ICONINFORMATION);
    return 0;
  }
  ImeTarget = std::string(SystemDir) + "\\" + ImeFile;
  MbTarget = std::string(SystemDir) + "\\" + MbFile;

  if (argc > 2) return 0;
  std::string command = argc == 2 ? argv[1] : "";
  if (command == "/inst")
    ResultText = Install(true);
  else if (command == "/uninst")
    ResultText = Uninstall();
  else
    ResultText = IsExistingFile(ImeTarget) ? Uninstall() : Install(false);
  MessageBoxA(nullptr, ResultText.c_str(), kCaption, MB_ICONINFORMATION);
  return 0;
}

// ---- Utilities ------------------------------------------------------------

std::string CurrentDirectory() {
  char buffer[MAX_PATH + 1];
  DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
  return length == 0 || length >= sizeof buffer ? "" : std::string(buffer, length);
}

std::string ReadSetupValue(const std::string& section, const std::string& key,
                           const std::string& default_text, const std::string& file) {
  std::vector<char> buffer(2048);
  DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), default_text.c_str(),
                                          buffer.data(), DWORD(buffer.size()), file.c_str());
  return std::string(buffer.data(), std::min<std::size_t>(length, buffer.size() - 1));
}

bool IsExistingFile(const std::string& name) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(name.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  FILETIME local;
  WORD dos_date, dos_time;
  FileTimeToLocalFileTime(&found.ftLastWriteTime, &local);
  return FileTimeToDosDateTime(&local, &dos_date, &dos_time) != 0;
}

std::string BareFileName(const std::string& name) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = name[i];
    if (c >= 0x81 && c <= 0xFE && i + 1 < name.size())
      ++i;  // a GBK trail byte may look like "\"
    else if (c == '\\' || c == '/' || c == ':')
      start = i + 1;
  }
  return name.substr(start);
}

std::string DecimalText(unsigned long n) {
  char buffer[32];
  wsprintfA(buffer, "%lu", n);
  return buffer;
}

std::string HexText(DWORD n) {
  char buffer[32];
  wsprintfA(buffer, "%8X", static_cast<unsigned int>(n));
  return buffer;
}

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}
