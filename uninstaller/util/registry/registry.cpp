/*
 * Carries out registry calls against the hive stores. A call resolves its handle to a hive, key id
 * and mask, opens that hive's store for its own duration and does its work in a transaction, whose
 * callback returns false to report failure. The At and User forms, like EnumRegStrings and
 * EnumRegDwords, open a temporary handle, pass it to the handle-based functions and close it on
 * return. No state is kept here between calls: open keys live in the handle table and data in the
 * stores.
 */
#include "uninstaller/util/registry/registry.h"

#include <memory>
#include <optional>

#include "uninstaller/util/registry/hive_store.h"
#include "uninstaller/util/registry/key_handles.h"

namespace orvex::util {

namespace {

// Rights that change a hive; asking for any of them needs a writable hive.
constexpr REGSAM kDeleteRight = 0x00010000;
// KEY_READ shares no bit with this mask, while KEY_WRITE and KEY_ALL_ACCESS do, so opening with
// either of those needs a writable hive even if the caller only reads.
constexpr REGSAM kWritingRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | kDeleteRight | 0x00040000 | 0x00080000;

// Splits "A\B\C" into its key names. An empty text is the key itself; a
// leading "\" or an empty name inside the path makes it invalid; one trailing
// "\" is allowed.
std::optional<std::vector<std::wstring>> ParseSubkey(const std::wstring& subkey) {
  std::vector<std::wstring> names;
  if (subkey.empty()) return names;
  size_t start = 0;
  // "A\B\" gives A and B: after the last slash start equals the size and the loop ends. In "A\\B"
  // the second slash is found at start itself, an empty name, and the path is rejected.
  while (start < subkey.size()) {
    const size_t slash = subkey.find(L'\\', start);
    const size_t end = slash == std::wstring::npos ? subkey.size() : slash;
    if (end == start) return std::nullopt;
    names.push_back(subkey.substr(start, end - start));
    if (slash == std::wstring::npos) break;
    start = slash + 1;
  }
  return names;
}

// Closes a handle this file opened for the length of one operation.
struct KeyCloser {
  void operator()(RegKeyHandle* key) const { CloseRegKey(key); }
};
using ScopedKey = std::unique_ptr<RegKeyHandle, KeyCloser>;

// The pointer is only a table number and is never dereferenced. A failed open gives an empty
// ScopedKey, for which unique_ptr does not run the closer.
ScopedKey OpenScoped(HKEY root, const std::wstring& subkey, REGSAM access, bool create) {
  return ScopedKey(OpenOrCreateRegKey(root, subkey, access, create));
}

// The open key when its handle allows `right`.
std::optional<OpenKey> KeyWithRight(HKEY handle, REGSAM right) {
  const auto key = ResolveKeyHandle(handle);
  // Every bit of the wanted right must be in the mask, not just one of them.
  if (!key || (key->access & right) != right) return std::nullopt;
  return key;
}

std::optional<StoredValue> ReadValue(HKEY handle, const std::wstring& name) {
  const auto key = KeyWithRight(handle, KEY_QUERY_VALUE);
  if (!key) return std::nullopt;
  const auto store = HiveStore::Open(key->hive, HiveAccess::kRead);
  if (!store) return std::nullopt;
  std::optional<StoredValue> value;
  store->InTransaction([&] {
    value = store->GetValue(key->key, name);
    return true;
  });
  return value;
}

std::optional<std::vector<StoredValue>> AllValues(HKEY handle) {
  const auto key = KeyWithRight(handle, KEY_QUERY_VALUE);
  if (!key) return std::nullopt;
  const auto store = HiveStore::Open(key->hive, HiveAccess::kRead);
  if (!store) {
    // With no store to read, a root is reported as a key without values, while any other key is a
    // failure.
    if (key->key == kHiveRootKey) return std::vector<StoredValue>();
    return std::nullopt;
  }
  std::vector<StoredValue> values;
  if (!store->InTransaction([&] {
        // A handle can outlast its key, because deleting a tree leaves the handle table alone.
        // Checking in the same transaction as the read tells a deleted key from one that has no
        // values.
        if (!store->KeyExists(key->key)) return false;
        values = store->Values(key->key);
        return true;
      })) {
    return std::nullopt;
  }
  return values;
}

}  // namespace

HKEY OpenOrCreateRegKey(HKEY root, const std::wstring& subkey, REGSAM access, bool create) {
  const auto parent = ResolveKeyHandle(root);
  const auto path = ParseSubkey(subkey);
  if (!parent || !path) return nullptr;
  // Tested on the requested rights before any store is opened, so a refused open cannot create
  // anything.
  if ((access & kWritingRights) != 0 && !HiveWritable(parent->hive)) return nullptr;
  std::optional<int64_t> key;
  if (const auto reader = HiveStore::Open(parent->hive, HiveAccess::kRead)) {
    reader->InTransaction([&] {
      key = reader->FindKey(parent->key, *path);
      return true;
    });
  } else if (parent->key == kHiveRootKey && path->empty()) {
    key = kHiveRootKey;  // a root exists before its hive's file does
  }
  // Creation depends on the parent handle's mask, not on the requested access; the roots resolve
  // with all rights and so always pass.
  if (!key && create && (parent->access & KEY_CREATE_SUB_KEY) != 0) {
    if (const auto writer = HiveStore::Open(parent->hive, HiveAccess::kCreate)) {
      const bool created = writer->InTransaction([&] {
        key = writer->CreateKey(parent->key, *path);
        return key.has_value();
      });
      // The callback may have set an id before the transaction failed; dropping it keeps a handle
      // from being issued for a key that was not stored.
      if (!created) key.reset();
    }
  }
  if (!key) return nullptr;
  // The handle carries the requested mask, not the parent's, and later calls are checked against
  // it.
  return AddKeyHandle(OpenKey{parent->hive, *key, access});
}

// Returns true for unknown handles and roots too, so the result does not tell whether anything was
// closed.
bool CloseRegKey(HKEY key) {
  RemoveKeyHandle(key);
  return true;
}

std::wstring ReadRegString(HKEY key, const std::wstring& name) {
  const auto value = ReadValue(key, name);
  return value ? RegDataText(value->data) : std::wstring();
}

std::wstring ReadUserRegString(const std::wstring& subkey, const std::wstring& name) {
  const ScopedKey key = OpenScoped(HKEY_CURRENT_USER, subkey, KEY_ALL_ACCESS, false);
  return key ? ReadRegString(key.get(), name) : std::wstring();
}

uint32_t ReadRegDword(HKEY key, const std::wstring& name) {
  const auto value = ReadValue(key, name);
  return value ? RegDataDword(value->data) : 0;
}

// The access passed in must include KEY_QUERY_VALUE, or the key opens but the read yields 0. A
// stored 0 looks the same as a failure; ReadRegValue tells them apart.
uint32_t ReadRegDwordAt(HKEY root, const std::wstring& subkey, const std::wstring& name,
                        REGSAM access) {
  const ScopedKey key = OpenScoped(root, subkey, access, false);
  return key ? ReadRegDword(key.get(), name) : 0;
}

uint32_t ReadUserRegDword(const std::wstring& subkey, const std::wstring& name) {
  return ReadRegDwordAt(HKEY_CURRENT_USER, subkey, name, KEY_ALL_ACCESS);
}

// The string, DWORD and flag writers all end here. The type is stored as given, with no check that
// the data's length or layout fits it.
bool WriteRegValue(HKEY handle, const std::wstring& name, uint32_t type, const RegData& data) {
  const auto key = KeyWithRight(handle, KEY_SET_VALUE);
  if (!key) return false;
  const auto store = HiveStore::Open(key->hive, HiveAccess::kCreate);
  return store && store->InTransaction([&] { return store->SetValue(key->key, name, type, data); });
}

bool WriteRegString(HKEY key, const std::wstring& name, const std::wstring& text) {
  return WriteRegValue(key, name, REG_SZ, RegTextData(text));
}

bool WriteRegStringAt(HKEY root, const std::wstring& subkey, const std::wstring& name,
                      REGSAM access, const std::wstring& text) {
  // Opening and writing are separate transactions. If the access lacks KEY_SET_VALUE, a missing
  // key is still created and stays behind although the call returns false.
  const ScopedKey key = OpenScoped(root, subkey, access, true);
  return key && WriteRegString(key.get(), name, text);
}

bool WriteUserRegString(const std::wstring& subkey, const std::wstring& name,
                        const std::wstring& text) {
  return WriteRegStringAt(HKEY_CURRENT_USER, subkey, name, KEY_ALL_ACCESS, text);
}

bool WriteRegDword(HKEY key, const std::wstring& name, uint32_t number) {
  return WriteRegValue(key, name, REG_DWORD, RegDwordData(number));
}

bool WriteRegDwordAt(HKEY root, const std::wstring& subkey, const std::wstring& name, REGSAM access,
                     uint32_t number) {
  const ScopedKey key = OpenScoped(root, subkey, access, true);
  return key && WriteRegDword(key.get(), name, number);
}

bool SetRegFlag(HKEY key, const std::wstring& name) { return WriteRegDword(key, name, 1); }

bool SetUserRegFlag(const std::wstring& subkey, const std::wstring& name) {
  return WriteRegDwordAt(HKEY_CURRENT_USER, subkey, name, KEY_ALL_ACCESS, 1);
}

bool DeleteRegTree(HKEY handle, const std::wstring& subkey) {
  const auto key = ResolveKeyHandle(handle);
  const auto path = ParseSubkey(subkey);
  if (!key || !path || path->empty() || !HiveWritable(key->hive)) return false;
  const auto store = HiveStore::Open(key->hive, HiveAccess::kWrite);
  return store && store->InTransaction([&] {
    // Lookup and deletion share one transaction, so the id found is the one deleted; a missing
    // path makes the callback return false.
    const auto target = store->FindKey(key->key, *path);
    return target && store->DeleteTree(*target);
  });
}

bool DeleteRegTreeAt(HKEY root, const std::wstring& subkey, const std::wstring& below,
                     REGSAM access) {
  const ScopedKey key = OpenScoped(root, subkey, access, false);
  return key && DeleteRegTree(key.get(), below);
}

bool DeleteRegValue(HKEY handle, const std::wstring& name) {
  const auto key = KeyWithRight(handle, KEY_SET_VALUE);
  if (!key) return false;
  const auto store = HiveStore::Open(key->hive, HiveAccess::kWrite);
  return store && store->InTransaction([&] { return store->DeleteValue(key->key, name); });
}

bool DeleteRegValueAt(HKEY root, const std::wstring& subkey, const std::wstring& name,
                      REGSAM access) {
  const ScopedKey key = OpenScoped(root, subkey, access, false);
  return key && DeleteRegValue(key.get(), name);
}

bool DeleteUserRegValue(const std::wstring& subkey, const std::wstring& name) {
  return DeleteRegValueAt(HKEY_CURRENT_USER, subkey, name, KEY_ALL_ACCESS);
}

bool EnumRegStrings(HKEY root, const std::wstring& subkey, REGSAM access,
                    std::vector<std::pair<std::wstring, std::wstring>>& values) {
  const ScopedKey key = OpenScoped(root, subkey, access, false);
  // All values are read before any is appended, so on failure the caller's vector is left as it
  // was.
  const auto all = key ? AllValues(key.get()) : std::nullopt;
  if (!all) return false;
  for (const auto& value : *all) {
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
      values.emplace_back(value.name, RegDataText(value.data));
    }
  }
  return true;
}

