// kbinstall: installs or removes the Windows input method of the Zelvan
// code. The settings come from "setup.log" in the current directory; the
// outcome is shown in one message box. All texts are ANSI (GBK) bytes.
#pragma once

#include <string>

#include "win32.h"

// Set by the main block in this order, read by Install and Uninstall.
extern std::string SetupPath;
extern std::string ImeFile;    // module file, as named in the settings
extern std::string MbFile;     // code-table file, as named in the settings
extern std::string ImeName;    // display name of the input method
extern char SystemDir[MAX_PATH];
extern std::string ImeTarget;  // the module's copy in the system directory
extern std::string MbTarget;   // the code table's copy in the system directory
extern std::string ResultText;

std::string Install(bool byCommand);
std::string Uninstall();

// The main block: one operation chosen by the arguments after the program
// name, its result shown in a message box. Always returns 0.
int kbinstall_main(int argc, char** argv);

// Utilities.
std::string CurrentDirectory();  // "" when it cannot be had
std::string ReadSetupValue(const std::string& section, const std::string& key,
                           const std::string& default_text, const std::string& file);
bool IsExistingFile(const std::string& name);
std::string BareFileName(const std::string& name);  // the last path component
std::string DecimalText(unsigned long n);
std::string HexText(DWORD n);
std::string UpperAscii(std::string text);
