// The model machine under abuse: Windows paths and planted links that try to lead off the
// machine's drive, saves cut short by killing the command, and broken registry files. What the
// seam's file calls do with such paths is in seam_files_test.cpp and machine_test.cpp; here are
// the other calls that take a path, the exports, the machine's own temporary files and the
// command.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "module/exports.h"
#include "platform/emulated/machine.h"
#include "platform/emulated/temporary_machine.h"
#include "winrules/regfile.h"
#include "support/registry_helpers.h"
#include "support/support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::HKEY_CURRENT_USER;

std::string Scratch(const std::string& name) { return support::ScratchDir() + "\\" + name; }

std::string HostText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void PutHostText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Everything below a host folder, links as links: path -> bytes, or "-> target".
std::map<std::string, std::string> HostTree(const std::string& folder) {
  std::map<std::string, std::string> tree;
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(folder, error);
       !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    const std::string path = entry->path().string();
    if (entry->is_symlink(error)) tree[path] = "-> " + fs::read_symlink(entry->path()).string();
    else if (entry->is_regular_file(error)) tree[path] = HostText(path);
    else tree[path] = "(folder)";
  }
  return tree;
}

// ---------------------------------------------------------------------------------------------
// Paths that try to leave the drive.

// Beside the machine on the host: a folder with files a path might reach. Inside the drive: links
// that lead to it (a folder, a file, a file not there yet).
class AbuseTest : public support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    outside_folder_ = std::make_unique<emu::TemporaryMachine>("outside");
    outside_ = outside_folder_->folder();
    ASSERT_TRUE(outside_folder_->ok()) << outside_folder_->error();
    PutHostText(outside_ + "/secret.ini", "[s]\r\nk=secret\r\n");
    PutHostText(outside_ + "/secret.ttf", emu::TrueTypeFontBytes() + std::string(64, '\0'));
    fs::create_directory_symlink(outside_, Host(Scratch("out")));
    fs::create_symlink(outside_ + "/secret.ini", Host(Scratch("secret.ini")));
    fs::create_symlink(outside_ + "/new.ini", Host(Scratch("dangling.ini")));
    outside_before_ = HostTree(outside_);
  }
  void TearDown() override {
    EXPECT_EQ(HostTree(outside_), outside_before_) << "a file outside the machine was touched";
    outside_folder_.reset();
    MachineTest::TearDown();
  }

  static std::string Host(const std::string& windows_path) {
    return emu::HostPath(windows_path).value_or("");
  }

  // Paths that name the outside folder's files if anything let them through: ".." past the
  // drive's root (drive_c, then the machine's folder, then the folder both lie in), links,
  // another drive, UNC and device names.
  std::vector<std::string> Escapes(const std::string& name) const {
    const std::string up = "C:\\..\\..\\" + fs::path(outside_).filename().string() + "\\" + name;
    return {up,
            Scratch("..\\..\\..\\" + fs::path(outside_).filename().string() + "\\" + name),
            Scratch("out\\" + name),
            Scratch(name),
            Scratch("dangling.ini"),
            "D:\\" + name,
            "\\\\server\\share\\" + name,
            "\\\\?\\" + outside_ + "/" + name,
            "NUL",
            Scratch("CON"),
            Scratch("com1.ini")};
  }

  // Folders that would be the outside folder.
  std::vector<std::string> FolderEscapes() const {
    const std::string name = fs::path(outside_).filename().string();
    return {"C:\\..\\..\\" + name, Scratch("..\\..\\..\\" + name), Scratch("out"),
            "D:\\" + name, "\\\\server\\share", "\\\\?\\" + outside_, Scratch("CON")};
  }

  std::unique_ptr<emu::TemporaryMachine> outside_folder_;  // beside the machine, not a machine
  std::string outside_;
  std::map<std::string, std::string> outside_before_;
};

