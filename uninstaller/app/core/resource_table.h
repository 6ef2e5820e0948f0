#pragma once
// The program's resource data: the "TYPE:NAME" references and the resources
// they resolve to, the named-ID table, the named strings and colours, and the
// skin list. The resources themselves (GtkBuilder layouts, CSS, pictures) are
// compiled into the program under kResourcePrefix.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvex::uninstaller {

inline constexpr std::string_view kResourcePrefix = "/org/orvex/uninstaller/";

struct ResourceReference {
  std::string_view reference;  // "TYPE:NAME" as the layouts write it
  std::string_view path;       // below kResourcePrefix; empty when nothing is there
};

struct NamedId {
  std::string_view name;
  int id;
};

struct NamedValue {
  std::string_view name;
  std::string_view value;
};

enum class SkinKind { ImageFrame, ImageList };

struct Skin {
  std::string_view name;
  SkinKind kind;
  std::string_view image;  // a "png:NAME" reference
  int states;
};

std::span<const ResourceReference> ResourceReferences();
std::span<const NamedId> NamedIds();  // sorted by name
std::span<const NamedValue> NamedStrings();
std::span<const NamedValue> NamedColours();
std::span<const Skin> Skins();

// The full resource path of a reference, its type and name compared without
// regard to case; none for an unknown reference or one with nothing behind it.
std::optional<std::string> ResolveReference(std::string_view reference);

// The id the named-ID table gives a name; none when it has none.
std::optional<int> FindNamedId(std::string_view name);

}  // namespace orvex::uninstaller
