/*
 * Answers calls to a project module by function name. Decrypt decodes Base64, decrypts with
 * AES-128 in CBC mode, drops the counted padding and converts the result from the locale's
 * character set. Its key and vector come from the settings through Keys, which keeps them in keys_
 * after the first successful read. An exception on that path is logged and the caller gets an
 * empty string.
 */
#include "host/core/project/orvex_module.h"

#include <strings.h>

#include <stdexcept>

#include "host/core/log/log.h"
#include "host/core/project/decrypt_bytes.h"
#include "host/core/project/orvex_settings.h"
#include "host/core/text/base64.h"
#include "host/core/text/locale_charset.h"

namespace orvex {
namespace {

// The size test comes first because it bounds strncasecmp; a string_view need not end in a null
// byte.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::vector<uint8_t> SettingBytes(const std::string& value, const char* name) {
  // The length is checked after conversion, since a character may take a different number of bytes
  // in the locale's character set.
  const std::string bytes = ToLocaleCharset(value);
  // The value itself is a secret; only its length may appear in the log.
  if (bytes.size() != 16) {
    throw std::invalid_argument(std::string("the Decrypt ") + name + " setting in Config.ini is " +
                                std::to_string(bytes.size()) + " bytes long, AES-128 needs 16");
  }
  return {bytes.begin(), bytes.end()};
}

}  // namespace

std::string TOrvexModule::GetAppPackageKey() const { return std::string(); }

bool TOrvexModule::Start(std::string_view) { return true; }

void TOrvexModule::ProcessChannelData(std::string_view) {}

std::string TOrvexModule::Execute(std::string_view functionName, std::string_view params) {
  if (SameText(functionName, "Decrypt")) {
    return Decrypt(params);
  }
  if (SameText(functionName, "GetAgentID")) {
    return GetAgentID();
  }
  return std::string();
}

const TOrvexModule::KeyMaterial& TOrvexModule::Keys() {
  if (!keys_) {
    const DecryptSettings settings = ReadDecryptSettings();
    // keys_ is filled only when both values pass, so after a failure the next call reads the
    // settings again.
    keys_ = KeyMaterial{SettingBytes(settings.key, "Key"), SettingBytes(settings.iv, "IV")};
  }
  return *keys_;
}

std::string TOrvexModule::Decrypt(std::string_view base64) {
  try {
    const std::vector<uint8_t> data = DecodeBase64(base64);
    if (data.empty()) {
      throw std::invalid_argument("no data to decrypt");
    }
    const KeyMaterial& keys = Keys();
    const std::vector<uint8_t> plain =
        DecryptBytes(data, keys.key, kPaddingCount4, kChainingCBC, keys.iv, 128);
    return FromLocaleCharset(
        std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
  } catch (const std::exception& e) {
    WriteLogErrorEx("ReadUSData", e);
  }
  return std::string();
}

void RegisterOrvexModule() { RegisterProjectModuleClass<TOrvexModule>("TOrvexModule"); }

}  // namespace orvex
