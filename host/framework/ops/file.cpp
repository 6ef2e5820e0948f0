// IO: files, folders and JSON documents, answered on the main loop. The
// rules live in host/core/file; this is the page's side of them.
#include "host/framework/ops/file.h"

#include <filesystem>
#include <system_error>

#include "host/core/file/file_paths.h"
#include "host/core/file/json_files.h"
#include "host/core/file/text_files.h"
#include "host/core/file/tree_removal.h"
#include "host/core/log/log.h"

namespace orvex::ops {
namespace {

using bridge::CallContext;
using bridge::Value;

// Booleans go into the traces as words, through "%s".
const char* TrueFalse(bool value) { return value ? "True" : "False"; }

Value FileExists(CallContext& ctx) { return Value::Bool(file::FileExists(ctx.ParamString(1))); }

Value DeleteFile(CallContext& ctx) {
  const std::string path = ctx.ParamString(1);
  OutputDebugFmt("JSCALL_IO.DeleteFile,params[1] : %s", path);
  return Value::Bool(file::DeleteFileAt(path));
}

// The source is checked before the target's folder is made, so a missing source leaves no new
// folders behind. The page gets only true or false; the error code goes to the trace.
Value CopyFile(CallContext& ctx) {
  const std::string source = ctx.ParamString(1);
  OutputDebugFmt("JSCALL_IO.CopyFile,params[1] : %s", source);
  if (!file::RegularFileExists(source)) {
    OutputDebugErrorFmt("Not found %s", source);
    return Value::Bool(false);
  }
  const std::string target = ctx.ParamString(2);
  OutputDebugFmt("JSCALL_IO.CopyFile,params[2] : %s", target);
  const std::string folder = file::FolderOf(target);
  // Folders made here stay even when the copy below fails.
  if (!file::ForceDirectories(folder)) {
    OutputDebugErrorFmt("Can not create %s", folder);
    return Value::Bool(false);
  }
  const bool keepExisting = ctx.ParamBool(3);
  OutputDebugFmt("JSCALL_IO.CopyFile,params[3] : %s", TrueFalse(keepExisting));
  int error = 0;
  const bool copied = file::CopyFileTo(source, target, keepExisting, error);
  OutputDebugFmt("JSCALL_IO.CopyFile resturn: %s,errorcode:%d", TrueFalse(copied), error);
  return Value::Bool(copied);
}

// The page gets whatever text the read left behind: the result of ReadUTF8File isn't passed on, so
// an empty answer doesn't tell an empty file from a failed read.
Value ReadFile(CallContext& ctx) {
  const std::string path = ctx.ParamString(1);
  OutputDebugFmt("JSCALL_IO.ReadFile,params[1] : %s", path);
  std::string text;
  file::ReadUTF8File(path, text, /*withoutMark=*/true);
  return Value::String(std::move(text));
}

Value WriteFile(CallContext& ctx) {
  const std::string path = ctx.ParamString(1);
  OutputDebugFmt("JSCALL_IO.WriteFile,params[1] : %s", path);
  return Value::Bool(file::WriteUTF8File(path, ctx.ParamString(2), /*withoutMark=*/true));
}

// Answers the document written out again in compact form, not the file's own bytes. A missing
// file, or a load that yields no object, gives "{}", which the page can still parse.
Value ReadJsonFile(CallContext& ctx) {
  const std::string path = ctx.ParamString(1);
  OutputDebugFmt("JSCALL_IO.ReadJsonFile,params[1] : %s", path);
  if (file::RegularFileExists(path)) {
    // Valid JSON that is no object throws: the dispatcher answers null.
    if (auto object = file::LoadJSONObject(path))
      return Value::String(file::CompactJsonText(*object));
  }
  return Value::String("{}");
}

// The text is parsed before the path is even read, so invalid JSON returns false with the existing
// file untouched. What is saved is the parsed value, not the page's own text.
Value WriteJsonFile(CallContext& ctx) {
  const auto value = file::ParseJsonText(ctx.ParamString(2));
  if (!value) {
    OutputDebugError("WriteJsonFile.Invalid Json Data.");
    return Value::Bool(false);
  }
  const std::string path = ctx.ParamString(1);
  OutputDebugFmt("JSCALL_IO.WriteJsonFile,params[1] : %s", path);
  return Value::Bool(file::SaveJSONToFile(*value, path));
}

// A folder that isn't there counts as deleted, so a second call for the same folder also answers
// true.
Value DeleteDirectory(CallContext& ctx) {
  const std::string folder = ctx.ParamString(1);
  if (!file::DirectoryExists(folder)) return Value::Bool(true);
  std::error_code ec;
  if (file::RemoveTree(folder, ec)) return Value::Bool(true);
  // The system_error is built only to carry the code and the folder into the trace; it isn't
  // thrown.
  OutputDebugErrorEx("DeleteDirectory", std::system_error(ec, folder));
  return Value::Bool(false);
}

Value CreateDirectory(CallContext& ctx) {
  const std::string folder = ctx.ParamString(1);
  if (file::DirectoryExists(folder)) return Value::Bool(true);
  std::error_code ec;
  // Makes missing parents as well; with the error_code overload a failure is traced below instead
  // of thrown.
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    OutputDebugErrorEx("CreateDirectory", std::system_error(ec, folder));
    return Value::Bool(false);
  }
  // Asks the disk again because create_directories returns false when it made nothing, for example
  // when another program created the folder just after the check above.
  return Value::Bool(file::DirectoryExists(folder));
}

// A diagnostic call: it shows what the page passed and writes nothing.
Value WriteObjectFile(CallContext& ctx) {
  OutputDebugFmt("ParamsCount : %d", ctx.ParamCount());
  // Starts at 0, unlike the operations above, which read their arguments from 1.
  for (int i = 0; i < ctx.ParamCount(); ++i) {
    const int type = ctx.ParamType(i);
    OutputDebugFmt("Params[%d] type : %d", i, type);
    // Only numbers and strings have their value traced; other types show just the type code from
    // the line above.
    if (type == bridge::JSTYPE_NUMBER) OutputDebugFmt("JSTYPE_NUMBER:%d", ctx.ParamInt(i));
    if (type == bridge::JSTYPE_STRING) OutputDebugFmt("JSTYPE_STRING:%s", ctx.ParamString(i));
  }
  return Value::Null();
}

}  // namespace

// Binds each operation to the name it is called by; these strings must stay as pages use them,
// while the functions can be renamed freely.
void AddFileOperations(bridge::Dispatcher& io) {
  io.Add("FileExists", FileExists);
  io.Add("DeleteFile", DeleteFile);
  io.Add("CopyFile", CopyFile);
  io.Add("ReadFile", ReadFile);
  io.Add("WriteFile", WriteFile);
  io.Add("ReadJsonFile", ReadJsonFile);
  io.Add("WriteJsonFile", WriteJsonFile);
  io.Add("DeleteDirectory", DeleteDirectory);
  io.Add("CreateDirectory", CreateDirectory);
  io.Add("WriteObjectFile", WriteObjectFile);
}

}  // namespace orvex::ops
