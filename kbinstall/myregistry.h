// MyRegistry: the small registry class the installer works through.
#pragma once

#include <string>
#include <vector>

#include "win32.h"

// One open key below a predefined root. Every key is opened with full
// access; the roots themselves are never closed. No operation throws: a
// failure shows in the result, or not at all where the installer does not
// look.
class TRegistry {
 public:
  TRegistry() = default;
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  void SelectRoot(HKEY root);
  // Opens an existing key ("\" first: from the root, else from the open
  // key). On failure the previously open key stays open. This installer
  // never creates keys.
  bool OpenKey(const std::string& path);
  bool HasValue(const std::string& name);
  std::string ReadText(const std::string& name);  // "" names the default value
  void WriteText(const std::string& name, const std::string& text);
  bool RemoveValue(const std::string& name);
  void MoveValue(const std::string& old_name, const std::string& new_name);
  bool RemoveKey(const std::string& path);  // with its whole subtree
  std::vector<std::string> KeyNames();       // the subkeys of the open key

 private:
  void CloseKey();
  HKEY BaseKey(const std::string& path, std::string& relative) const;

  HKEY current_key = nullptr;
  HKEY root_key = HKEY_CURRENT_USER;
  std::string current_path;  // kept for reading the object in a debugger
  REGSAM access = KEY_ALL_ACCESS;
};
