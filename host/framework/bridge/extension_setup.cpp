/*
 * Keeps one copy of the start-up data and packs it into a GVariant whenever WebKit is about to
 * start web processes. ConfigureExtension stores the data and connects the signal; the handler
 * reads the origins and the member list afresh each time, so later changes to either reach
 * processes started afterwards.
 */
#include "host/framework/bridge/extension_setup.h"

#include "host/core/bridge/members.h"
#include "host/core/log/log.h"
#include "host/wire/protocol.h"

namespace orvex {
namespace {

void OnInitializeWebExtensions(WebKitWebContext* context, gpointer data) {
  const auto* setup = static_cast<const ExtensionSetup*>(data);
  // An exception must not unwind through GLib's C frames, so it is logged here and no data is set.
  try {
    GVariantBuilder origins;
    g_variant_builder_init(&origins, G_VARIANT_TYPE("as"));
    if (setup->policy)
      for (const auto& origin : setup->policy->origins)
        g_variant_builder_add(&origins, "s", origin.c_str());

    GVariantBuilder members;
    g_variant_builder_init(&members, G_VARIANT_TYPE(bridge::kMemberListType));
    for (const auto& m : bridge::BridgeMembers::Instance().Members()) {
      guint8 flags = 0;
      // Functions and dispatchers share one flag; a property with a getter but no setter carries
      // kMemberGetter alone.
      switch (m->type) {
        case bridge::BridgeMembers::Type::Function:
        case bridge::BridgeMembers::Type::Dispatcher:
          flags = bridge::kMemberFunction;
          break;
        case bridge::BridgeMembers::Type::Property:
          flags = (m->getter ? bridge::kMemberGetter : 0) | (m->setter ? bridge::kMemberSetter : 0);
          break;
      }
      g_variant_builder_add(&members, "(syi)", m->name.c_str(), flags, m->declaredArgs);
    }
    const std::string scheme =
        setup->policy ? setup->policy->packageScheme : std::string(bridge::kPackageScheme);
    // The arguments must match kStartupDataType in order and type, which the compiler cannot
    // check. The call also consumes both builders.
    GVariant* userData = g_variant_new(
        bridge::kStartupDataType, bridge::kProtocolVersion, setup->socketPath.c_str(),
        setup->token.c_str(), scheme.c_str(), setup->mediaEndpoint.c_str(), &origins, &members);
    // The context takes the floating reference.
    webkit_web_context_set_web_extensions_initialization_user_data(context, userData);
  } catch (const std::exception& e) {
    OutputDebugErrorEx("InitializeWebExtensions", e);
  }
}

}  // namespace

void ConfigureExtension(WebKitWebContext* context, const std::string& extensionFolder,
                        const std::string& socketFolder, const ExtensionSetup& setup) {
  // One copy serves every context, so a later call replaces the data for all of them.
  static ExtensionSetup current;  // the signal reads it for every new process
  current = setup;
  webkit_web_context_set_web_extensions_directory(context, extensionFolder.c_str());
  if (webkit_web_context_get_sandbox_enabled(context))
    webkit_web_context_add_path_to_sandbox(context, socketFolder.c_str(), FALSE);
  g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(OnInitializeWebExtensions),
                   &current);
}

}  // namespace orvex