// Reads give nothing from outside, and the calls that load, unload or make fonts, and shorten
// paths, reach nothing there.
TEST_F(AbuseTest, OtherSeamCallsTakingPathsStayOnTheDrive) {
  for (const std::string& path : Escapes("secret.ini")) {
    SCOPED_TRACE(path);
    char value[32] = "untouched";
    EXPECT_EQ(platform::GetPrivateProfileString("s", "k", "", value, sizeof value, path.c_str()),
              0u);
    EXPECT_STREQ(value, "");
    char short_path[platform::kMaxPath];
    EXPECT_EQ(platform::GetShortPathName(path.c_str(), short_path, sizeof short_path), 0u);
  }
  for (const std::string& path : Escapes("secret.ttf")) {
    SCOPED_TRACE(path);
    EXPECT_EQ(platform::AddFontResource(path.c_str()), 0);
    EXPECT_EQ(platform::RemoveFontResource(path.c_str()), 0);
    // The resource file would be made outside, or would name the font outside.
    const std::string resource = path + ".FOT";
    EXPECT_EQ(platform::CreateScalableFontResource(0, resource.c_str(), "secret.ttf", nullptr), 0);
    const std::string folder = path.substr(0, path.rfind('\\') + 1);
    EXPECT_EQ(platform::CreateScalableFontResource(0, Scratch("made.FOT").c_str(), "secret.ttf",
                                                   folder.c_str()),
              0);
    EXPECT_EQ(platform::CreateScalableFontResource(0, Scratch("made.FOT").c_str(), path.c_str(),
                                                   nullptr),
              0);
  }
  EXPECT_TRUE(emu::LoadedFonts().empty());
  EXPECT_FALSE(support::FileExists(Scratch("made.FOT")));
  // A search in a linked folder lists nothing behind it.
  platform::WIN32_FIND_DATA found;
  EXPECT_EQ(platform::FindFirstFile(Scratch("out\\*").c_str(), &found),
            platform::INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::FindFirstFile(Scratch("*.ini").c_str(), &found),
            platform::INVALID_HANDLE_VALUE)
      << "a link listed as " << found.cFileName;
}

// A file is written as a new temporary file that is then renamed over it; a link planted under
// the temporary file's name must not carry the bytes outside. Checked for each call that writes
// a whole file, and for the machine's own save.
TEST_F(AbuseTest, LinksUnderTemporaryFileNamesAreNotFollowed) {
  const std::string pid = std::to_string(::getpid());
  auto plant = [&](const std::string& host_file) {
    // The first two names a writer would try; a third name is free.
    fs::create_symlink(outside_ + "/secret.ini", host_file + ".tmp-" + pid);
    fs::create_symlink(outside_ + "/new.ini", host_file + ".tmp-" + pid + "-1");
  };
  const std::string ini = Scratch("x.ini");
  const std::string win_ini = support::WindowsDir() + "\\WIN.INI";
  const std::string copy = Scratch("copy.txt");
  const std::string font = support::FontsDir() + "\\sweep.ttf";
  const std::string resource = support::FontsDir() + "\\sweep.FOT";
  ASSERT_TRUE(support::WriteFile(Scratch("source.txt"), "copied"));
  ASSERT_TRUE(support::PutFontFile(font));
  for (const std::string& file : {ini, win_ini, copy, resource}) plant(Host(file));
  plant(emu::HostRoot() + "/registry.reg");

  EXPECT_NE(platform::WritePrivateProfileString("s", "k", "v", ini.c_str()), 0);
  EXPECT_EQ(support::ReadFile(ini), "[s]\r\nk=v\r\n");
  EXPECT_NE(platform::WriteProfileString("s", "k", "v"), 0);
  EXPECT_EQ(support::ReadFile(win_ini), "[s]\r\nk=v\r\n");
  EXPECT_NE(platform::CopyFile(Scratch("source.txt").c_str(), copy.c_str(), 0), 0);
  EXPECT_EQ(support::ReadFile(copy), "copied");
  EXPECT_NE(platform::CreateScalableFontResource(0, resource.c_str(), "sweep.ttf",
                                                 (support::FontsDir() + "\\").c_str()),
            0);
  EXPECT_TRUE(support::FileExists(resource));
  std::string error;
  ASSERT_TRUE(support::PutValue(HKEY_CURRENT_USER, "Software\\ArdentixTests", "v",
                                support::Sz("saved")));
  EXPECT_TRUE(emu::Save(&error)) << error;
  EXPECT_NE(HostText(emu::HostRoot() + "/registry.reg").find("\"v\"=\"saved\""),
            std::string::npos);
  EXPECT_FALSE(fs::exists(outside_ + "/new.ini"));
  for (const char* suffix : {"", "-1"}) {
    fs::remove(emu::HostRoot() + "/registry.reg.tmp-" + pid + suffix);
  }
}

