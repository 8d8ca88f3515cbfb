// boxclicker: runs a program and answers its message boxes, for the Wine test.
//   boxclicker.exe CAPTION ANSWERS PROGRAM [ARGUMENTS...]
// ANSWERS is a comma-separated list of ok, yes and no ("-" for none). For
// each answer in turn it waits for a dialog box of the program titled
// CAPTION, prints its buttons and text as UTF-8 (CR and LF written as \r
// and \n) and presses that button. Then it waits for the program to end and
// prints "exit: N". A box that does not come, a missing button or a box
// beyond the answers is reported and the run ends with status 1; the
// program runs in the same desktop, so its boxes are found without races.
#include <windows.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD kWaitMs = 30000;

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

std::wstring ClassName(HWND w) {
  wchar_t buffer[64] = L"";
  GetClassNameW(w, buffer, 64);
  return buffer;
}

struct Search {
  DWORD pid;
  const wchar_t* caption;
  HWND found;
};

BOOL CALLBACK MatchBox(HWND w, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == s->pid && IsWindowVisible(w) && ClassName(w) == L"#32770" &&
      WindowText(w) == s->caption) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

// Waits on the process itself, so its end is noticed at once.
HWND WaitForBox(const PROCESS_INFORMATION& child, const wchar_t* caption) {
  for (DWORD waited = 0; waited < kWaitMs; waited += 50) {
    Search s{child.dwProcessId, caption, nullptr};
    EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&s));
    if (s.found) return s.found;
    if (WaitForSingleObject(child.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
  }
  return nullptr;
}

// The message text is the box's one static control that holds text.
BOOL CALLBACK FindText(HWND child, LPARAM found) {
  std::wstring text = WindowText(child);
  if (_wcsicmp(ClassName(child).c_str(), L"Static") == 0 && !text.empty()) {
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

struct Button {
  int id;
  const wchar_t* word;
  const char* name;
};
const Button kButtons[] = {
    {IDOK, L"ok", "OK"}, {IDCANCEL, L"cancel", "CANCEL"}, {IDYES, L"yes", "YES"}, {IDNO, L"no", "NO"}};

// Prints the box, presses `wanted` (or, when it is missing, the first button
// there is) and waits for the box to close. False when `wanted` is missing.
bool Answer(HWND box, int wanted) {
  std::string listed;
  int press = 0;
  for (const Button& b : kButtons)
    if (GetDlgItem(box, b.id)) {
      listed += std::string(listed.empty() ? "" : " ") + b.name;
      if (!press || b.id == wanted) press = b.id;
    }
  std::wstring text;
  EnumChildWindows(box, FindText, reinterpret_cast<LPARAM>(&text));
  Out("buttons: " + listed + "\ntext: " + Escaped(text) + "\n");
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, press)));
  for (DWORD waited = 0; IsWindow(box) && waited < kWaitMs; waited += 50) Sleep(50);
  return press == wanted;
}

std::vector<int> ParseAnswers(const std::wstring& list) {
  std::vector<int> answers;
  std::size_t start = 0;
  while (list != L"-" && start <= list.size()) {
    std::size_t end = list.find(L',', start);
    std::wstring word = list.substr(start, end == std::wstring::npos ? end : end - start);
    int id = 0;
    for (const Button& b : kButtons)
      if (word == b.word) id = b.id;
    answers.push_back(id);
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return answers;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    Out("usage: boxclicker.exe CAPTION ok,yes,no|- PROGRAM [ARGUMENTS...]\n");
    return 1;
  }
  const wchar_t* caption = argv[1];
  std::vector<int> answers = ParseAnswers(argv[2]);
  std::wstring command;
  for (int i = 3; i < argc; ++i) command += std::wstring(i > 3 ? L" " : L"") + L"\"" + argv[i] + L"\"";

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &child)) {
    Out("cannot start the program\n");
    return 1;
  }
  bool ok = true;
  for (int wanted : answers) {
    HWND box = WaitForBox(child, caption);
    if (!box) {
      Out("no box\n");
      ok = false;
      break;
    }
    ok = Answer(box, wanted) && ok;
  }
  if (WaitForSingleObject(child.hProcess, kWaitMs) == WAIT_TIMEOUT) {
    ok = false;
    if (HWND box = WaitForBox(child, caption)) {
      Out("unexpected box\n");
      Answer(box, IDOK);
    }
    if (WaitForSingleObject(child.hProcess, kWaitMs) == WAIT_TIMEOUT) {
      Out("program hangs\n");
      TerminateProcess(child.hProcess, 99);
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  Out("exit: " + std::to_string(code) + "\n");
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return ok ? 0 : 1;
}
