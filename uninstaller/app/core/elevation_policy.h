#pragma once
// The polkit action of a system-wide installation. With it, pkexec runs the
// installed uninstaller itself (the prompt asks with the action's message,
// not to run a helper) and keeps the display, so the wizard can open as root. The
// installer writes it; the removal deletes it with the install folder.
#include <string>

namespace orvex::uninstaller {

// The action file's place: polkit reads actions only from this folder.
inline constexpr const char* kPolicyFolder = "/usr/share/polkit-1/actions";
inline constexpr const char* kPolicyActionId = "com.damrell.orvex.uninstaller";
std::string PolicyFilePath(const std::string& folder = kPolicyFolder);

// The action document for the program: administrator authentication in every
// session kind, the program's path as the command pkexec may run, and the
// permission to keep the display. The prompt names the product by its display
// name ("Lumevo" when it has none).
std::string PolicyDocument(const std::string& program, const std::string& displayName = {});

// The program path an action document names (exec.path); empty when it names
// none.
std::string PolicyExecPath(const std::string& document);

// The program path that the action file names, or empty when there is no
// file or it names none.
std::string InstalledPolicyProgram(const std::string& file = PolicyFilePath());

// Deletes the action file when the program it names lies inside the install
// folder; an action of another installation stays. True when deleted.
bool RemovePolicyOfInstallation(const std::wstring& installFolder,
                                const std::string& file = PolicyFilePath());

}  // namespace orvex::uninstaller
