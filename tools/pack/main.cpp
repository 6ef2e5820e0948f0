// orvex-pack: builds, lists and appends application packages.

#include <clocale>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/pack/pack_append.h"
#include "tools/pack/pack_build.h"
#include "tools/pack/pack_init.h"
#include "tools/pack/pack_list.h"

namespace {

// Status 2 means the command line was wrong; status 1 means a command threw an exception while
// running.
constexpr int kUsageError = 2;
constexpr int kFailure = 1;

const char kUsage[] =
    "usage: orvex-pack build [--exclude PATTERN]... [--all] [--debug] DIR OUT\n"
    "       orvex-pack list PKG\n"
    "       orvex-pack append EXE PKG OUT\n"
    "       orvex-pack init DIR\n"
    "\n"
    "build   packs the files below DIR into the ZIP package OUT, in a stable order\n"
    "        and with fixed time stamps (SOURCE_DATE_EPOCH, else 2000-01-01).\n"
    "        Left out: hidden files and folders (.git, .env), node_modules,\n"
    "        *.d.ts, jsconfig.json, tsconfig.json, what DIR/.orvexignore names\n"
    "        (one pattern a line, as .gitignore: name, dir/, a/b, *.map, **/x,\n"
    "        !keep) and each --exclude PATTERN; --all packs everything but\n"
    "        --exclude. preload.json's \"Debug\": true is packed as false\n"
    "        unless --debug is given\n"
    "list    prints size and path of every file of PKG as the host mounts it\n"
    "        (PKG may also be an executable with a package appended;\n"
    "        ORVEX_PACK_PASSWORD supplies a package password)\n"
    "append  writes OUT: a copy of the executable EXE with PKG appended,\n"
    "        replacing a package EXE already carried\n"
    "init    writes a starter application into DIR (preload.json, index.html,\n"
    "        app.js, jsconfig.json, orvex.d.ts); run it with Orvex --app DIR\n";

// Returns the exit status so that callers can report a problem and leave in one statement. The
// text goes to standard error, which keeps it out of a listing on standard output.
int Usage(const std::string& problem) {
  std::cerr << "orvex-pack: " << problem << "\n" << kUsage;
  return kUsageError;
}

// Options and paths may come in any order; the first path is DIR and the second is OUT.
int Build(const std::vector<std::string>& args) {
  orvex::pack::BuildOptions options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--exclude") {
      if (i + 1 >= args.size()) return Usage("--exclude needs a path");
      // Advancing i here consumes the pattern, so it is not examined as an option: "--exclude
      // --all" excludes the pattern "--all".
      options.Excludes.push_back(args[++i]);
    } else if (args[i] == "--all") {
      options.Everything = true;
    } else if (args[i] == "--debug") {
      options.KeepDebug = true;
    } else if (!args[i].empty() && args[i][0] == '-' && args[i] != "-") {
      // A lone "-" and an empty argument still count as paths. A folder whose name starts with a
      // dash has to be given as ./-name.
      return Usage("unknown option " + args[i]);
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 2) return Usage("build needs DIR and OUT");
  options.SourceFolder = positional[0];
  options.OutputFile = positional[1];
  options.Timestamp = orvex::pack::DefaultPackageTimestamp();
  const orvex::pack::BuildReport report = orvex::pack::BuildPackage(options);
  // What was left out and the changed Debug setting are only notices: they go to standard error
  // and the exit status stays 0.
  if (!report.LeftOut.empty()) {
    std::cerr << "orvex-pack: left out";
    for (const std::string& path : report.LeftOut) std::cerr << ' ' << path;
    std::cerr << "\n";
  }
  if (report.DebugTurnedOff) {
    std::cerr << "orvex-pack: preload.json's \"Debug\" is false in the package: end users get "
                 "no inspector (pass --debug to keep it on)\n";
  }
  return 0;
}

int List(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("list needs PKG");
  const char* password = std::getenv("ORVEX_PACK_PASSWORD");
  // getenv returns null when the variable is unset, so an empty password stands in and no null
  // pointer is passed on.
  orvex::pack::ListPackage(args[0], password != nullptr ? password : "", std::cout);
  return 0;
}

int Append(const std::vector<std::string>& args) {
  if (args.size() != 3) return Usage("append needs EXE, PKG and OUT");
  // True means that EXE already carried a package, not that the call succeeded. Both answers end
  // with status 0, so a failure has to arrive as an exception, which main turns into kFailure.
  if (orvex::pack::AppendPackage(args[0], args[1], args[2])) {
    std::cerr << "orvex-pack: replaced the package " << args[0] << " already carried\n";
  }
  return 0;
}

int Init(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("init needs DIR");
  // The names are printed only after WriteStarter has returned; if it throws, neither the file
  // list nor the hints below appear.
  for (const std::string& name : orvex::pack::WriteStarter(args[0]))
    std::cout << args[0] << '/' << name << '\n';
  std::cout << "Run it:  Orvex --app " << args[0] << "\nPack it: orvex-pack build " << args[0]
            << " app.pkg\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Entry names are UTF-8 whatever the caller's locale, and ZIP time stamps
  // (local time in the format) must not depend on the caller's time zone.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // The final 1 overwrites a TZ the caller has set. This must come before any command runs, since
  // local time conversions read the variable.
  setenv("TZ", "UTC", 1);
  // Must precede the two lines below: without a command, argv[1] is null and the range from argv +
  // 2 would start past its end.
  if (argc < 2) return Usage("no command given");
  const std::string command = argv[1];
  // Program and command names are dropped, so args[0] is the first argument of the command itself.
  const std::vector<std::string> args(argv + 2, argv + argc);
  // The commands do not catch exceptions themselves; one derived from std::exception ends here as
  // a single message and status 1.
  try {
    if (command == "build") return Build(args);
    if (command == "list") return List(args);
    if (command == "append") return Append(args);
    if (command == "init") return Init(args);
    // Help that was asked for goes to standard output with status 0, unlike Usage, which reports a
    // mistake.
    if (command == "-h" || command == "--help" || command == "help") {
      std::cout << kUsage;
      return 0;
    }
    return Usage("unknown command " + command);
  } catch (const std::exception& e) {
    std::cerr << "orvex-pack: " << e.what() << '\n';
    return kFailure;
  }
}
