/*
 * Static lookup tables for the wizard's resources, with two searches over them. A skin names its
 * picture by a "png:NAME" reference, and ResolveReference turns such a reference into a full
 * resource path, so the skin list and the reference table must agree on names. FindNamedId bisects
 * its own table and therefore relies on the order of the entries. The data is constant and built
 * at compile time, so the accessors need no set-up call.
 */
#include "uninstaller/app/core/resource_table.h"

#include <algorithm>
#include <array>

namespace orvex::uninstaller {

namespace {

// Searched from the top, so the order is free and the first of two equal references would win. An
// empty path marks a name that is known but has no resource; ResolveReference answers it like an
// unknown one.
constexpr std::array kReferences = {
    ResourceReference{"UIDEF:XML_INIT", "uidef/xml_init.css"},
    ResourceReference{"LAYOUT:XML_MAINWND", "layout/xml_mainwnd.ui"},
    ResourceReference{"LAYOUT:page_begin_uninstall", "layout/page_begin_uninstall.ui"},
    ResourceReference{"LAYOUT:page_uninstalling", "layout/page_uninstalling.ui"},
    ResourceReference{"LAYOUT:page_uninstall_finished", "layout/page_uninstall_finished.ui"},
    ResourceReference{"LAYOUT:xml_messagebox", "layout/xml_messagebox.ui"},
    ResourceReference{"LAYOUT:page_uninstall_feedback", "layout/page_uninstall_feedback.ui"},
    ResourceReference{"values:string", ""},  // data of this file (NamedStrings)
    ResourceReference{"values:color", ""},   // data of this file (NamedColours)
    ResourceReference{"values:skin", "values/skin.css"},
    ResourceReference{"ICON:ICON_LOGO", "icon/logo_32.png"},
    ResourceReference{"png:banner", ""},  // listed, never drawn, never used
    ResourceReference{"png:bk_uninstall", "png/bk_uninstall.png"},
    ResourceReference{"png:bk_uninstall2", "png/bk_uninstall2.png"},
    ResourceReference{"png:bk_uninstall3", "png/bk_uninstall3.png"},
    ResourceReference{"png:mb_wnd_border", "png/mb_wnd_border.png"},
    ResourceReference{"png:progress_fore", "png/progress_fore.png"},
    ResourceReference{"png:progress_bk", "png/progress_bk.png"},
    ResourceReference{"png:mb_btn_quit", "png/mb_btn_quit.png"},
    ResourceReference{"png:wnd_border", "png/wnd_border.png"},
    ResourceReference{"png:mb_bk_warning", "png/mb_bk_warning.png"},
    ResourceReference{"png:mb_btn_ok", "png/mb_btn_ok.png"},
    ResourceReference{"png:mb_btn_continue_uninstall", "png/mb_btn_continue_uninstall.png"},
    ResourceReference{"png:check_14", "png/check_14.png"},
    ResourceReference{"png:bk_main", "png/bk_main.png"},
    ResourceReference{"png:bg_feedback", "png/bg_feedback.png"},
    ResourceReference{"png:btn_uninstall_finished", "png/btn_uninstall_finished.png"},
    ResourceReference{"png:btn_uninstall_start", "png/btn_uninstall_start.png"},
    ResourceReference{"png:btn_close", "png/btn_close.png"},
    ResourceReference{"png:btn_min", "png/btn_min.png"},
    ResourceReference{"png:check_box", "png/check_box.png"},
    ResourceReference{"png:ico_feedback", "png/ico_feedback.png"},
    ResourceReference{"png:ico_contact", "png/ico_contact.png"},
    ResourceReference{"png:btn_feedback_ok", "png/btn_feedback_ok.png"},
    ResourceReference{"png:btn_feedback_cancle", "png/btn_feedback_cancle.png"},
    ResourceReference{"png:feedback_text_border", "png/feedback_text_border.png"},
    ResourceReference{"png:feedback_contact_border", "png/feedback_contact_border.png"},
};

// Must stay sorted in plain byte order, since FindNamedId bisects it: capitals and digits come
// before "_", and "_" before small letters, which puts "btnSwitch" ahead of "btn_close" and "tab2"
// ahead of "tab_main". Ids are not unique (1001 stands for three names), so an id cannot be turned
// back into a name.
constexpr std::array kNamedIds = {
    NamedId{"_name_start", 65535},
    NamedId{"bk_uninstall", 65537},
    NamedId{"bk_uninstall2", 65538},
    NamedId{"bk_uninstall3", 65539},
    NamedId{"btnSwitch", 2001},
    NamedId{"btn_close", 65540},
    NamedId{"edit_feedback", 1000},
    NamedId{"edit_feedback_contact", 1000},
    NamedId{"feedback_cancle_btn", 1001},
    NamedId{"feedback_ok_btn", 1001},
    NamedId{"msgbox_border", 65546},
    NamedId{"page_ok_btn_ok", 65549},
    NamedId{"page_ok_msgtext", 65547},
    NamedId{"page_okcancle_btn_cancle", 65550},
    NamedId{"page_okcancle_btn_ok", 65551},
    NamedId{"page_okcancle_msgtext", 65548},
    NamedId{"root", 65536},
    NamedId{"showSwitch", 2000},
    NamedId{"tab0", 0},
    NamedId{"tab1", 1},
    NamedId{"tab2", 2},
    NamedId{"tab_main", 65541},
    NamedId{"text_uninstall", 65545},
    NamedId{"txt_wordcount", 65552},
    NamedId{"uninstall_finish_btn", 1001},
    NamedId{"uninstall_progress", 65543},
    NamedId{"unprogress", 65544},
    NamedId{"untallbegin_btn", 65542},
};

constexpr std::array kStrings = {NamedValue{"title", ""}, NamedValue{"ver", "1.0"}};

// The values come in two notations, "rgb(r,g,b)" and "#rrggbb", so a reader of this table has to
// accept both.
constexpr std::array kColours = {
    NamedValue{"red", "rgb(255,0,0)"},  NamedValue{"green", "rgb(0,255,0)"},
    NamedValue{"blue", "rgb(0,0,255)"}, NamedValue{"white", "rgb(255,255,255)"},
    NamedValue{"gray", "#808080"},
};

constexpr SkinKind F = SkinKind::ImageFrame;
constexpr SkinKind L = SkinKind::ImageList;
// Each image is a reference with a non-empty path in kReferences. Nothing checks this at compile
// time, so a new skin needs its entry there too. The kind does not fix the number of states:
// "mb_btn_ok" is a frame with 3, while the lists here have 3 or 8.
constexpr std::array kSkins = {
    Skin{"bk_uninstall", F, "png:bk_uninstall", 1},
    Skin{"bk_uninstall2", F, "png:bk_uninstall2", 1},
    Skin{"bk_uninstall3", F, "png:bk_uninstall3", 1},
    Skin{"mb_wnd_border", F, "png:mb_wnd_border", 1},
    Skin{"progress_fore", F, "png:progress_fore", 1},
    Skin{"progress_bk", F, "png:progress_bk", 1},
    Skin{"mb_btn_quit", L, "png:mb_btn_quit", 3},
    Skin{"wnd_border", F, "png:wnd_border", 1},
    Skin{"mb_bk_warning", F, "png:mb_bk_warning", 1},
    Skin{"mb_btn_ok", F, "png:mb_btn_ok", 3},
    Skin{"mb_btn_continue_uninstall", F, "png:mb_btn_continue_uninstall", 3},
    Skin{"check_14", L, "png:check_14", 8},
    Skin{"bk_main", F, "png:bk_main", 1},
    Skin{"bg_feedback", F, "png:bg_feedback", 1},
    Skin{"btn_uninstall_finished", L, "png:btn_uninstall_finished", 3},
    Skin{"btn_uninstall_start", L, "png:btn_uninstall_start", 3},
    Skin{"btn_close", L, "png:btn_close", 3},
    Skin{"btn_min", L, "png:btn_min", 3},
    Skin{"check_box", L, "png:check_box", 8},
    Skin{"ico_feedback", F, "png:ico_feedback", 1},
    Skin{"ico_contact", F, "png:ico_contact", 1},
    Skin{"btn_feedback_ok", L, "png:btn_feedback_ok", 3},
    Skin{"btn_feedback_cancle", L, "png:btn_feedback_cancle", 3},
    Skin{"feedback_text_border", L, "png:feedback_text_border", 3},
    Skin{"feedback_contact_border", L, "png:feedback_contact_border", 3},
};

// Folds the ASCII capitals alone, whatever the locale: 'Q' becomes 81 - 65 + 97 = 113, which is
// 'q'. Other bytes, such as those of accented letters in UTF-8, pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal takes its length from a alone and
  // would read past the end of a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace

// The accessors return views into the static tables: nothing is copied, and the spans stay valid
// as long as the program runs.
std::span<const ResourceReference> ResourceReferences() { return kReferences; }
std::span<const NamedId> NamedIds() { return kNamedIds; }
std::span<const NamedValue> NamedStrings() { return kStrings; }
std::span<const NamedValue> NamedColours() { return kColours; }
std::span<const Skin> Skins() { return kSkins; }

std::optional<std::string> ResolveReference(std::string_view reference) {
  for (const ResourceReference& entry : kReferences) {
    if (!SameIgnoringCase(entry.reference, reference)) continue;
    // Without this the bare prefix would be returned as if it were a resource. "values:color" ends
    // here, while "PNG:BTN_CLOSE" goes on to give "/org/orvex/uninstaller/png/btn_close.png".
    if (entry.path.empty()) return std::nullopt;
    return std::string(kResourcePrefix) + std::string(entry.path);
  }
  return std::nullopt;
}

// The result is optional rather than a plain number with a reserved value, because 0 is a real id
// ("tab0").
std::optional<int> FindNamedId(std::string_view name) {
  // Finds the first entry not less than the name, which is not yet a match: "tab3" lands on
  // "tab_main".
  const auto it =
      std::lower_bound(kNamedIds.begin(), kNamedIds.end(), name,
                       [](const NamedId& entry, std::string_view key) { return entry.name < key; });
  // The end test has to come first, as a name sorting after "untallbegin_btn" leaves no entry to
  // read. Names must match exactly, case included, unlike references.
  if (it == kNamedIds.end() || it->name != name) return std::nullopt;
  return it->id;
}

}  // namespace orvex::uninstaller
