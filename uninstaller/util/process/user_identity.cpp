/*
 * Turns a numeric user id into names, home folder and groups from the system's user database. Both
 * public functions go through LookUp, which copies one passwd entry; TokenForUser then uses the
 * name and primary group found there to ask for the group list.
 */
#include "uninstaller/util/process/user_identity.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "uninstaller/util/text/convert.h"

namespace orvex::util {

namespace process_detail {
namespace {

struct UserRecord {
  std::string name;
  std::string home;
  std::uint32_t gid = 0;
};

std::optional<UserRecord> LookUp(std::uint32_t uid) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit, hence the fallback size; ERANGE below enlarges
  // the buffer fourfold and retries.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  for (int attempt = 0; attempt < 6; ++attempt) {
    passwd record{};
    passwd* found = nullptr;
    const int rc =
        getpwuid_r(static_cast<uid_t>(uid), &record, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE) {
      buffer.resize(buffer.size() * 4);
      continue;
    }
    if (rc != 0 || !found) return std::nullopt;
    // The passwd fields point into buffer, which dies on return, so the texts are copied out.
    return UserRecord{found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : "",
                      static_cast<std::uint32_t>(found->pw_gid)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<ProcessToken> TokenForUser(std::uint32_t uid) {
  const auto user = LookUp(uid);
  if (!user) return std::nullopt;
  ProcessToken token;
  token.uid = uid;
  token.gid = user->gid;
  token.userName = AnsiToWide(user->name);
  token.homeFolder = AnsiToWide(user->home);
  std::vector<gid_t> groups(32);
  for (int attempt = 0; attempt < 8; ++attempt) {
    int count = static_cast<int>(groups.size());
    if (getgrouplist(user->name.c_str(), static_cast<gid_t>(user->gid), groups.data(), &count) >=
        0) {
      // Drops the unused entries, which are zero and would otherwise enter the token as group 0.
      groups.resize(static_cast<size_t>(count));
      break;
    }
    // On failure count may hold the size needed: with 40 groups, 32 slots grow to 40. Otherwise
    // the list doubles.
    groups.resize(static_cast<size_t>(count) > groups.size() ? static_cast<size_t>(count)
                                                             : groups.size() * 2);
  }
  for (const gid_t g : groups) token.groups.push_back(static_cast<std::uint32_t>(g));
  return token;
}

void FillUserNames(ProcessToken& token) {
  if (const auto user = LookUp(token.uid)) {
    token.userName = AnsiToWide(user->name);
    token.homeFolder = AnsiToWide(user->home);
  }
}

}  // namespace process_detail

}  // namespace orvex::util
