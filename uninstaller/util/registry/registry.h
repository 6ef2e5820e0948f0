#pragma once
// A registry with the semantics of the Windows one, kept in SQLite: one
// database file per hive (see hive_store.h for where they live). Key and value
// names are case-insensitive; "\" separates the keys of a subkey path. Every
// operation reports failure only through its result.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "uninstaller/util/registry/reg_data.h"

namespace orvex::util {

// A key handle. The two roots are predefined; every other handle comes from
// OpenOrCreateRegKey and is given back with CloseRegKey. Handles are plain
// values: an unknown or closed one makes an operation fail, never crash.
struct RegKeyHandle;
using HKEY = RegKeyHandle*;
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002});

// Access masks, as the Windows registry defines them. A handle allows only
// what its mask asks for; asking for any writing right on a hive this process
// cannot write fails the open, as an unprivileged open of a machine-wide key
// for writing does. The 32/64-bit view flags are accepted and have no effect.
using REGSAM = uint32_t;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Value types.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;
inline constexpr uint32_t REG_QWORD = 11;

// Opens root\subkey (an empty subkey opens the key itself again); when it is
// missing and `create` is set, creates it with every missing parent. Null
// when neither works.
HKEY OpenOrCreateRegKey(HKEY root, const std::wstring& subkey, REGSAM access, bool create);
bool CloseRegKey(HKEY key);

// The value's data read as text up to its first null, whatever its type;
// empty when the value is missing or unreadable. Values of any length read
// back whole.
std::wstring ReadRegString(HKEY key, const std::wstring& name);
std::wstring ReadUserRegString(const std::wstring& subkey, const std::wstring& name);

// The value's data as a 32-bit number (shorter data is zero-extended); 0 when
// missing, unreadable or longer than four bytes.
uint32_t ReadRegDword(HKEY key, const std::wstring& name);
uint32_t ReadRegDwordAt(HKEY root, const std::wstring& subkey, const std::wstring& name,
                        REGSAM access);
uint32_t ReadUserRegDword(const std::wstring& subkey, const std::wstring& name);

// Writes REG_SZ data of twice the text's length in bytes (no terminator). The
// forms with a subkey open it, creating it when missing, with `access`.
bool WriteRegString(HKEY key, const std::wstring& name, const std::wstring& text);
bool WriteRegStringAt(HKEY root, const std::wstring& subkey, const std::wstring& name,
                      REGSAM access, const std::wstring& text);
bool WriteUserRegString(const std::wstring& subkey, const std::wstring& name,
                        const std::wstring& text);

bool WriteRegDword(HKEY key, const std::wstring& name, uint32_t number);
bool WriteRegDwordAt(HKEY root, const std::wstring& subkey, const std::wstring& name, REGSAM access,
                     uint32_t number);

// Writes the DWORD value 1.
bool SetRegFlag(HKEY key, const std::wstring& name);
bool SetUserRegFlag(const std::wstring& subkey, const std::wstring& name);

// Deletes key\subkey with everything below it. False when it does not exist,
// when the key cannot be opened, and for an empty subkey (a key never deletes
// itself through its own handle).
bool DeleteRegTree(HKEY key, const std::wstring& subkey);
bool DeleteRegTreeAt(HKEY root, const std::wstring& subkey, const std::wstring& below,
                     REGSAM access);

// Deletes one value; false when it is missing.
bool DeleteRegValue(HKEY key, const std::wstring& name);
bool DeleteRegValueAt(HKEY root, const std::wstring& subkey, const std::wstring& name,
                      REGSAM access);
bool DeleteUserRegValue(const std::wstring& subkey, const std::wstring& name);

// Appends (name, text) for every REG_SZ and REG_EXPAND_SZ value of
// root\subkey, in the order the values were first written; false when the
// key cannot be opened.
bool EnumRegStrings(HKEY root, const std::wstring& subkey, REGSAM access,
                    std::vector<std::pair<std::wstring, std::wstring>>& values);
// Appends (name, number) for every REG_DWORD value.
bool EnumRegDwords(HKEY root, const std::wstring& subkey, REGSAM access,
                   std::vector<std::pair<std::wstring, uint32_t>>& values);

// Typed values of every kind, for what the helpers above do not cover.
struct RegValue {
  std::wstring name;
  uint32_t type = REG_NONE;
  RegData data;
};
bool WriteRegValue(HKEY key, const std::wstring& name, uint32_t type, const RegData& data);
bool ReadRegValue(HKEY key, const std::wstring& name, RegValue& value);
// Appends every value of the key in the order they were first written.
bool EnumRegValues(HKEY key, std::vector<RegValue>& values);
// Appends the names of the key's subkeys in case-insensitive alphabetical order.
bool EnumRegSubKeys(HKEY key, std::vector<std::wstring>& names);

}  // namespace orvex::util
