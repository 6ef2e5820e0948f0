#pragma once
// Sets or removes environment variables for one scope and puts back what was
// there. The time zone is read again both ways, so a guard on TZ takes effect
// at once for the time functions.
#include <stdlib.h>
#include <time.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvex::testing {

class ScopedEnv {
 public:
  // A nullopt value removes the variable.
  using Change = std::pair<std::string, std::optional<std::string>>;

  ScopedEnv(std::string name, std::optional<std::string> value)
      : ScopedEnv({Change{std::move(name), std::move(value)}}) {}
  // A null `value` removes the variable too.
  ScopedEnv(std::string name, const char* value)
      : ScopedEnv(std::move(name),
                  value != nullptr ? std::optional<std::string>(value) : std::nullopt) {}
  ScopedEnv(std::initializer_list<Change> changes) {
    for (const auto& [name, value] : changes) {
      const char* old = getenv(name.c_str());
      saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
      Apply(name, value);
    }
    tzset();
  }
  ~ScopedEnv() {
    // Backwards, so a variable named twice gets its first value back.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Apply(it->first, it->second);
    tzset();
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  static void Apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

  std::vector<Change> saved_;
};

}  // namespace orvex::testing
