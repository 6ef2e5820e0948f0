#pragma once
// Real helper processes for tests: this test program started again with
// exec, playing a role registered by name, so each child is a process of its
// own with nothing inherited but its environment.
#include <functional>
#include <string>

using ChildRole = std::function<bool(int index)>;

// Call from a static initializer; returns true so it can initialise a constant.
bool RegisterChildRole(const std::string& name, ChildRole role);

// Starts `count` copies playing `role` (index 0 to count-1), lets them begin
// at the same moment and waits for them; true when all succeeded.
bool RunChildProcesses(const std::string& role, int count);
