// boxclicker: answers one message box of another program, for the Wine test.
//   boxclicker.exe CAPTION ok|yes|no [SECONDS]
// Waits up to SECONDS (default 30) for a dialog box titled CAPTION, prints
// its buttons and text as UTF-8 (CR and LF written as \r and \n), presses
// the named button and exits 0; exits 1 when no box appears and 2 when the
// box lacks that button (it is then closed with the button it has).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

void Out(const std::string& s) {
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), s.data(), DWORD(s.size()), &written, nullptr);
}

std::string Utf8(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring WindowText(HWND w) {
  wchar_t buffer[2048] = L"";
  GetWindowTextW(w, buffer, 2048);
  return buffer;
}

// The message text is the box's one static control that holds text.
BOOL CALLBACK FindText(HWND child, LPARAM found) {
  wchar_t cls[32] = L"";
  GetClassNameW(child, cls, 32);
  std::wstring text = WindowText(child);
  if (_wcsicmp(cls, L"Static") == 0 && !text.empty()) {
    *reinterpret_cast<std::wstring*>(found) = text;
    return FALSE;
  }
  return TRUE;
}

std::string Escaped(const std::wstring& text) {
  std::string out;
  for (char c : Utf8(text)) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    Out("usage: boxclicker.exe CAPTION ok|yes|no [SECONDS]\n");
    return 1;
  }
  std::wstring answer = argv[2];
  int wanted = answer == L"yes" ? IDYES : answer == L"no" ? IDNO : IDOK;
  DWORD seconds = argc > 3 ? DWORD(_wtoi(argv[3])) : 30;

  HWND box = nullptr;
  for (DWORD waited = 0; !box && waited < seconds * 1000; waited += 50) {
    box = FindWindowW(L"#32770", argv[1]);
    if (!box) Sleep(50);  // the other program is still starting
  }
  if (!box) {
    Out("no box\n");
    return 1;
  }

  struct Button {
    int id;
    const char* name;
  };
  const Button buttons[] = {{IDOK, "OK"}, {IDCANCEL, "CANCEL"}, {IDYES, "YES"}, {IDNO, "NO"}};
  std::string listed;
  int present = 0;
  for (const Button& b : buttons)
    if (GetDlgItem(box, b.id)) {
      listed += std::string(listed.empty() ? "" : " ") + b.name;
      if (!present || b.id == wanted) present = b.id;
    }
  std::wstring text;
  EnumChildWindows(box, FindText, reinterpret_cast<LPARAM>(&text));
  Out("buttons: " + listed + "\n");
  Out("text: " + Escaped(text) + "\n");

  int press = GetDlgItem(box, wanted) ? wanted : present;
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, press)));
  return press == wanted ? 0 : 2;
}
