#pragma once
// This product's project module: no package password, and two functions for
// pages, "Decrypt" and "GetAgentID".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/project/project_module.h"

namespace orvex {

class TOrvexModule : public TProjectModule {
 public:
  std::string GetAppPackageKey() const override;
  std::string Execute(std::string_view functionName, std::string_view params) override;
  bool Start(std::string_view params) override;
  void ProcessChannelData(std::string_view data) override;

  // Base64 -> AES-128-CBC with the DecryptKey/DecryptIV settings, padding
  // kind 4 -> text from the locale's character set. Any failure writes the
  // "ReadUSData" line to the daily log and answers the empty text.
  std::string Decrypt(std::string_view base64);

 private:
  struct KeyMaterial {
    std::vector<uint8_t> key;
    std::vector<uint8_t> iv;
  };
  const KeyMaterial& Keys();
  std::optional<KeyMaterial> keys_;
};

// Registers TOrvexModule under its class name; start-up calls this before
// the first GetProjectModule.
void RegisterOrvexModule();

}  // namespace orvex
