// Scenarios of the input-method installer on the simulated Windows platform:
// the system and current directories are real directories under the test
// temp dir, the registry, locks, rights and message boxes are simulated.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kbinstall.h"
#include "myregistry.h"
#include "sim/simcontrol.h"
#include "zlv_testing.h"

namespace fs = std::filesystem;
using Entries = std::map<std::string, std::string>;

namespace {

const char* const kLayouts = "System\\CurrentControlSet\\Control\\Keyboard Layouts";
const char* const kPreload = "Keyboard Layout\\Preload";
const char* const kLayoutId = "E0200804";  // the simulation's first layout
const std::string kLayoutKey = std::string(kLayouts) + "\\" + kLayoutId;

const char* const kInstalled = "安装成功。恭喜！";
const char* const kUninstalled = "卸载成功。";
const char* const kAlready = "系统中已安装有该输入法。";
const char* const kNoRights = "安装失败：权限不够......";
const char* const kLocked =
    "安装失败：输入法文件已被锁定。请  \r\n关闭所有使用输入法文件的程序后再试。  \r\n"
    "如仍弹出本提示，请注销或重启计算机。";
const char* const kNotInstalled = "该输入法未安装或文件安装不全，不能正常卸载。";
const char* const kUnloadFailed = "卸载失败：注销输入法出错（右下角图标）";
const char* const kFilesLocked = "IME文件或MB文件可能被其它程序锁定，不能删除.";

// Replaces an existing file and creates missing parent directories. The stream is a temporary, so
// it is flushed and closed at the end of the statement, before the program under test opens the
// file.
void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

using zlv_testing::read_file;

// The simulated registry hands back raw stored bytes, terminator included, so an expected string
// needs the same trailing NUL. Adding the character '\0' makes the string one byte longer; adding
// a "\0" literal would add nothing.
std::string Text(const std::string& s) { return s + '\0'; }  // REG_SZ bytes

class KbinstallScenario : public ::testing::Test {
 public:
  // Googletest's hook, not to be mixed up with Setup below, which differs by one letter's case and
  // writes the settings file. The baseline is a proper package in cur and an empty sys; each
  // scenario then spoils just the part it is about.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterized tests have slashes in both names, as in "Kbinstall/SilentStop" and
    // "NoMessageAndNothingChanged/NoSetupLog". They become underscores so that a scenario gets one
    // directory of its own instead of a nested tree.
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    root = fs::path(ZLV_TEST_TMP) / "kbinstall" / name;
    // Clears what an earlier run left, since several scenarios expect sys to start empty.
    fs::remove_all(root);
    cur = root / "cur";
    sys = root / "sys";
    fs::create_directories(cur);
    fs::create_directories(sys);
    // The scenarios count boxes and layouts from zero, so the simulation is reset before the first
    // run, once both directories exist.
    sim::Reset(cur.string(), sys.string());
    Setup("zlv.ime", "zlv.mb", "Zelvan 输入法");
    Write(cur / "zlv.ime", "module v1");
    Write(cur / "zlv.mb", "table v1");
  }

  // Runs after the test body has ended, so local TRegistry objects are already destroyed and must
  // have closed their keys by then.
  void TearDown() override {
    EXPECT_EQ(sim::OpenHandles(), 0) << "registry, file or search handles left open";
  }

  // Rewrites the whole settings file with the three keys. Values go in as given, without quoting,
  // so a scenario can pass a malformed name or an empty one.
  void Setup(const std::string& ime, const std::string& mb, const std::string& name) {
    Write(cur / "setup.log", "[ImePram]\r\nImeFile=" + ime + "\r\nMbFile=" + mb +
                                 "\r\nImeName=" + name + "\r\n");
  }

  // Runs the program in-process. The exit code is expected to be 0 for failed operations too, so a
  // scenario reads the outcome from the message boxes, the files and the registry.
  void Run(std::vector<std::string> args) {
    // Must come before the pointers are taken: inserting shifts or reallocates the strings, which
    // would leave argv pointing at moved text. The arguments are taken by value because the
    // program gets writable char pointers into them.
    args.insert(args.begin(), "kbinstall.exe");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    EXPECT_EQ(kbinstall_main(int(argv.size()), argv.data()), 0);
  }

  // Installs through the program itself and forgets that run's box.
  void Installed() {
    Run({"/inst"});
    ASSERT_EQ(LastText(), kInstalled);
    // From here on NewBoxes starts after the box of this installation. A failed assertion above
    // leaves just this helper, so the calling test would go on with the old mark.
    boxes_before = sim::Boxes().size();
  }

  // Copies the boxes from the mark to the end. Without a call of Installed the mark is 0 and the
  // result holds the boxes since the reset; after it, index 0 is the first box of the next run.
  std::vector<sim::Box> NewBoxes() const {
    return {sim::Boxes().begin() + long(boxes_before), sim::Boxes().end()};
  }
  // Looks at the whole list, not at the part after the mark: after Installed, a run that shows
  // nothing would still give the success text here. Where that matters, the scenarios check the
  // number of boxes as well.
  std::string LastText() const { return sim::Boxes().empty() ? "" : sim::Boxes().back().text; }

  // Gives the raw bytes, so expected entries must be built with Text.
  Entries PreloadValueEntries() const {
    Entries out;
    for (const std::string& name : sim::RegValueNames(HKEY_CURRENT_USER, kPreload))
      out[name] = sim::RegGet(HKEY_CURRENT_USER, kPreload, name)->data;
    return out;
  }
  Entries PreloadKeyEntries() const {
    Entries out;
    for (const std::string& name : sim::RegSubkeys(HKEY_CURRENT_USER, kPreload)) {
      // The empty value name stands for the key's default value, where the subkey form keeps the
      // layout id. A key without one is reported as "(none)", so it cannot pass for an expected
      // entry.
      auto v = sim::RegGet(HKEY_CURRENT_USER, std::string(kPreload) + "\\" + name, "");
      out[name] = v ? v->data : "(none)";
    }
    return out;
  }

