#pragma once
// One running instance per name, held until the process ends.
//
// The name's lock is an exclusive flock on the file NAME.lock in
// $XDG_RUNTIME_DIR (else the temporary folder); a '/' in the name becomes '_'.
// A root process locks in /run/orvex instead (created 0755 when missing),
// a folder no other user can write: one they could write would let them hold
// root's lock first. When that folder is not root's alone the call fails (1).
// The lock goes away with the process however it ends, and a program the
// caller starts does not inherit it.
#include <string>

namespace orvex::util {

// 0 created (and held until the process ends), 1 failed, 2 already held by
// some process, the caller included (a second call with one name gives 2).
// An empty name is a lock nobody else can ask for: always 0.
int CreateSingletonMutex(const std::wstring& name);

}  // namespace orvex::util
