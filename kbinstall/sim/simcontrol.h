// Setting up and inspecting the simulated platform behind win32sim.h.
// Directories are real ones on disk; everything else lives in memory.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "win32sim.h"

namespace sim {

struct Box {
  std::string caption;
  std::string text;
  UINT type;
};

struct Value {
  DWORD type;
  std::string data;  // raw bytes as stored
};

// Forgets all state: an empty registry holding only the keyboard-layout and
// preload keys every Windows has, an NT-family DBCS system, no locks, no
// boxes, no installed modules. Both directories must exist.
void Reset(const std::string& current_dir, const std::string& system_dir);

void SetCurrentDirectory(const std::string& dir);
void SetSystemDirectory(const std::string& dir);
void SetSystemDirectoryFails(bool fails);
void SetNtFamily(bool nt);                 // false: the other family
void DenyMachineWrite(bool deny);          // HKLM opens only for reading
void SetImeFails(bool fails);              // ImmInstallIMEA returns 0
void SetUnloadFails(bool fails);           // UnloadKeyboardLayout returns 0

// A file held open without sharing by another program: opening, copying
// over and deleting it fail with `error`.
void LockFile(const std::string& path, DWORD error = ERROR_SHARING_VIOLATION);

// Message boxes: answers are used in order; without one a box answers IDOK,
// or IDNO when it asks a Yes/No question.
void QueueAnswer(int answer);
const std::vector<Box>& Boxes();

const std::vector<DWORD>& Unloaded();      // layouts unloaded, in order
int OpenHandles();                         // registry, file and search handles

// Registry contents; paths are below the root, parts split by "\".
void RegMakeKey(HKEY root, const std::string& path);
void RegPut(HKEY root, const std::string& path, const std::string& name, DWORD type,
            const std::string& data);
void RegPutText(HKEY root, const std::string& path, const std::string& name,
                const std::string& text);  // REG_SZ with its NUL
bool RegKeyExists(HKEY root, const std::string& path);
std::optional<Value> RegGet(HKEY root, const std::string& path, const std::string& name);
std::vector<std::string> RegValueNames(HKEY root, const std::string& path);
std::vector<std::string> RegSubkeys(HKEY root, const std::string& path);

}  // namespace sim