// Names the host cannot hold (a component past its 255 bytes, a path past its 4,096) fail like
// any path that cannot be made; nothing crashes.
TEST_F(AbuseTest, NamesTheHostCannotHoldFail) {
  const std::string long_name = Scratch(std::string(300, 'n'));
  std::string long_path = support::ScratchDir();
  while (long_path.size() < 5000) long_path += "\\" + std::string(200, 'p');
  for (const std::string& path : {long_name, long_path}) {
    SCOPED_TRACE(path.size());
    EXPECT_EQ(platform::WritePrivateProfileString("s", "k", "v", path.c_str()), 0);
    EXPECT_EQ(platform::CreateDirectory(path.c_str(), nullptr), 0);
    EXPECT_EQ(platform::CopyFile(Scratch("none").c_str(), path.c_str(), 0), 0);
    platform::WIN32_FIND_DATA found;
    EXPECT_EQ(platform::FindFirstFile(path.c_str(), &found), platform::INVALID_HANDLE_VALUE);
    char value[8];
    EXPECT_EQ(platform::GetPrivateProfileString("s", "k", "", value, sizeof value, path.c_str()),
              0u);
    EXPECT_EQ(::Internal012(path.c_str(), "C:\\x"), 0);
  }
  EXPECT_FALSE(emu::CreateFolders(long_path));
}

// The exports given such paths: scripts, font lists and records are not read from outside nor
// written there, Office files are not copied from or to there.
TEST_F(AbuseTest, ExportsWithPathsOffTheDriveReachNothing) {
  PutHostText(outside_ + "/FOLVAN.SRG", "[HKEY_CURRENT_USER\\Software\\ArdentixTests]\r\nV=1\r\n");
  PutHostText(outside_ + "/fonts.inf", "[Fonts]\r\nsecret.ttf=Secret\r\n");
  PutHostText(outside_ + "/FVN_OF7.DOT", "outside template");
  outside_before_ = HostTree(outside_);
  for (const std::string& path : Escapes("FOLVAN.SRG")) {
    SCOPED_TRACE(path);
    EXPECT_EQ(::DoReg(path.c_str(), nullptr, 0), 1) << "read as a missing script";
    EXPECT_EQ(::UndoReg(path.c_str(), nullptr, 0), 1);
  }
  for (const std::string& folder : FolderEscapes()) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(::RegisterFolvan(folder.c_str()), 1) << "read as a missing script";
    EXPECT_EQ(::UnregisterFolvan(folder.c_str()), 1);
    EXPECT_EQ(::Internal012(folder.c_str(), "C:\\x"), 0);
  }
  EXPECT_FALSE(support::KeyExists(HKEY_CURRENT_USER, "Software\\ArdentixTests"));
  for (const std::string& path : Escapes("fonts.inf")) {
    SCOPED_TRACE(path);
    EXPECT_EQ(::Internal007(path.c_str(), 0), 1) << "read as a missing list";
  }
  // A font key with folders in front is looked for in the Fonts folder only.
  ASSERT_TRUE(support::WriteFile(Scratch("fonts.inf"),
                                 "[Fonts]\r\n..\\..\\..\\..\\secret.ttf=Secret\r\n"
                                 "[TrueTypes]\r\n" + outside_ + "/secret.ttf=Secret\r\n"));
  EXPECT_EQ(::Internal007(Scratch("fonts.inf").c_str(), 0), 0);
  EXPECT_TRUE(emu::LoadedFonts().empty());

  // Word's startup folder and the source folder off the drive: nothing is created or copied.
  const std::string options = "Software\\Microsoft\\Word\\7.0\\Options";
  PutHostText(outside_ + "/FVN_OF7.DLL", "outside library");
  outside_before_ = HostTree(outside_);
  for (const std::string& folder : FolderEscapes()) {
    SCOPED_TRACE(folder);
    ASSERT_TRUE(
        support::PutValue(HKEY_CURRENT_USER, options, "Startup-Path", support::Sz(folder)));
    EXPECT_EQ(::InstallOfficeSupport(folder.c_str()), 0);
  }
  EXPECT_FALSE(support::FileExists(support::SystemDir() + "\\FVN_OF7.DLL"));
  ASSERT_TRUE(support::MakeFolder("C:\\STARTUP"));
  ASSERT_TRUE(
      support::PutValue(HKEY_CURRENT_USER, options, "Startup-Path", support::Sz("C:\\STARTUP")));
  EXPECT_EQ(::InstallOfficeSupport(Scratch("out").c_str()), 0);
  EXPECT_FALSE(support::FileExists("C:\\STARTUP\\FVN_OF7.DOT"));
  EXPECT_EQ(support::OpenKeyHandles(), 0);
}