  fs::path root, cur, sys;
  std::size_t boxes_before = 0;
};

// ---- Silent stops -----------------------------------------------------------

struct StopCase {
  // Becomes the last part of the test's name, so it must be unique within its table and made of
  // letters, digits or underscores.
  const char* label;
  // A plain function pointer, so the lambdas in the table cannot capture. What they need comes in
  // as parameters: the fixture for calling Setup, and cur for touching files directly.
  void (*prepare)(KbinstallScenario&, const fs::path& cur);
  std::vector<std::string> args;
};
// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.label; }

// KbinstallScenario is already a test fixture and also serves the plain TEST_F cases, so the
// parameter is mixed in through WithParamInterface instead of TestWithParam, which would bring in
// a second Test base.
class SilentStop : public KbinstallScenario, public ::testing::WithParamInterface<StopCase> {};

// A package that cannot be used ends the run without a box, before a file is copied or a layout
// registered.
TEST_P(SilentStop, NoMessageAndNothingChanged) {
  GetParam().prepare(*this, cur);
  Run(GetParam().args);
  EXPECT_TRUE(sim::Boxes().empty());
  EXPECT_TRUE(fs::is_empty(sys));
  EXPECT_TRUE(sim::RegSubkeys(HKEY_LOCAL_MACHINE, kLayouts).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kbinstall, SilentStop,
    ::testing::Values(
        StopCase{"NoSetupLog", [](KbinstallScenario&, const fs::path& c) { fs::remove(c / "setup.log"); },
                 {}},
        StopCase{"SetupLogIsADirectory",
                 [](KbinstallScenario&, const fs::path& c) {
                   // The file has to go first, because a directory cannot be created under a name
                   // that a file already holds.
                   fs::remove(c / "setup.log");
                   fs::create_directory(c / "setup.log");
                 },
                 {}},
        StopCase{"ModuleFileMissing", [](KbinstallScenario&, const fs::path& c) { fs::remove(c / "zlv.ime"); },
                 {"/inst"}},
        StopCase{"CodeTableFileMissing",
                 [](KbinstallScenario&, const fs::path& c) { fs::remove(c / "zlv.mb"); }, {"/inst"}},
        StopCase{"KeysMissing",
                 [](KbinstallScenario&, const fs::path& c) { Write(c / "setup.log", "[ImePram]\r\n"); },
                 {"/inst"}},
        StopCase{"NameIsZero", [](KbinstallScenario& t, const fs::path&) { t.Setup("zlv.ime", "zlv.mb", "0"); },
                 {"/inst"}},
        StopCase{"NameIsEmpty", [](KbinstallScenario& t, const fs::path&) { t.Setup("zlv.ime", "zlv.mb", ""); },
                 {"/inst"}},
        StopCase{"NameKeyMissing",
                 [](KbinstallScenario&, const fs::path& c) {
                   // Module and table are named and present, so the missing ImeName alone has to
                   // stop the run.
                   Write(c / "setup.log", "[ImePram]\r\nImeFile=zlv.ime\r\nMbFile=zlv.mb\r\n");
                 },
                 {"/inst"}},
        StopCase{"TwoArguments", [](KbinstallScenario&, const fs::path&) {}, {"/inst", "now"}},
        StopCase{"CurrentDirectoryTooLong",
                 [](KbinstallScenario&, const fs::path& c) {
                   // A deep directory holding a proper setup: still no settings file.
                   fs::path deep = c;
                   while (deep.string().size() <= MAX_PATH) deep /= std::string(40, 'd');
                   // Each step of the loop adds a separator and 40 letters. From a cur of 100
                   // characters the lengths are 141, 182, 223 and 264, and the loop stops at the
                   // first one above MAX_PATH (260). Short components keep each single name within
                   // the file system's own limit.
                   fs::create_directories(deep);
                   // The full package is copied along, so the length of the path is the one thing
                   // left that can stop the run.
                   fs::copy(c / "setup.log", deep / "setup.log");
                   fs::copy(c / "zlv.ime", deep / "zlv.ime");
                   fs::copy(c / "zlv.mb", deep / "zlv.mb");
                   sim::SetCurrentDirectory(deep.string());
                 },
                 {"/inst"}}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Choice of the operation --------------------------------------------------

struct ChoiceCase {
  const char* label;
  // Whether an installation by "/inst" comes before the run under test.
  bool installed;
  std::vector<std::string> args;
  const char* result;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.label; }

class Choice : public KbinstallScenario, public ::testing::WithParamInterface<ChoiceCase> {};

// Exactly one new box is required, so the chosen operation must report its result without asking a
// question first.
TEST_P(Choice, RunsTheOperationOfTheCommandLine) {
  if (GetParam().installed) Installed();
  Run(GetParam().args);
  ASSERT_EQ(NewBoxes().size(), 1u);
  EXPECT_EQ(NewBoxes()[0].text, GetParam().result);
  EXPECT_EQ(NewBoxes()[0].caption, " Setup My IME ");
  EXPECT_EQ(NewBoxes()[0].type, UINT(MB_ICONINFORMATION));
}

// Arguments are compared with case. "/INST" and "-x" therefore act like no argument at all and the
// program picks by state: it installs when nothing is installed and removes when the input method
// is there. "/uninst" with nothing installed does not fall back to installing.
INSTANTIATE_TEST_SUITE_P(
    Kbinstall, Choice,
    ::testing::Values(ChoiceCase{"NoneInstalls", false, {}, kInstalled},
                      ChoiceCase{"InstInstalls", false, {"/inst"}, kInstalled},
                      ChoiceCase{"NoneRemovesInstalled", true, {}, kUninstalled},
                      ChoiceCase{"CapitalInstRemovesInstalled", true, {"/INST"}, kUninstalled},
                      ChoiceCase{"CapitalInstInstalls", false, {"/INST"}, kInstalled},
                      ChoiceCase{"OtherArgumentRemovesInstalled", true, {"-x"}, kUninstalled},
                      ChoiceCase{"UninstWithNothingInstalled", false, {"/uninst"}, kNotInstalled}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Install ----------------------------------------------------------------

TEST_F(KbinstallScenario, InstallCopiesBothFilesAndRegistersTheCopy) {
  Run({"/inst"});
  EXPECT_EQ(LastText(), kInstalled);
  EXPECT_EQ(read_file(sys / "zlv.ime"), "module v1");
  EXPECT_EQ(read_file(sys / "zlv.mb"), "table v1");
  EXPECT_EQ(sim::RegGet(HKEY_LOCAL_MACHINE, kLayoutKey, "Layout Text")->data,
            Text("Zelvan 输入法"));
  EXPECT_EQ(sim::RegGet(HKEY_LOCAL_MACHINE, kLayoutKey, "Ime File")->data, Text("zlv.ime"));
}

TEST_F(KbinstallScenario, WithoutRightsNothingIsCopied) {
  // An empty sys afterwards shows that the rights are checked before the first copy.
  sim::DenyMachineWrite(true);
  Run({"/inst"});
  EXPECT_EQ(LastText(), kNoRights);
  EXPECT_TRUE(fs::is_empty(sys));
}

// The parameter is the Win32 error that opening the installed module gives. Both values count as a
// lock.
class LockedModule : public KbinstallScenario, public ::testing::WithParamInterface<DWORD> {};

TEST_P(LockedModule, ReportsTheLockWithoutAsking) {
  Installed();
  // The package gets different bytes than the installed copy, so an overwrite would show in the
  // content check at the end.
  Write(cur / "zlv.ime", "module v2");
  sim::LockFile((sys / "zlv.ime").string(), GetParam());
  Run({"/inst"});
  ASSERT_EQ(NewBoxes().size(), 1u);
  EXPECT_EQ(NewBoxes()[0].text, kLocked);
  EXPECT_EQ(read_file(sys / "zlv.ime"), "module v1");
}

INSTANTIATE_TEST_SUITE_P(Kbinstall, LockedModule,
                         ::testing::Values(DWORD(ERROR_ACCESS_DENIED),
                                           DWORD(ERROR_SHARING_VIOLATION)));

TEST_F(KbinstallScenario, AnyOtherOpenErrorGoesStraightToCopying) {
  Installed();
  // This code is neither of the two lock errors, so neither the lock message nor the question
  // appears. The copy is tried at once and fails on the same file, which gives the single box.
  // "%SystemDir%" is literal text in that message.
  sim::LockFile((sys / "zlv.ime").string(), 1);  // ERROR_INVALID_FUNCTION
  Run({"/inst"});
  ASSERT_EQ(NewBoxes().size(), 1u);
  EXPECT_EQ(NewBoxes()[0].text, "zlv.ime Copy to %SystemDir% Error ");
}

TEST_F(KbinstallScenario, QuestionAnsweredNoChangesNothing) {
  Installed();
  Write(cur / "zlv.ime", "module v2");
  // The answer is queued before the run because the question is asked and answered inside it.
  sim::QueueAnswer(IDNO);
  Run({"/inst"});
  // First the question, with Yes and No buttons, then the report that the installation was
  // cancelled.
  ASSERT_EQ(NewBoxes().size(), 2u);
  EXPECT_EQ(NewBoxes()[0].text, kAlready);
  EXPECT_EQ(NewBoxes()[0].caption, " Setup My IME ");
  EXPECT_EQ(NewBoxes()[0].type, UINT(MB_YESNO));
  EXPECT_EQ(NewBoxes()[1].text, "安装已取消！");
  EXPECT_EQ(read_file(sys / "zlv.ime"), "module v1");
}

TEST_F(KbinstallScenario, QuestionAnsweredYesOverwritesBothAndRegistersAgain) {
  Installed();
  Write(cur / "zlv.ime", "module v2");
  Write(cur / "zlv.mb", "table v2");
  sim::QueueAnswer(IDYES);
  Run({"/inst"});
  ASSERT_EQ(NewBoxes().size(), 2u);
  EXPECT_EQ(NewBoxes()[1].text, kInstalled);
  EXPECT_EQ(read_file(sys / "zlv.ime"), "module v2");
  EXPECT_EQ(read_file(sys / "zlv.mb"), "table v2");
}

// Calls Install directly, as the automatic choice would when the module turns up in sys after the
// check. The run before it both sets the paths and puts the module there. With false the existing
// copy is neither asked about nor overwritten.
TEST_F(KbinstallScenario, AutomaticInstallOverAModuleThatAppearedMeanwhile) {
  Run({"/inst"});  // sets the program's paths
  Write(cur / "zlv.ime", "module v2");
  EXPECT_EQ(Install(false), kAlready);
  EXPECT_EQ(read_file(sys / "zlv.ime"), "module v1");
}

// The file name is outside text: it must reach the box as it stands.
TEST_F(KbinstallScenario, FailedCodeTableCopyKeepsTheModuleCopy) {
  // The percent signs would be taken as conversions if the name were ever used as a format string;
  // the box must show them unchanged.
  const std::string table = "t%s%n.mb";
  Setup("zlv.ime", table, "Zelvan");
  Write(cur / table, "table v1");
  Write(sys / table, "read-only table");
  // The copy over this table fails because the file is not writable. The directory keeps its
  // rights, so remove_all can still clear it before the next run.
  fs::permissions(sys / table, fs::perms::owner_read | fs::perms::group_read);
  Run({"/inst"});
  EXPECT_EQ(LastText(), table + " Copy to %SystemDir% Error ");
  // The module is copied before the table and is not taken back when the table fails. Registration
  // comes after both copies and is not reached.
  EXPECT_EQ(read_file(sys / "zlv.ime"), "module v1");
  EXPECT_EQ(read_file(sys / table), "read-only table");
  EXPECT_TRUE(sim::RegSubkeys(HKEY_LOCAL_MACHINE, kLayouts).empty());
}

TEST_F(KbinstallScenario, FailedRegistrationLeavesBothFiles) {
  // Registration is the last step, so its failure leaves both copies in sys.
  sim::SetImeFails(true);
  Run({"/inst"});
  EXPECT_EQ(LastText(),
            "安装失败：激活输入法出错。请注销或重启计算机后再试。\r\n"
            "如果仍不能安装，试试删除多余的 Keyboard layouts ");
  EXPECT_TRUE(fs::exists(sys / "zlv.ime"));
  EXPECT_TRUE(fs::exists(sys / "zlv.mb"));
}

// A name in the settings is one plain file name: a path, a wildcard, a
// name the system would change or a device is refused with a message, and
// nothing changes, a file of that name in the system directory included.
TEST_F(KbinstallScenario, NamesThatAreNoPlainFileNamesAreRefused) {
  // The files written here are targets for some of the names below, so that a refusal cannot come
  // from a missing file.
  Write(root / "elsewhere" / "evil.ime", "module elsewhere");
  Write(sys / "notepad.exe", "system file");
  Write(cur / "pkg" / "zlv.mb", "table in pkg");
  // Besides paths, drive prefixes and wildcards, the list holds names Windows would alter, such as
  // "zlv.ime." with its trailing dot, and the quoted one, whose quotes keep the trailing space
  // when the settings are read. Device names are refused with an extension too, as in "con.ime".
  const std::string names[] = {"..\\elsewhere\\evil.ime", (sys / "notepad.exe").string(), "C:\\x\\notepad.exe",
                               "pkg/zlv.mb", "C:zlv.ime", "*.ime", "zlv.im?", "zlv<", "zlv\"", "zlv.ime.",
                               "\"zlv.ime \"", "NUL", "con.ime", "COM1", "a|b", "tab\tname"};
  for (const std::string& bad : names)
    for (bool as_module : {true, false}) {
      SCOPED_TRACE(bad + (as_module ? " as ImeFile" : " as MbFile"));
      // The list of boxes grows over the whole loop, so the count is taken afresh for each name.
      // The check for three more boxes proves that each run reported, since LastText alone could
      // be showing the box of an earlier run.
      const std::size_t boxes = sim::Boxes().size();
      // The other key keeps a good name, so the refusal must come from the bad one.
      Setup(as_module ? bad : "zlv.ime", as_module ? "zlv.mb" : bad, "Zelvan");
      for (const char* arg : {"/inst", "/uninst", ""}) {
        // An empty entry in the list means a run with no argument, not a run with an empty
        // argument.
        Run(*arg ? std::vector<std::string>{arg} : std::vector<std::string>{});
        EXPECT_EQ(LastText(), "setup.log 中的 ImeFile 和 MbFile 只能是文件名，不能带路径或通配符。\r\n未作任何改动。");
      }
      EXPECT_EQ(sim::Boxes().size(), boxes + 3);
      EXPECT_EQ(read_file(sys / "notepad.exe"), "system file");
      // One entry is the notepad.exe written above, so nothing was added to or removed from sys.
      EXPECT_EQ(std::distance(fs::directory_iterator(sys), fs::directory_iterator()), 1);
      EXPECT_TRUE(sim::RegSubkeys(HKEY_LOCAL_MACHINE, kLayouts).empty());
    }
  // A GBK character whose trail byte is "\" is part of a plain name.
  Write(cur / "\x81\x5C.ime", "module");
  // On the test's file system a backslash is an ordinary character, so this is one file name there
  // as well.
  Setup("\x81\x5C.ime", "zlv.mb", "Zelvan");
  Run({"/inst"});
  EXPECT_EQ(LastText(), kInstalled);
  EXPECT_EQ(read_file(sys / "\x81\x5C.ime"), "module");
}

// Files of the system directory named in a setup.log (under Wine any file
// registers as an input method) are not taken for the installed input
// method: without a layout registered under the name for a module of that
// file name nothing is removed, and nothing new is registered either.
TEST_F(KbinstallScenario, SystemFilesNamedInTheSettingsSurvive) {
  Installed();   // an input method of ours, for other files
  const auto layouts = sim::RegSubkeys(HKEY_LOCAL_MACHINE, kLayouts);
  Write(sys / "notepad.exe", "editor");
  Write(sys / "write.exe", "writer");
  // The package needs files of these names, or the run would stop silently before it looked for a
  // layout.
  Write(cur / "notepad.exe", "x");
  Write(cur / "write.exe", "x");
  // The first name belongs to the registered layout, but that layout is for zlv.ime; the second
  // belongs to none. A match therefore needs the display name and the module's file name together.
  for (const char* name : {"Zelvan 输入法", "Other"}) {
    Setup("notepad.exe", "write.exe", name);
    for (const char* arg : {"", "/uninst"}) {
      Run(*arg ? std::vector<std::string>{arg} : std::vector<std::string>{});
      EXPECT_EQ(LastText(), "未找到该输入法HKL，不能正常卸载。") << name << " " << arg;
    }
  }
  EXPECT_EQ(read_file(sys / "notepad.exe"), "editor");
  EXPECT_EQ(read_file(sys / "write.exe"), "writer");
  EXPECT_TRUE(fs::exists(sys / "zlv.ime"));
  EXPECT_EQ(sim::RegSubkeys(HKEY_LOCAL_MACHINE, kLayouts), layouts);
  EXPECT_TRUE(sim::Unloaded().empty());
}

TEST_F(KbinstallScenario, SystemDirectoryThatCannotBeHadEndsWithAMessage) {
  sim::SetSystemDirectoryFails(true);
  Run({"/inst"});
  // A single box shows that the run ends at this message and does not go on to an operation.
  ASSERT_EQ(sim::Boxes().size(), 1u);
  EXPECT_EQ(sim::Boxes()[0].text, "无法取得 Windows 系统目录，不能安装或卸载。");
  EXPECT_TRUE(fs::is_empty(sys));
}

TEST_F(KbinstallScenario, SystemDirectoryLongerThanAPathEndsWithAMessage) {
  // Sets the path as text alone, without creating the directory. The last component by itself has
  // MAX_PATH characters, so the whole is too long wherever the temp directory lies.
  sim::SetSystemDirectory((sys / std::string(MAX_PATH, 's')).string());
  Run({"/inst"});
  EXPECT_EQ(LastText(), "无法取得 Windows 系统目录，不能安装或卸载。");
  EXPECT_TRUE(fs::is_empty(sys));
}

// ---- Uninstall --------------------------------------------------------------

// The preload list in both stored forms: values "1", "2", ... (NT family)
// or subkeys "1", "2", ... holding the id as their default value.
struct PreloadCase {
  const char* label;
  bool subkey_form;
  // Both lists hold plain text without the terminator; the test adds it when it compares.
  Entries before;
  Entries after;
  // Whether the layout is expected to be unloaded. In the table this goes with the id being found
  // in the list.
  bool unloaded;
};
void PrintTo(const PreloadCase& c, std::ostream* os) { *os << c.label; }

class Preload : public KbinstallScenario, public ::testing::WithParamInterface<PreloadCase> {};

TEST_P(Preload, EditedAndLayoutRemoved) {
  const PreloadCase& c = GetParam();
  Installed();
  // The NT family uses the form with values, so the subkey cases switch it off. This must be set
  // before the uninstall run, which edits the list in the form that belongs to the platform.
  sim::SetNtFamily(!c.subkey_form);
  for (const auto& [name, text] : c.before)
    if (c.subkey_form)
      sim::RegPutText(HKEY_CURRENT_USER, std::string(kPreload) + "\\" + name, "", text);
    else
      sim::RegPutText(HKEY_CURRENT_USER, kPreload, name, text);
  Run({"/uninst"});
  EXPECT_EQ(LastText(), kUninstalled);
  Entries after;
  for (const auto& [name, text] : c.after) after[name] = Text(text);
  EXPECT_EQ(c.subkey_form ? PreloadKeyEntries() : PreloadValueEntries(), after);
  // The handle unloaded is kLayoutId read as a hexadecimal number.
  EXPECT_EQ(sim::Unloaded(), c.unloaded ? std::vector<DWORD>{0xE0200804u} : std::vector<DWORD>{});
  // Found or not, the layout key and both files go.
  EXPECT_FALSE(sim::RegKeyExists(HKEY_LOCAL_MACHINE, kLayoutKey));
  EXPECT_TRUE(fs::is_empty(sys));
}

// Removal closes the gap: with the id at 2 of 4, entry 3 moves to 2, entry 4 moves to 3, and 4
// disappears. The scan counts up from 1 and stops at the first missing number, so with 1, 2 and 4
// present an id at 4 is not found, stays in the list and is not unloaded. Letter case of the
// stored id does not matter.
INSTANTIATE_TEST_SUITE_P(
    Kbinstall, Preload,
    ::testing::Values(
        PreloadCase{"ValuesMatchInTheMiddle", false,
                    {{"1", "00000804"}, {"2", "E0200804"}, {"3", "00000409"}},
                    {{"1", "00000804"}, {"2", "00000409"}},
                    true},
        PreloadCase{"ValuesMatchIsLast", false,
                    {{"1", "00000804"}, {"2", "00000409"}, {"3", "E0200804"}},
                    {{"1", "00000804"}, {"2", "00000409"}},
                    true},
        PreloadCase{"ValuesGapStopsTheScan", false,
                    {{"1", "00000804"}, {"2", "00000409"}, {"4", "E0200804"}},
                    {{"1", "00000804"}, {"2", "00000409"}, {"4", "E0200804"}},
                    false},
        PreloadCase{"ValuesSmallLettersMatch", false,
                    {{"1", "e0200804"}, {"2", "00000804"}},
                    {{"1", "00000804"}},
                    true},
        PreloadCase{"ValuesIdAbsent", false, {{"1", "00000804"}}, {{"1", "00000804"}}, false},
        PreloadCase{"KeysMatchAtTwoOfFour", true,
                    {{"1", "00000804"}, {"2", "E0200804"}, {"3", "00000409"}, {"4", "00000411"}},
                    {{"1", "00000804"}, {"2", "00000409"}, {"3", "00000411"}},
                    true},
        PreloadCase{"KeysMatchAtThreeOfFour", true,
                    {{"1", "00000804"}, {"2", "00000409"}, {"3", "E0200804"}, {"4", "00000411"}},
                    {{"1", "00000804"}, {"2", "00000409"}, {"3", "00000411"}},
                    true},
        PreloadCase{"KeysMatchAtFourOfFour", true,
                    {{"1", "00000804"}, {"2", "00000409"}, {"3", "00000411"}, {"4", "e0200804"}},
                    {{"1", "00000804"}, {"2", "00000409"}, {"3", "00000411"}},
                    true},
        PreloadCase{"KeysOnlyEntry", true, {{"1", "E0200804"}}, {}, true},
        PreloadCase{"KeysGapStopsTheScan", true,
                    {{"1", "00000804"}, {"3", "E0200804"}},
                    {{"1", "00000804"}, {"3", "E0200804"}},
                    false},
        PreloadCase{"KeysIdAbsent", true, {{"1", "00000804"}}, {{"1", "00000804"}}, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(KbinstallScenario, MissingCodeTableCopyChangesNothing) {
  Installed();
  sim::RegPutText(HKEY_CURRENT_USER, kPreload, "1", kLayoutId);
  // One of the two copies is enough to be missing: the check comes before the list, the layout key
  // or the module is touched.
  fs::remove(sys / "zlv.mb");
  Run({"/uninst"});
  EXPECT_EQ(LastText(), kNotInstalled);
  EXPECT_TRUE(fs::exists(sys / "zlv.ime"));
  EXPECT_EQ(PreloadValueEntries(), (Entries{{"1", Text(kLayoutId)}}));
  EXPECT_TRUE(sim::RegKeyExists(HKEY_LOCAL_MACHINE, kLayoutKey));
}

// Fixes the order of an uninstall: edit the preload list, unload the layout, remove its registry
// key, delete the files last. A locked module stops just the last step, and the table then stays
// as well.
TEST_F(KbinstallScenario, LockedModuleAtDeletionAfterEverythingElse) {
  Installed();
  sim::RegPutText(HKEY_CURRENT_USER, kPreload, "1", kLayoutId);
  sim::LockFile((sys / "zlv.ime").string());
  Run({"/uninst"});
  EXPECT_EQ(LastText(), kFilesLocked);
  EXPECT_TRUE(PreloadValueEntries().empty());
  EXPECT_EQ(sim::Unloaded().size(), 1u);
  EXPECT_FALSE(sim::RegKeyExists(HKEY_LOCAL_MACHINE, kLayoutKey));
  EXPECT_TRUE(fs::exists(sys / "zlv.ime"));
  EXPECT_TRUE(fs::exists(sys / "zlv.mb"));
}

TEST_F(KbinstallScenario, FailedUnloadLeavesThePreloadEdited) {
  Installed();
  sim::RegPutText(HKEY_CURRENT_USER, kPreload, "1", kLayoutId);
  sim::SetUnloadFails(true);
  Run({"/uninst"});
  // The edit of the list comes before the unload and is not undone when the unload fails; the
  // layout key and the files, which come later, are untouched.
  EXPECT_EQ(LastText(), kUnloadFailed);
  EXPECT_TRUE(PreloadValueEntries().empty());
  EXPECT_TRUE(sim::RegKeyExists(HKEY_LOCAL_MACHINE, kLayoutKey));
  EXPECT_TRUE(fs::exists(sys / "zlv.ime"));
}

struct UninstallStop {
  const char* label;
  // Runs after the installation and changes the simulation alone, so it needs no fixture.
  void (*prepare)();
  const char* result;
};
void PrintTo(const UninstallStop& c, std::ostream* os) { *os << c.label; }

class UninstallStops : public KbinstallScenario, public ::testing::WithParamInterface<UninstallStop> {};

TEST_P(UninstallStops, ReportAndKeepTheFiles) {
  Installed();
  GetParam().prepare();
  Run({"/uninst"});
  EXPECT_EQ(LastText(), GetParam().result);
  EXPECT_TRUE(fs::exists(sys / "zlv.ime"));
  EXPECT_TRUE(fs::exists(sys / "zlv.mb"));
}

INSTANTIATE_TEST_SUITE_P(
    Kbinstall, UninstallStops,
    ::testing::Values(
        UninstallStop{"NoRights", [] { sim::DenyMachineWrite(true); }, kNoRights},
        UninstallStop{"NoLayoutHandle", [] { sim::SetImeFails(true); },
                      "未找到该输入法HKL，不能正常卸载。"},
        UninstallStop{"NoPreloadKey",
                      [] {
                        // A TRegistry works on the current user's tree until SelectRoot is called.
                        // The leading backslash makes the path start at that root instead of at
                        // the open key.
                        TRegistry reg;
                        reg.RemoveKey("\\Keyboard Layout\\Preload");
                      },
                      "打开注册表（OpenKey）出错，不能卸载。"},
        // The key of the layout the system hands back is gone, while another
        // registration of the module stays.
        UninstallStop{"NoLayoutKey",
                      [] {
                        // This entry lets the run pass the check for a registered layout, with the
                        // file name in capitals to show that its case is ignored. The run then
                        // fails later, at the missing key of the layout it got from the system.
                        const std::string other = std::string(kLayouts) + "\\E0300804";
                        sim::RegPutText(HKEY_LOCAL_MACHINE, other, "Ime File", "ZLV.IME");
                        sim::RegPutText(HKEY_LOCAL_MACHINE, other, "Layout Text", "Zelvan 输入法");
                        TRegistry reg;
                        reg.SelectRoot(HKEY_LOCAL_MACHINE);
                        reg.RemoveKey(std::string("\\") + kLayoutKey);
                      },
                      kUnloadFailed},
        // No layout is registered for the module under the name any more.
        UninstallStop{"NotRegistered",
                      [] {
                        // The same removal as in NoLayoutKey but with no second registration, so
                        // the run already stops at the search for a layout.
                        TRegistry reg;
                        reg.SelectRoot(HKEY_LOCAL_MACHINE);
                        reg.RemoveKey(std::string("\\") + kLayoutKey);
                      },
                      "未找到该输入法HKL，不能正常卸载。"},
        UninstallStop{"RegisteredUnderAnotherName",
                      [] { sim::RegPutText(HKEY_LOCAL_MACHINE, kLayoutKey, "Layout Text", "Other"); },
                      "未找到该输入法HKL，不能正常卸载。"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Registry class ---------------------------------------------------------

class KbinstallRegistry : public KbinstallScenario {};

TEST_F(KbinstallRegistry, FailedOpenKeepsThePreviousKey) {
  sim::RegPutText(HKEY_CURRENT_USER, kPreload, "1", "00000804");
  TRegistry reg;
  // A trailing backslash in the path is accepted.
  ASSERT_TRUE(reg.OpenKey("\\Keyboard Layout\\Preload\\"));
  EXPECT_FALSE(reg.OpenKey("\\Keyboard Layout\\Missing"));
  // The value is read from the key opened first, so a failed open must neither close nor replace
  // it.
  EXPECT_EQ(reg.ReadText("1"), "00000804");
}

TEST_F(KbinstallRegistry, ReadTextCases) {
  // The length is given because the constructor would otherwise stop at the first NUL. Text types
  // are cut there on reading, so these 8 bytes give "abc".
  sim::RegPut(HKEY_CURRENT_USER, kPreload, "inner", REG_SZ, std::string("abc\0def\0", 8));
  sim::RegPut(HKEY_CURRENT_USER, kPreload, "expand", REG_EXPAND_SZ, std::string("%x%\0y", 5));
  sim::RegPut(HKEY_CURRENT_USER, kPreload, "unended", REG_SZ, "abc");
  sim::RegPut(HKEY_CURRENT_USER, kPreload, "binary", REG_BINARY, std::string("a\0b", 3));
  sim::RegPut(HKEY_CURRENT_USER, kPreload, "empty", REG_SZ, "");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Keyboard Layout\\Preload"));
  EXPECT_EQ(reg.ReadText("inner"), "abc");
  // The variable in the text is returned as written, not expanded.
  EXPECT_EQ(reg.ReadText("expand"), "%x%");
  EXPECT_EQ(reg.ReadText("unended"), "abc");
  // Other types keep their full length, inner NUL included.
  EXPECT_EQ(reg.ReadText("binary"), std::string("a\0b", 3));
  EXPECT_EQ(reg.ReadText("empty"), "");
  // A missing value and an empty one give the same result, so a caller cannot tell them apart by
  // the text.
  EXPECT_EQ(reg.ReadText("missing"), "");
}

// A move copies the value to the new name and then drops the old one. It does nothing when the
// target exists, when the source is missing or when the source has no bytes.
TEST_F(KbinstallRegistry, MoveValue) {
  sim::RegPut(HKEY_CURRENT_USER, kPreload, "dword", REG_DWORD, std::string("\x04\x08\0\0", 4));
  sim::RegPut(HKEY_CURRENT_USER, kPreload, "multi", REG_MULTI_SZ, std::string("a\0\0", 3));
  sim::RegPutText(HKEY_CURRENT_USER, kPreload, "taken", "old");
  sim::RegPut(HKEY_CURRENT_USER, kPreload, "zero", REG_SZ, "");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Keyboard Layout\\Preload"));
  reg.MoveValue("dword", "d2");
  reg.MoveValue("multi", "m2");
  reg.MoveValue("d2", "taken");  // onto an existing name: nothing happens
  reg.MoveValue("zero", "z2");   // nothing to move
  reg.MoveValue("missing", "x");
  auto d2 = sim::RegGet(HKEY_CURRENT_USER, kPreload, "d2");
  ASSERT_TRUE(d2);
  EXPECT_EQ(d2->type, DWORD(REG_DWORD));
  EXPECT_EQ(d2->data, std::string("\x04\x08\0\0", 4));
  // The bytes of a multi-string move, but its type is not kept; a DWORD keeps both.
  EXPECT_EQ(sim::RegGet(HKEY_CURRENT_USER, kPreload, "m2")->type, DWORD(REG_NONE));
  EXPECT_EQ(sim::RegGet(HKEY_CURRENT_USER, kPreload, "taken")->data, Text("old"));
  // "dword" and "multi" are gone, "d2" survived the refused move onto "taken", "zero" stayed in
  // place and no "x" was created.
  EXPECT_EQ(sim::RegValueNames(HKEY_CURRENT_USER, kPreload),
            (std::vector<std::string>{"d2", "m2", "taken", "zero"}));
}

TEST_F(KbinstallRegistry, RemoveKeyTakesTheWholeSubtree) {
  sim::RegPutText(HKEY_CURRENT_USER, "Top\\A\\B\\C", "v", "1");
  sim::RegMakeKey(HKEY_CURRENT_USER, "Top\\A\\D");
  sim::RegMakeKey(HKEY_CURRENT_USER, "Top\\E");
  sim::RegMakeKey(HKEY_CURRENT_USER, "Keep");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Top"));
  // Without a leading backslash the name is looked up under the open key; the next call starts at
  // the root.
  EXPECT_TRUE(reg.RemoveKey("E"));  // relative to the open key
  EXPECT_TRUE(reg.RemoveKey("\\Top\\A"));
  EXPECT_TRUE(sim::RegSubkeys(HKEY_CURRENT_USER, "Top").empty());
  // Removes the very key this object has open.
  EXPECT_TRUE(reg.RemoveKey("\\Top"));
  EXPECT_FALSE(sim::RegKeyExists(HKEY_CURRENT_USER, "Top"));
  EXPECT_TRUE(sim::RegKeyExists(HKEY_CURRENT_USER, "Keep"));
  // The key no longer exists, and removing a missing key counts as failure.
  EXPECT_FALSE(reg.RemoveKey("\\Top"));
}

// A subkey whose name holds a NUL (the system's own calls can make one) has
// no name the ANSI calls can open: it is left, and so is the key above it;
// opened by its cut name it would be the key itself, removed for ever.
TEST_F(KbinstallRegistry, RemoveKeyLeavesASubkeyItCannotName) {
  // The explicit length keeps the NUL inside the name; without it the string would be empty.
  const std::string unnamed("\0b", 2);
  sim::RegMakeKey(HKEY_CURRENT_USER, "Top\\" + unnamed);
  sim::RegMakeKey(HKEY_CURRENT_USER, "Top\\c");
  TRegistry reg;
  EXPECT_FALSE(reg.RemoveKey("\\Top"));
  // The sibling "c" is gone although the call reported failure, so a false result can mean a
  // partly removed tree.
  EXPECT_EQ(sim::RegSubkeys(HKEY_CURRENT_USER, "Top"), (std::vector<std::string>{unnamed}));
}

// ---- Utilities --------------------------------------------------------------

TEST(KbinstallUtilities, HexTextPadsWithSpaces) {
  EXPECT_EQ(HexText(0xE0200804u), "E0200804");
  EXPECT_EQ(HexText(0xabcdef12u), "ABCDEF12");
  // The width is 8: three digits get five spaces in front, and zero keeps one digit after seven
  // spaces.
  EXPECT_EQ(HexText(0x409u), "     409");
  EXPECT_EQ(HexText(0), "       0");
}

TEST(KbinstallUtilities, DecimalTextIsUnsigned) {
  EXPECT_EQ(DecimalText(1), "1");
  // The largest 32-bit value; formatted as signed it would come out as -1.
  EXPECT_EQ(DecimalText(4294967295ul), "4294967295");
}

TEST(KbinstallUtilities, UpperAsciiLeavesHighBytesAlone) {
  std::string high;
  // Covers the high bytes, which can be halves of GBK characters and must not change. The counter
  // is an int because a char could not go past 0xFF to end the loop.
  for (int c = 0x80; c <= 0xFF; ++c) high += char(c);
  // "`" and "{" stand directly before "a" and after "z", so they test both ends of the converted
  // range.
  EXPECT_EQ(UpperAscii("e0200804" + high + "az{`"), "E0200804" + high + "AZ{`");
}

TEST(KbinstallUtilities, BareFileName) {
  EXPECT_EQ(BareFileName("zlv.ime"), "zlv.ime");
  EXPECT_EQ(BareFileName("..\\..\\x.dll"), "x.dll");
  EXPECT_EQ(BareFileName("C:\\Windows\\x.dll"), "x.dll");
  // A drive colon ends the path part even without a backslash after it.
  EXPECT_EQ(BareFileName("C:x.dll"), "x.dll");
  EXPECT_EQ(BareFileName("a/b\\c.ime"), "c.ime");
  // A path that ends in a separator has no file name, and the result is empty.
  EXPECT_EQ(BareFileName("dir\\"), "");
  // 0x81 0x5C is one GBK character whose second byte looks like "\".
  EXPECT_EQ(BareFileName("d\\\x81\x5C.ime"), "\x81\x5C.ime");
}

TEST_F(KbinstallScenario, IsExistingFile) {
  // A relative name is looked up in the simulated current directory, which is cur.
  EXPECT_TRUE(IsExistingFile("zlv.ime"));
  EXPECT_TRUE(IsExistingFile((cur / "zlv.ime").string()));
  EXPECT_FALSE(IsExistingFile("missing.ime"));
  fs::create_directory(cur / "dir.ime");
  EXPECT_FALSE(IsExistingFile("dir.ime"));
  Write(cur / "old.ime", "x");
  utimbuf times{};
  times.actime = times.modtime = 283996799;  // 1978-12-31 23:59:59 UTC
  ASSERT_EQ(utime((cur / "old.ime").c_str(), &times), 0);
  // The modification time decides too: a file dated before 1979 does not count as existing, one
  // dated from the start of 1980 does. The two dates used here leave open where in 1979 the answer
  // changes.
  EXPECT_FALSE(IsExistingFile("old.ime"));
  times.actime = times.modtime = 315532800;  // 1980-01-01 00:00:00 UTC
  ASSERT_EQ(utime((cur / "old.ime").c_str(), &times), 0);
  EXPECT_TRUE(IsExistingFile("old.ime"));
}

TEST_F(KbinstallScenario, ReadSetupValueCutsLongValues) {
  Write(cur / "long.ini", "[ImePram]\r\nImeName=" + std::string(3000, 'n') + "\r\n");
  std::string file = (cur / "long.ini").string();
  // The result is cut at 2047 characters, which is a 2048-byte buffer less its terminator; the
  // remaining 953 are dropped without an error.
  EXPECT_EQ(ReadSetupValue("ImePram", "ImeName", "0", file), std::string(2047, 'n'));
  // A key that is not in the file gives the default passed as the third argument.
  EXPECT_EQ(ReadSetupValue("ImePram", "MbFile", "0", file), "0");
}

}  // namespace
