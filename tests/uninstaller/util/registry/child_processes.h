#pragma once
// Real helper processes for tests: this test program started again with
// exec, playing a role registered by name, so each child is a process of its
// own with nothing inherited but its environment.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

using ChildRole = std::function<bool(int index)>;

// Call from a static initializer; returns true so it can initialise a constant.
bool RegisterChildRole(const std::string& name, ChildRole role);

// Starts `count` copies playing `role` (index 0 to count-1), lets them begin
// at the same moment and waits for them; true when all succeeded.
bool RunChildProcesses(const std::string& role, int count);

// The shared ending of both ways of starting children: closes the read end,
// writes one byte per child on `gate` so all start together, waits for every
// child and answers whether all `count` of them started and succeeded.
bool OpenGateAndReap(const int gate[2], const std::vector<pid_t>& children, int count);