// ---------------------------------------------------------------------------------------------
// The command, killed while it saves, and given a broken machine.

// The ardentix command run as a child process; stdout and stderr go to `output` (a host file).
pid_t Start(const std::vector<std::string>& args, const std::string& output) {
  std::vector<std::string> all = {ARDENTIX_COMMAND};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t child = -1;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) child = -1;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// The exit status, or -1 when the child did not exit by itself.
int Wait(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class CommandAbuseTest : public support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    command_folder_ = std::make_unique<emu::TemporaryMachine>("command");
    folder_ = command_folder_->folder();
    ASSERT_TRUE(command_folder_->ok()) << command_folder_->error();
    machine_ = folder_ + "/machine";
    output_ = folder_ + "/output.txt";
  }
  void TearDown() override {
    support::FreshMachine();  // the suite's machine again
    command_folder_.reset();
    MachineTest::TearDown();
  }

  int Run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--machine", machine_};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t child = Start(all, output_);
    EXPECT_GT(child, 0);
    return child > 0 ? Wait(child) : -1;
  }

  // A saved machine whose registry has `keys` keys of ten values each.
  void MakeMachine(int keys) {
    std::string error;
    ASSERT_TRUE(emu::Boot(machine_, emu::Config(), &error)) << error;
    std::vector<winrules::regfile::Key> registry = emu::RegistrySnapshot();
    for (int key = 0; key < keys; ++key) {
      winrules::regfile::Key added{"HKEY_LOCAL_MACHINE\\Software\\Big\\Key" + std::to_string(key),
                              false,
                              {}};
      for (int value = 0; value < 10; ++value) {
        added.values.push_back({"Value" + std::to_string(value), 1,
                                "data of value " + std::to_string(value) + " of key " +
                                    std::to_string(key) + std::string(1, '\0')});
      }
      registry.push_back(added);
    }
    emu::RestoreRegistry(registry);
    ASSERT_TRUE(emu::Save(&error)) << error;
  }

  std::unique_ptr<emu::TemporaryMachine> command_folder_;  // holds the machine and the output
  std::string folder_;
  std::string machine_;
  std::string output_;
};

// Killed at any moment while it runs and saves, the command leaves the registry file it found or
// the one it meant to write, never a mix; the machine opens either way.
TEST_F(CommandAbuseTest, KilledWhileSavingLeavesTheOldOrTheNewRegistry) {
  MakeMachine(1000);
  std::string script = "[HKEY_CURRENT_USER\\Software\\ArdentixTests]\r\n";
  for (int i = 0; i < 200; ++i) script += "Value" + std::to_string(i) + "=written\r\n";
  PutHostText(folder_ + "/script.srg", script);
  std::string import = "REGEDIT4\r\n\r\n[-HKEY_LOCAL_MACHINE\\Software\\Big\\Key7]\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Software\\ArdentixTests\\Imported]\r\n";
  for (int i = 0; i < 200; ++i) import += "\"Value" + std::to_string(i) + "\"=dword:00000001\r\n";
  PutHostText(folder_ + "/import.reg", import);

  const std::string registry = machine_ + "/registry.reg";
  const std::string old_registry = HostText(registry);
  const std::string old_config = HostText(machine_ + "/machine.ini");
  const struct {
    const char* name;
    std::vector<std::string> args;
  } commands[] = {
      {"doreg", {"doreg", folder_ + "/script.srg"}},
      {"reg import", {"reg", "import", folder_ + "/import.reg"}},
  };
  std::mt19937 random(20240611);  // fixed: a failing moment can be replayed
  for (const auto& command : commands) {
    SCOPED_TRACE(command.name);
    // The new registry, from a run left to finish; and how long such a run takes.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Run(command.args), 0) << HostText(output_);
    const auto duration = std::chrono::steady_clock::now() - started;
    const std::string new_registry = HostText(registry);
    ASSERT_NE(new_registry, old_registry);

    int kept_old = 0, wrote_new = 0;
    constexpr int kRuns = 12;
    for (int run = 0; run < kRuns; ++run) {
      SCOPED_TRACE(run);
      PutHostText(registry, old_registry);
      PutHostText(machine_ + "/machine.ini", old_config);
      std::vector<std::string> all = {"--machine", machine_};
      all.insert(all.end(), command.args.begin(), command.args.end());
      const pid_t child = Start(all, output_);
      ASSERT_GT(child, 0);
      if (run % 2 == 0) {
        // At a random moment of the whole run.
        std::uniform_int_distribution<long long> moment(
            0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
      } else {
        // While it saves: once its temporary registry file is there, after a random moment more.
        const std::string temporary = registry + ".tmp-" + std::to_string(child);
        const auto give_up = std::chrono::steady_clock::now() + 10 * duration;
        while (!fs::exists(temporary) && std::chrono::steady_clock::now() < give_up) {
          std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
      }
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);

      const std::string left = HostText(registry);
      EXPECT_TRUE(left == old_registry || left == new_registry)
          << "a torn registry file of " << left.size() << " bytes";
      kept_old += left == old_registry ? 1 : 0;
      wrote_new += left == new_registry ? 1 : 0;
      std::string error;
      EXPECT_TRUE(emu::Open(machine_, &error)) << error;
      std::vector<winrules::regfile::Key> parsed;
      EXPECT_TRUE(winrules::regfile::Parse(left, &parsed, nullptr));
      EXPECT_EQ(emu::RegistrySnapshot(), parsed);
      // A temporary file left by the killed run is no part of the machine.
      for (const auto& entry : fs::directory_iterator(machine_)) {
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) {
          fs::remove(entry.path());
        }
      }
    }
    std::printf("[ killed saves ] %s: %d runs killed, %d left the old registry, %d the new\n",
                command.name, kRuns, kept_old, wrote_new);
    PutHostText(registry, old_registry);
  }
}