bool EnumRegDwords(HKEY root, const std::wstring& subkey, REGSAM access,
                   std::vector<std::pair<std::wstring, uint32_t>>& values) {
  const ScopedKey key = OpenScoped(root, subkey, access, false);
  const auto all = key ? AllValues(key.get()) : std::nullopt;
  if (!all) return false;
  for (const auto& value : *all) {
    if (value.type != REG_DWORD) continue;
    RegData first = value.data;
    // Six bytes 01 00 00 00 05 00 give 1 here, whereas ReadRegDword returns 0 for the same value
    // because it refuses data longer than four bytes.
    first.resize(4);  // the data's first 32 bits, zero-extended when shorter
    values.emplace_back(value.name, RegDataDword(first));
  }
  return true;
}

bool ReadRegValue(HKEY key, const std::wstring& name, RegValue& value) {
  auto stored = ReadValue(key, name);
  if (!stored) return false;
  // The name comes from the store's record rather than from the argument. On failure the caller's
  // value is not touched.
  value = RegValue{std::move(stored->name), stored->type, std::move(stored->data)};
  return true;
}

bool EnumRegValues(HKEY key, std::vector<RegValue>& values) {
  auto all = AllValues(key);
  if (!all) return false;
  for (auto& stored : *all)
    values.push_back({std::move(stored.name), stored.type, std::move(stored.data)});
  return true;
}

bool EnumRegSubKeys(HKEY handle, std::vector<std::wstring>& names) {
  const auto key = KeyWithRight(handle, KEY_ENUMERATE_SUB_KEYS);
  if (!key) return false;
  const auto store = HiveStore::Open(key->hive, HiveAccess::kRead);
  if (!store) return key->key == kHiveRootKey;  // a hive not yet created is empty
  // Names are gathered separately and appended only once the transaction has succeeded, after
  // whatever the caller's vector already holds.
  std::vector<std::wstring> found;
  if (!store->InTransaction([&] {
        if (!store->KeyExists(key->key)) return false;
        found = store->SubKeyNames(key->key);
        return true;
      })) {
    return false;
  }
  names.insert(names.end(), found.begin(), found.end());
  return true;
}

}  // namespace orvex::util