// A registry file that cannot be read stops every command that opens the machine with the
// file's name and line, and nothing of the machine is written: the file stays as it was, byte
// for byte.
TEST_F(CommandAbuseTest, BrokenRegistryIsNamedAndKeptByEveryCommand) {
  MakeMachine(2);
  const std::string registry = machine_ + "/registry.reg";
  const std::string good = HostText(registry);
  PutHostText(folder_ + "/x.reg",
              "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n\"a\"=\"b\"\r\n");
  PutHostText(folder_ + "/x.srg", "[HKEY_CURRENT_USER\\Software\\X]\r\na=b\r\n");
  // Line numbers of what follows the good file's own lines.
  const int good_lines = static_cast<int>(std::count(good.begin(), good.end(), '\n'));
  const struct {
    const char* name;
    std::string text;
    int line;
  } rows[] = {
      {"a line that is no value", good + "not a value line\r\n", good_lines + 1},
      {"another header", "REGEDIT5\r\n" + good.substr(good.find('\n') + 1), 1},
      {"cut inside a quoted text", good + "[HKEY_CURRENT_USER\\X]\r\n\"a\"=\"unfinish",
       good_lines + 2},
      {"cut inside a key line", good + "[HKEY_CURRENT_USER\\X", good_lines + 1},
      {"bytes of no text", good + std::string("\0\x01\xff\r\n", 5), good_lines + 1},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"show"},
      {"get-folder", "B"},
      {"mkdir", "C:\\Made"},
      {"doreg", folder_ + "/x.srg"},
      {"undoreg", folder_ + "/x.srg"},
      {"register", "C:\\Karvo"},
      {"unregister", "C:\\Karvo"},
      {"reg", "export"},
      {"reg", "import", folder_ + "/x.reg"},
      {"plan", "doreg", folder_ + "/x.srg"},
      {"verify", folder_ + "/x.srg"},
      {"machine", "show"},
      {"install-office-support", "C:\\SETUP"},
      {"windows", "open", "OpusApp"},
      {"check-apps", "--answer", "cancel"},
      {"install-fonts", folder_ + "/x.reg"},
      {"program-folder"},
      {"record-path", "C:\\Karvo", "C:\\Karvo\\x.exe"},
  };
  // A writer's lock file is no part of the machine (it is left empty when the writer is done):
  // it is there from the start.
  PutHostText(machine_ + "/" + emu::kLockFileName, "");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PutHostText(registry, row.text);
    const std::map<std::string, std::string> before = HostTree(machine_);
    const std::string where = "registry.reg:" + std::to_string(row.line) + ":";
    for (const std::vector<std::string>& command : commands) {
      SCOPED_TRACE(command[0] + (command.size() > 1 ? " " + command[1] : ""));
      EXPECT_EQ(Run(command), 3);  // the machine cannot be used
      const std::string output = HostText(output_);
      EXPECT_NE(output.find(where), std::string::npos) << output;
      EXPECT_EQ(HostTree(machine_), before) << "the broken machine was written";
    }
  }
}

}  // namespace
